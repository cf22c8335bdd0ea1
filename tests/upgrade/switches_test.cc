// UPGRADE's switches.
#include "upgrade/switches.h"

#include <gtest/gtest.h>

namespace lorvik::upgrade {
namespace {

// What one call of read_switches gave back; responses holds the names passed to the callback, in
// the order it was called.
struct Outcome {
  std::optional<Settings> settings;
  std::string message;
  std::vector<std::string> responses;
};

// The callback fills o.responses while read_switches runs and answers response_opens for whatever
// name it gets, so no response file is needed on disk.
Outcome read(const std::vector<std::string>& args, bool response_opens = true) {
  Outcome o;
  o.settings = read_switches(
      args, "Tz9.w#Pk",
      [&](const std::string& name) {
        o.responses.push_back(name);
        return response_opens;
      },
      &o.message);
  return o;
}

TEST(Switches, DefaultsWithoutArguments) {
  const Outcome o = read({});
  ASSERT_TRUE(o.settings);
  EXPECT_EQ(o.settings->directory, "");
  EXPECT_EQ(o.settings->owner, "Tz9.w#Pk");
  EXPECT_FALSE(o.settings->log_file);
  EXPECT_EQ(o.settings->global_replacement, kNoGlobalReplacement);
  EXPECT_FALSE(o.settings->check_only);
}

// The third character is skipped whatever it is: "/DC:DATA" loses "/DC" and gives ":DATA". A
// switch that ends before its value gives an empty one, and a repeated switch keeps the last
// value.
TEST(Switches, TheValueStartsAtTheFourthCharacterAndTheLetterIsEitherCase) {
  EXPECT_EQ(read({"-d:C:DATA"}).settings->directory, "C:DATA");
  EXPECT_EQ(read({"/DC:DATA"}).settings->directory, ":DATA");
  EXPECT_EQ(read({"/D"}).settings->directory, "");
  EXPECT_EQ(read({"/p:secret"}).settings->owner, "secret");
  EXPECT_EQ(*read({"/L:one.log", "/l:two.log"}).settings->log_file, "two.log");
  EXPECT_EQ(read({"/D:A", "/D:B"}).settings->directory, "B");
  EXPECT_TRUE(read({"/C"}).settings->check_only);
  EXPECT_TRUE(read({"-c:anything", "/D:A"}).settings->check_only);
}

TEST(Switches, EachResponseFileIsOpenedInItsPlace) {
  EXPECT_EQ(read({"/I:a.rsp", "/i:b.rsp"}).responses, (std::vector<std::string>{"a.rsp", "b.rsp"}));
  // The message is about the response file although /Q follows, so the failure is settled at /I.
  const Outcome o = read({"/I:missing", "/Q"}, false);
  EXPECT_FALSE(o.settings);
  EXPECT_EQ(o.message, "Unable to open response file");
}

TEST(Switches, GlobalReplacementCharacter) {
  struct Case {
    std::string arg;
    bool accepted;
    std::uint8_t character;
  };
  // An empty value is accepted as character 0, and only the first character counts, so "xy" gives
  // 'x'. A digit, a blank, a tab or a form feed is refused.
  for (const Case& c : {Case{"/G:_", true, '_'}, Case{"/G:x", true, 'x'}, Case{"/G:", true, 0},
                        Case{"/G:xy", true, 'x'}, Case{"/G:1", false, 0}, Case{"/G: ", false, 0},
                        Case{"/G:\t", false, 0}, Case{"/G:\f", false, 0}}) {
    const Outcome o = read({c.arg});
    EXPECT_EQ(o.settings.has_value(), c.accepted) << c.arg;
    if (c.accepted) {
      EXPECT_EQ(o.settings->global_replacement, c.character) << c.arg;
    } else {
      EXPECT_EQ(o.message, "Invalid global replacement character") << c.arg;
    }
  }
}

TEST(Switches, RefusedArguments) {
  // The last list shows that a good switch in front does not save a bad argument behind it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"D:x"}, {"/X:1"}, {"/"}, {""}, {"/D:a", "plain"}}) {
    const Outcome o = read(args);
    EXPECT_FALSE(o.settings);
    EXPECT_EQ(o.message, "Invalid switch parameter");
  }
}

}  // namespace
}  // namespace lorvik::upgrade
