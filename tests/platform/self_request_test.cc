/*
 * Checks the answers to help and version requests at two levels. The first test calls
 * answer_self_request in-process and reads what it wrote from a StringConsole. The later ones
 * start the programs through run_program and compare exit status and output, and for all but
 * mvutil also the error stream and the directory, which must stay empty. The release 4.01a is
 * spelled out in the expected texts, so a change of release has to be made here too.
 */
#include "platform/self_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::platform {
namespace {

using lorvik::testing::printable;
using lorvik::testing::run_program;
using lorvik::testing::TempDir;

// The name begins the --version line, "sample (Lorvik) 4.01a", and the second text is what --help
// and -h must print unchanged.
constexpr ProgramAbout kSample{"sample", "Usage: sample FILE\n"};

struct RequestCase {
  const char* what;
  std::vector<std::string> args;
  // Picks the overload called, with or without a usage callback. Only /? depends on it: -h is
  // answered without one.
  bool has_usage;
  bool answered;
  // Must be empty when answered is false, since a request that is not taken up may write nothing.
  std::string output;
};

// The words are matched whole and in lower case: --helpful and --HELP get no answer. Words after a
// leading --help are ignored, but a second word after /? leaves it unanswered.
TEST(SelfRequest, OnlyTheFirstArgumentAsksAndSlashQuestionOnlyAlone) {
  const RequestCase cases[] = {
      {"--help", {"--help"}, true, true, "Usage: sample FILE\n"},
      {"-h", {"-h"}, false, true, "Usage: sample FILE\n"},
      {"--help before other words", {"--help", "A.LKA"}, true, true, "Usage: sample FILE\n"},
      {"--version", {"--version"}, true, true, "sample (Lorvik) 4.01a\n"},
      {"/? alone", {"/?"}, true, true, "USAGE"},
      {"/? without a usage text", {"/?"}, false, false, ""},
      {"/? among others", {"/?", "A.LKA"}, true, false, ""},
      {"--help later", {"A.LKA", "--help"}, true, false, ""},
      {"--version later", {"/F:x", "--version"}, true, false, ""},
      {"another word", {"--helpful"}, true, false, ""},
      {"upper case", {"--HELP"}, true, false, ""},
      {"nothing", {}, true, false, ""},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.what);
    StringConsole console;
    // Writes to the same console, so "USAGE" proves that the callback ran, and the --help rows
    // prove that it did not.
    const auto usage = [&console] { console.write("USAGE"); };
    const std::optional<int> status =
        c.has_usage ? answer_self_request(c.args, kSample, console, usage)
                    : answer_self_request(c.args, kSample, console);
    EXPECT_EQ(status.has_value(), c.answered);
    // An unanswered case holds no value, and reading it would be undefined.
    if (status) {
      EXPECT_EQ(*status, 0);
    }
    EXPECT_EQ(console.output(), c.output);
  }
}

// The built programs, as a user starts them: each answer on the standard
// output with status 0, nothing on the standard error, no file made, and
// the version the one the banners print.
struct ProgramCase {
  std::string program;  // in build/bin
  // Differs from program for upgrade, which must call itself lorvik-upgrade.
  std::string name;     // as --version and --help name it
  std::vector<std::string> switches;  // each named in the help text
  std::string usage;    // what /? prints; empty: /? is an invalid switch there
};

const std::string kDeftransUsage =
    "LORVIK Definition Translator (DEFTRANS), Version 4.01a\r\n\r\n"
    "Usage : DEFTRANS </?:file name> [</D:dictionary>] [</O:output>] [</P:password>]\r\n\r\n"
    "The first parameter must be one of the following:\r\n\r\n"
    "/V:\"<View name>\"\r\n/L:<Layout definition file name>\r\n/F:\"<File Name>\"\r\n";
// Expected with exit status 0, although the text speaks of an argument error.
const std::string kKeycompUsage =
    "LORVIK Command File Processor (KEYCOMP) Version 4.01a\r\nLorvik utilities for Linux\r\n"
    " Argument list error: usage is KEYCOMP <input file> [<output file>]\r\n";
const std::string kMsgbankUsage =
    "LORVIK Help File Processor (MSGBANK) Version 4.01a\r\nLorvik utilities for Linux\r\n\r\n"
    " Usage is MSGBANK <input file> [<output file>] [<+C> | <-C> | </S:Index,Length>]\r\n";

TEST(SelfRequest, EveryProgramAnswersHelpAndVersionTheLinuxWay) {
  const ProgramCase cases[] = {
      {"deftrans", "deftrans", {"/F:", "/V:", "/L:", "/A:", "/D:", "/O:", "/P:"}, kDeftransUsage},
      {"keycomp", "keycomp", {}, kKeycompUsage},
      {"msgbank", "msgbank", {"+C", "-C", "/S:"}, kMsgbankUsage},
      {"upgrade", "lorvik-upgrade", {"/D:", "/P:", "/L:", "/I:", "/G:"}, ""},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.program);
    // One directory serves all the runs of a program, so the check at the end covers each of them.
    TempDir dir;
    const auto version = run_program(c.program, {"--version"}, dir.path());
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.output, c.name + " (Lorvik) 4.01a\n");
    EXPECT_EQ(version.errors, "");

    const auto help = run_program(c.program, {"--help"}, dir.path());
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.errors, "");
    EXPECT_TRUE(help.output.starts_with("Usage: " + c.name + " ")) << help.output;
    EXPECT_TRUE(help.output.ends_with("See " + c.name + "(1).\n")) << help.output;
    // Help has bare line feeds, while the /? texts above end their lines in CR LF.
    EXPECT_EQ(help.output.find('\r'), std::string::npos);
    for (const std::string& s : c.switches) {
      EXPECT_NE(help.output.find(s), std::string::npos) << s << " in " << help.output;
    }
    EXPECT_EQ(run_program(c.program, {"-h", "more"}, dir.path()).output, help.output);

    const auto slash = run_program(c.program, {"/?"}, dir.path(), "\x1b");
    // Only upgrade takes this branch: status 1, and the message may stand anywhere in the output.
    if (c.usage.empty()) {
      EXPECT_EQ(slash.exit_status, 1);
      EXPECT_NE(slash.output.find("Invalid switch parameter"), std::string::npos)
          << printable(slash.output);
    } else {
      EXPECT_EQ(slash.exit_status, 0);
      EXPECT_EQ(slash.output, c.usage) << printable(slash.output);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file was made in " << dir.path();
  }
}

// The banners and mvutil name one release.
TEST(SelfRequest, MvutilNamesTheReleaseOfTheBanners) {
  TempDir dir;
  const auto version = run_program("mvutil", {"--version"}, dir.path());
  EXPECT_EQ(version.exit_status, 0);
  // Only the start is compared, so the SQLite version that follows may change freely.
  EXPECT_TRUE(version.output.starts_with("mvutil (Lorvik) 4.01a, SQLite ")) << version.output;
}

}  // namespace
}  // namespace lorvik::platform
