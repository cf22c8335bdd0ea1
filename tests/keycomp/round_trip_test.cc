/*
 * Checks the compiler and the lister against each other: text is compiled, the output is listed,
 * and the listing must lead back to where it began. Three tests walk the keyword table, the key
 * name table and the typed characters, comparing the compiled bytes with bytes built from the same
 * tables. The last test does the round trip on generated files, where only agreement between the
 * two directions is checked.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cmdfile/compiled_form.h"
#include "cmdfile/vocabulary.h"
#include "keycomp/convert.h"
#include "keycomp/item_generator.h"
#include "support/files.h"

namespace lorvik::keycomp {
namespace {

using lorvik::testing::printable;


TEST(RoundTrip, EveryKeywordCompilesToItsMenuTextAndListsBack) {
  for (const auto& row : cmdfile::command_keywords()) {
    const std::string keyword(row.keyword);
    const Converted compiled = compile_text("." + keyword + ".");
    ASSERT_EQ(compiled.result, Conversion::done) << keyword;
    EXPECT_EQ(compiled.output, kHeader + "\r\xFF" + std::string(row.menu_text) + '\0') << keyword;
    const Converted listed = list_compiled(compiled.output);
    EXPECT_EQ(listed.output, "." + keyword + ". \r\n\x1A") << keyword;
  }
}

TEST(RoundTrip, EveryKeyNameCompilesAndListsBack) {
  for (const auto& key : cmdfile::key_names()) {
    const std::string name(key.name);
    const Converted compiled = compile_text("." + name + ".");
    ASSERT_EQ(compiled.result, Conversion::done) << name;
    std::string body;
    // A name with a control keystroke compiles to its character and scan code, as .ESC. to 1B 01;
    // other names get a 0 byte and the scan code, as .DEL. to 00 53. The lister also accepts 00 01
    // for .ESC., so listing back alone would not show which form was written.
    if (const auto* control = cmdfile::control_keystroke_for_name(name)) {
      body = {static_cast<char>(control->character), static_cast<char>(control->scan_code)};
    } else {
      body = {'\0', static_cast<char>(key.scan_code)};
    }
    EXPECT_EQ(printable(compiled.output), printable(kHeader + body)) << name;
    EXPECT_EQ(list_compiled(compiled.output).output, "." + name + ". \r\n\x1A") << name;
  }
}

// The range stops at 0x7D because the compiler leaves out '~', which the lister still lists.
TEST(RoundTrip, EveryTypedCharacterCompilesAndListsBack) {
  std::string characters;
  for (int c = 0x20; c <= 0x7D; ++c) characters.push_back(static_cast<char>(c));
  std::string item = "\"";
  std::string body;
  for (char c : characters) {
    if (c == '"' || c == '\\') item.push_back('\\');
    item.push_back(c);
    body.push_back(c);
    body.push_back(static_cast<char>(*cmdfile::scan_code_for_character(c)));
  }
  item.push_back('"');
  // Cutting at 60 falls between Y and Z, ahead of the escaped backslash at 62 and 63, so no escape
  // is split.
  ASSERT_EQ(item.size(), 1 + 94 + 2 + 1);  // 94 characters, two of them escaped
  // Split where the compiler's 80 character limit allows.
  const std::string text = item.substr(0, 60) + "\"\r\n\"" + item.substr(60);
  const Converted compiled = compile_text(text);
  ASSERT_EQ(compiled.result, Conversion::done);
  EXPECT_EQ(printable(compiled.output), printable(kHeader + body));
  // The bytes are compared, not the texts, because the lister breaks lines at its own places.
  const Converted listed = list_compiled(compiled.output);
  const Converted again = compile_text(listed.output);
  EXPECT_EQ(printable(again.output), printable(compiled.output));
  EXPECT_EQ(again.console, "");
}

// Turns a seed into a repeatable series of choices, so a failing seed can be run again.
class SeededChoices final : public testing::ChoiceSource {
 public:
  explicit SeededChoices(unsigned seed) : engine_(seed) {}
  std::size_t pick(std::size_t n) override {
    // Gives 0 to n - 1. n must be at least 1, since 0 - 1 wraps round to the largest size.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
  }

 private:
  std::mt19937 engine_;
};

// Listing a body and compiling the listing gives back the same bytes, for
// bodies of every kind of item and every kind of content.
TEST(RoundTrip, ListingCompilesBackToTheSameBytes) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SeededChoices choices(seed);
    const std::string text = testing::generate_command_file(choices, 60);
    const Converted compiled = compile_text(text);
    ASSERT_EQ(compiled.result, Conversion::done) << printable(text);
    const Converted listed = list_compiled(compiled.output);
    ASSERT_EQ(listed.result, Conversion::done);
    const Converted again = compile_text(listed.output);
    ASSERT_EQ(again.result, Conversion::done) << printable(listed.output);
    EXPECT_EQ(again.console, "") << printable(listed.output);
    ASSERT_EQ(printable(again.output), printable(compiled.output))
        << "text: " << printable(text) << "\nlisting: " << printable(listed.output);
  }
}

}  // namespace
}  // namespace lorvik::keycomp
