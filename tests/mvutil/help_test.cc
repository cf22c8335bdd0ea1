// mvutil --help, help COMMAND, COMMAND --help and --version: on the standard
// output, exit status 0, and nothing else done.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "mvutil/mvutil.h"
#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/env.h"

namespace lorvik::mvutil {
namespace {

struct Outcome {
  int status;
  std::string output;
};

Outcome mvutil(const std::vector<std::string>& args) {
  platform::HostDosMachine machine;  // no record manager: any call would say so
  platform::StringConsole console;
  const int status = run_mvutil(args, platform::Env::host(), console, machine);
  return {status, console.output()};
}

const char* const kCommands[] = {"create", "stat", "load", "save", "verify", "owner", "salvage", "help"};

TEST(MvutilHelp, HelpAndVersionGoToTheStandardOutputWithStatusZero) {
  const Outcome help = mvutil({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("usage: mvutil COMMAND FILE ... [options]\n"));
  EXPECT_EQ(mvutil({"help"}).output, help.output);
  EXPECT_EQ(mvutil({}).output, help.output);
  EXPECT_EQ(mvutil({}).status, 1);
  for (const char* command : kCommands) {
    EXPECT_NE(help.output.find(std::string("  mvutil ") + command), std::string::npos) << command;
  }

  const Outcome version = mvutil({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output,
            std::string("mvutil (Lorvik) ") + LORVIK_VERSION + ", SQLite " + sqlite3_libversion() + "\n");
}

TEST(MvutilHelp, EachCommandHasItsOwnHelp) {
  for (const std::string command : kCommands) {
    SCOPED_TRACE(command);
    const Outcome help = mvutil({"help", command});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.starts_with("usage: mvutil " + command)) << help.output;
    // COMMAND --help says the same wherever --help stands, and touches no file.
    EXPECT_EQ(mvutil({command, "--help"}).output, help.output);
    if (command != "help") {
      const Outcome among = mvutil({command, "NO.DAT", "--help", "NO.SEQ"});
      EXPECT_EQ(among.status, 0);
      EXPECT_EQ(among.output, help.output);
    }
  }
  // After "--", --help is a file name.
  EXPECT_EQ(mvutil({"stat", "--", "--help"}).output,
            "mvutil: cannot open --help: status 20 (the record manager is not resident)\n");
}

TEST(MvutilHelp, HelpOfSomethingElseIsRefused) {
  const std::string refusal =
      "mvutil: help takes one COMMAND: create, stat, load, save, verify, owner, salvage or help\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help", "frob"}, {"help", "load", "save"}, {"--help", "--owner"}}) {
    const Outcome refused = mvutil(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, refusal);
  }
  const Outcome unknown = mvutil({"frob", "--help"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.output, "mvutil: unknown command frob (mvutil with no arguments lists them)\n");
  EXPECT_EQ(mvutil({"--version", "x"}).status, 1);
}

}  // namespace
}  // namespace lorvik::mvutil
