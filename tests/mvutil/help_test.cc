// mvutil --help, help COMMAND, COMMAND --help and --version: on the standard
// output, exit status 0, and nothing else done; refusals on the standard
// error.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "mvutil/mvutil.h"
#include "mvutil/options.h"
#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/env.h"

namespace lorvik::mvutil {
namespace {

struct Outcome {
  int status;
  std::string output;  // the standard output
  std::string errors;  // the diagnostics
};

Outcome mvutil(const std::vector<std::string>& args) {
  platform::HostDosMachine machine;  // no record manager: any call would say so
  platform::StringConsole console;
  platform::StringConsole diagnostics;
  const int status = run_mvutil(args, platform::Env::host(), console, diagnostics, machine);
  return {status, console.output(), diagnostics.output()};
}

const char* const kCommands[] = {"create", "stat",    "load",   "save", "verify", "owner",
                                 "salvage", "rename", "copy", "remove", "help"};

TEST(MvutilHelp, HelpAndVersionGoToTheStandardOutputWithStatusZero) {
  const Outcome help = mvutil({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  // The text itself, and mvutil without arguments: MvutilCommandLine's tests.
  EXPECT_TRUE(help.output.starts_with("usage: mvutil COMMAND FILE ... [options]\n"));
  const Outcome help_word = mvutil({"help"});
  EXPECT_EQ(help_word.status, 0);
  EXPECT_EQ(help_word.output, help.output);
  const Outcome short_help = mvutil({"-h"});
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(short_help.output, help.output);

  const Outcome version = mvutil({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output,
            std::string("mvutil (Lorvik) 4.01a, SQLite ") + sqlite3_libversion() + "\n");
  EXPECT_EQ(version.errors, "");
}

TEST(MvutilHelp, EachCommandHasItsOwnHelp) {
  for (const std::string command : kCommands) {
    SCOPED_TRACE(command);
    const Outcome help = mvutil({"help", command});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.errors, "");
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
  const Outcome file_name = mvutil({"stat", "--", "--help"});
  EXPECT_EQ(file_name.status, 1);
  EXPECT_EQ(file_name.output, "");
  EXPECT_EQ(file_name.errors,
            "mvutil: cannot open --help: status 20 (the record manager is not resident)\n");
}

TEST(MvutilHelp, EveryOptionACommandTakesIsInItsHelp) {
  // The manual page's test reads the options from these texts.
  for (const std::string command : kCommands) {
    SCOPED_TRACE(command);
    const std::string help = mvutil({"help", command}).output;
    for (const std::string& option : options_of(command)) {
      EXPECT_NE(help.find(option + " "), std::string::npos) << option;
    }
  }
  EXPECT_FALSE(options_of("load").empty());
}

TEST(MvutilHelp, HelpOfSomethingElseIsRefused) {
  const std::string refusal =
      "mvutil: help takes one COMMAND: create, stat, load, save, verify, owner, salvage, rename, "
      "copy, remove or help\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help", "frob"}, {"help", "load", "save"}, {"--help", "--owner"}}) {
    const Outcome refused = mvutil(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors, refusal);
  }
  const Outcome unknown = mvutil({"frob", "--help"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.output, "");
  EXPECT_EQ(unknown.errors, "mvutil: unknown command frob (mvutil with no arguments lists them)\n");
  const Outcome version_and_more = mvutil({"--version", "x"});
  EXPECT_EQ(version_and_more.status, 1);
  EXPECT_EQ(version_and_more.output, "");
}

}  // namespace
}  // namespace lorvik::mvutil
