// Server settings the record manager cannot use: every program that reaches
// it ends before it has done anything, with a message naming the setting on
// the standard error and exit status 1, and creates nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::mvutil {
namespace {

// Sets (or, with nullptr, removes) an environment variable for the test.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedSetting() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(ServerSettings, SettingsThatCannotBeUsedAreNamedAndNothingIsCreated) {
  testing::TempDir dir;
  testing::write_file(dir.file("plain.txt"), "a file\r\n");
  const char* test_server = getenv("MERVANE_TEST_SERVER");
  struct Case {
    const char* what;
    std::string server;  // empty: unset
    std::string root;
    std::string message;  // the whole standard error, or its start (when `prefix`)
    bool prefix = false;
    std::string also = {};  // a further text the message holds
  };
  const std::string no_connect =
      "Mervane: MERVANE_SERVER: cannot connect to the database server: ";
  std::vector<Case> cases = {
      {"root not set", "host=/nowhere", "", "Mervane: MERVANE_ROOT is not set, but MERVANE_SERVER is\n"},
      {"server not set", "", dir.path(), "Mervane: MERVANE_SERVER is not set, but MERVANE_ROOT is\n"},
      {"root a file", "host=/nowhere", dir.file("plain.txt"),
       "Mervane: MERVANE_ROOT is not a directory: " + dir.file("plain.txt") + "\n"},
      {"root missing", "host=/nowhere", dir.file("gone"),
       "Mervane: MERVANE_ROOT is not a directory: " + dir.file("gone") + "\n"},
      // The password of the connection string is never shown.
      {"unreachable server", "host=" + dir.file("no-socket") + " password=Hush42Hush", dir.path(),
       no_connect, true, "no-socket"},
  };
  if (test_server) {
    cases.push_back({"wrong role", std::string(test_server) + " user=no_such_role", dir.path(),
                     no_connect, true, "role \"no_such_role\" does not exist"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedSetting server("MERVANE_SERVER", c.server.empty() ? nullptr : c.server.c_str());
    ScopedSetting root("MERVANE_ROOT", c.root.empty() ? nullptr : c.root.c_str());
    const testing::ProgramResult r = testing::run_program(
        "mvutil", {"create", "NEW.DAT", "--record-length", "8", "--segment", "1:4:0"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.output, "");
    if (c.prefix) {
      EXPECT_EQ(r.errors.substr(0, c.message.size()), c.message);
      EXPECT_NE(r.errors.find(c.also), std::string::npos) << r.errors;
      EXPECT_EQ(r.errors.back(), '\n');
      EXPECT_EQ(r.errors.find("Hush42"), std::string::npos) << r.errors;
    } else {
      EXPECT_EQ(r.errors, c.message);
    }
    EXPECT_FALSE(testing::file_exists(dir.file("NEW.DAT")));
  }
}

}  // namespace
}  // namespace lorvik::mvutil
