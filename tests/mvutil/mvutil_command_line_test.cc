// mvutil's command line: what it refuses, before any keyed file is touched.
#include <gtest/gtest.h>

#include "mvutil/mvutil.h"
#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/env.h"

namespace lorvik::mvutil {
namespace {

// Each row runs with nothing installed as the record manager, so the order of checks shows in the
// result: a bad option caught only after the first call would answer status 20 instead of its own
// message. A new check in mvutil therefore belongs ahead of the open or create.
TEST(MvutilCommandLine, RefusesWithAClearMessage) {
  struct Case {
    // The command comes first, without a program name. The trace below reads the first element, so
    // a row with no arguments at all cannot go in this table.
    std::vector<std::string> args;
    // Held without the "mvutil: " in front and the newline behind, which the comparison adds.
    std::string message;
  };
  // Some rows fix a finer rule. Flag 0x11 is 0x10 plus 0x01, so the continuation flag must be
  // found as a bit among others. That same row puts --record-length between two segments, so
  // options may come in mixed order. "--owner x" shows that the first argument is taken as the
  // command even when it looks like an option.
  const Case cases[] = {
      {{"frob"}, "unknown command frob (mvutil with no arguments lists them)"},
      {{"--owner", "x"}, "unknown command --owner (mvutil with no arguments lists them)"},
      {{"create", "F"}, "create needs --record-length"},
      {{"create", "F", "--record-length", "x"},
       "bad --record-length x: give a number from 0 to 65535"},
      {{"create", "F", "--record-length", "10", "--segment", "1:2"},
       "bad --segment 1:2: give POS:LEN:FLAGS[:TYPE[:NULL]]"},
      {{"create", "F", "--segment", "1:2:0", "--record-length", "10", "--segment", "3:2:0x11"},
       "the last --segment continues its key (flag 0x10) into no other segment"},
      {{"create", "F", "--record-length", "10", "--segment", "1:2:0x20"},
       "a --segment has flag 0x20 (collated): give --collate upper"},
      {{"create", "F", "--record-length", "10", "--segment", "1:2:0", "--collate", "upper"},
       "--collate is given but no --segment has flag 0x20"},
      {{"create", "F", "--record-length", "10", "--segment", "1:2:0x20", "--collate", "lower"},
       "bad --collate lower: give upper"},
      {{"create", "F", "G", "--record-length", "10"}, "create takes one FILE"},
      {{"stat"}, "stat takes one FILE"},
      {{"stat", "F", "--owner"}, "--owner needs a value"},
      {{"stat", "F", "--bogus"}, "unknown option --bogus"},
      {{"save", "F", "S", "--mode", "1"}, "--mode is not an option of save"},
      {{"load", "F"}, "load takes FILE and SEQFILE"},
      {{"save", "F", "S", "--key", "128"}, "bad --key 128: give a number from 0 to 127"},
      {{"owner", "F", "--clear", "--mode", "1"}, "--mode does not go with --clear"},
      {{"owner", "F"}, "owner takes FILE and NAME, or FILE and --clear"},
      {{"owner", "F", "N", "--mode", "4"}, "bad --mode 4: give a number from 0 to 3"},
      {{"verify", "F", "--segment", "1:1:0"}, "--segment is not an option of verify"},
      {{"save", "F", "S", "--skip-existing"}, "--skip-existing is not an option of save"},
      {{"create", "F", "--record-length", "10", "--owner", "x"},
       "--owner is not an option of create"},
      {{"salvage", "F"}, "salvage takes FILE and SEQFILE"},
      {{"salvage", "F", "S", "--key", "1"}, "--key is not an option of salvage"},
      // Owner names have at most 8 characters (what DEFTRANS's /P: can give);
      // the name, a password, is not shown.
      {{"owner", "F", "123456789"}, "an owner name has at most 8 characters"},
      {{"stat", "F", "--owner", "123456789"}, "an owner name has at most 8 characters (--owner)"},
      {{"salvage", "F", "S", "--owner", "123456789"},
       "an owner name has at most 8 characters (--owner)"},
      // Without the record manager loaded every call answers 20.
      {{"stat", "F"}, "cannot open F: status 20 (the record manager is not resident)"},
      {{"create", "F", "--record-length", "10", "--segment", "1:2:0"},
       "cannot create F: status 20 (the record manager is not resident)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    // Machine and consoles are made anew for each row, so no text or state passes from one row to
    // the next.
    platform::HostDosMachine machine;
    platform::StringConsole console;
    platform::StringConsole diagnostics;
    // A refused command line and a failed call share exit status 1; the message alone tells them
    // apart.
    EXPECT_EQ(run_mvutil(c.args, platform::Env::host(), console, diagnostics, machine), 1);
    EXPECT_EQ(console.output(), "");
    // The whole text is compared, so a second diagnostic line or a usage text added after the
    // message would fail the row.
    EXPECT_EQ(diagnostics.output(), "mvutil: " + c.message + "\n");
  }
}

// One text serves both tests below and is compared byte for byte, so a change to a command, an
// option or the line breaks of the usage has to be made here too.
const char kUsage[] =
    "usage: mvutil COMMAND FILE ... [options]\n"
    "  mvutil create FILE --record-length N [--page-size N] [--variable]\n"
    "                --segment POS:LEN:FLAGS[:TYPE[:NULL]] ... [--collate upper]\n"
    "                [--file-flags N] [--preallocate N] [--replace]\n"
    "  mvutil stat FILE\n"
    "  mvutil load FILE SEQFILE [--skip-existing]\n"
    "  mvutil save FILE SEQFILE [--key N]\n"
    "  mvutil verify FILE\n"
    "  mvutil owner FILE NAME [--mode N]\n"
    "  mvutil owner FILE --clear\n"
    "  mvutil salvage FILE SEQFILE\n"
    "  mvutil rename FILE NEWFILE | copy FILE NEWFILE | remove FILE\n"
    "  mvutil help [COMMAND]\n"
    "  mvutil --help | --version\n"
    "stat, load, save, verify, owner and salvage take --owner NAME to open a\n"
    "protected file; an owner name has at most 8 characters.  Numbers are\n"
    "decimal or 0x hexadecimal; SEQFILE \"-\" is the standard input or output.\n"
    "Messages go to the standard error.\n";

// An empty argument list has no command to look up, so it must be handled before the first
// argument is read. The usage then goes to the diagnostics, leaving the standard output empty for
// a caller that pipes it.
TEST(MvutilCommandLine, WithoutArgumentsPrintsItsUsageAsAFailure) {
  platform::HostDosMachine machine;
  platform::StringConsole console;
  platform::StringConsole diagnostics;
  EXPECT_EQ(run_mvutil({}, platform::Env::host(), console, diagnostics, machine), 1);
  EXPECT_EQ(console.output(), "");
  // Unlike the refusals above, the usage has no "mvutil: " in front.
  EXPECT_EQ(diagnostics.output(), kUsage);
}

// The same text as without arguments, but asked for: it changes streams and the status becomes 0.
// The machine has no record manager, so help must not depend on one.
TEST(MvutilCommandLine, HelpPrintsTheUsageOnTheStandardOutput) {
  platform::HostDosMachine machine;
  platform::StringConsole console;
  platform::StringConsole diagnostics;
  EXPECT_EQ(run_mvutil({"--help"}, platform::Env::host(), console, diagnostics, machine), 0);
  EXPECT_EQ(console.output(), kUsage);
  EXPECT_EQ(diagnostics.output(), "");
}

}  // namespace
}  // namespace lorvik::mvutil
