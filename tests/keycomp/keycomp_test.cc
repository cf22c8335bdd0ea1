/*
 * Tests the whole program from its arguments to the files, console text and exit status it leaves
 * behind. Most tests fill a fresh directory, run the built program there as a separate process and
 * compare the full list of names afterwards, so that a stray or partial file fails the test as
 * surely as a wrong one. The InProcess tests call run_keycomp directly with a FaultEnv between it
 * and the real files, which lets them make writes, opens, creates and closes fail or raise a
 * signal at a chosen point. They change the working directory of the test process, which is shared
 * by everything that runs in it.
 */
#include "keycomp/keycomp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fault_env.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::keycomp {
namespace {

using lorvik::testing::printable;
using lorvik::testing::read_file;
using lorvik::testing::run_program;
using lorvik::testing::TempDir;
using lorvik::testing::write_file;

// The program by its full path: the support library's own default is relative.
const std::string kProgram = std::string(LORVIK_BIN_DIR) + "/keycomp";

// Expected ahead of the message in every run whose console text is checked, whether it succeeds or
// fails, so the expected texts below begin with it.
const std::string kBanner =
    "LORVIK Command File Processor (KEYCOMP) Version 4.01a\r\n"
    "Lorvik utilities for Linux\r\n";
const std::string kUsage =
    " Argument list error: usage is KEYCOMP <input file> [<output file>]\r\n";
const std::string kBadExtension = " KEYCOMP: Extension for input file must be .LKC or .LKA\r\n";
const std::string kCannotOpen = " KEYCOMP: Unable to open input file\r\n";
const std::string kCannotCreate = " KEYCOMP: Unable to create output file\r\n";
const std::string kWriteError = " KEYCOMP: Error writing output file\r\n";

// The text, its compiled form and the listing made from that form belong together: a change to one
// needs the other two worked out again.
const std::string kText = ".ESC. \"Ab\"\r\n";
// The 8 bytes of header and then two bytes for each of the three keys: 14 in all, the length
// passed here. The literals are split because a hexadecimal escape takes in every hex digit after
// it: "\x01A" would be read as the single byte 1A.
const std::string kCompiled = std::string("lkc4.0\r\n\x1B\x01" "A\x1E" "b0", 14);
// Not the same as kText: the lister puts a blank after the last item too and closes the file with
// Control-Z.
const std::string kListing = ".ESC. \"Ab\" \r\n\x1A";

// The names in a directory and below it, directories marked with a trailing
// '/'.
std::string lower(std::string name) {
  // The parameter is unsigned char because std::tolower is undefined for a negative value, which a
  // plain char above 127 can be.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

// The paths are relative to dir, with '/' between the parts. A set makes the order in which the
// directory is read irrelevant.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    names.insert(std::filesystem::relative(entry.path(), dir).string() +
                 (entry.is_directory() ? "/" : ""));
  }
  return names;
}

// One run of the program: what is there before, what it is called with, and all that must be seen
// after it.
struct NamingCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> files;  // created before the run: text, or compiled for .lkc names
  std::string console;             // after the banner
  int exit_status;
  std::set<std::string> after;  // every name in the directory after the run
};

// Looks for .LKC in any letter case and anywhere in the path. Names without it, such as A.DAT or
// A.LKAX, get the text, which matters for A.LKAX, as that one is compiled.
std::string content_for(const std::string& name) {
  const std::string upper = [&] {
    std::string u = name;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }();
  return upper.find(".LKC") != std::string::npos ? kCompiled : kText;
}

TEST(Keycomp, FileNamingAndCommandLine) {
  // Several cases turn on letter case. The input name is upper-cased, yet a.lka is found and its
  // output is A.LKC; an output name given as an argument keeps its case, so out.dat becomes
  // out.LKA. An output that exists in another case is replaced under the name it has: b.lkc writes
  // to B.LKC.
  const NamingCase cases[] = {
      {"one name", {"A.LKA"}, {"A.LKA"}, "", 0, {"A.LKA", "A.LKC"}},
      {"the name is upper-cased", {"a.lka"}, {"a.lka"}, "", 0, {"a.lka", "A.LKC"}},
      {"listing", {"A.LKC", "OUT"}, {"A.LKC"}, "", 0, {"A.LKC", "OUT.LKA"}},
      {"the output keeps its case, loses its extension", {"A.LKC", "out.dat"}, {"A.LKC"}, "", 0,
       {"A.LKC", "out.LKA"}},
      {"the output always gets the other extension", {"A.LKA", "B.LKA"}, {"A.LKA"}, "", 0,
       {"A.LKA", "B.LKC"}},
      {"letters after the third are not examined", {"A.LKAX"}, {"A.LKAX"}, "", 0,
       {"A.LKAX", "A.LKC"}},
      {"an existing output is replaced", {"A.LKA", "b.lkc"}, {"A.LKA", "B.LKC"}, "", 0,
       {"A.LKA", "B.LKC"}},
      {"a name with blanks", {"my file.lka"}, {"my file.lka"}, "", 0,
       {"my file.lka", "MY FILE.LKC"}},
      {"no extension", {"A"}, {"A"}, kBadExtension, 1, {"A"}},
      {"another extension", {"A.DAT"}, {"A.DAT"}, kBadExtension, 1, {"A.DAT"}},
      {"a short extension", {"A.LK"}, {"A.LK"}, kBadExtension, 1, {"A.LK"}},
      {"a '.' in a directory's name is not the extension", {"D.X\\A.LKA"}, {"D.X/", "D.X/A.LKA"},
       "", 0, {"D.X/", "D.X/A.LKA", "D.X/A.LKC"}},
      {"a name that begins with ./", {"./A.LKA"}, {"A.LKA"}, "", 0, {"A.LKA", "A.LKC"}},
      {"an output in a directory with a '.' in its name", {"A.LKA", "D.X/b"}, {"A.LKA", "D.X/"},
       "", 0, {"A.LKA", "D.X/", "D.X/b.LKC"}},
      {"a directory's '.' alone is no extension", {"D.LKA/A"}, {"D.LKA/", "D.LKA/A"},
       kBadExtension, 1, {"D.LKA/", "D.LKA/A"}},
      {"no argument", {}, {}, kUsage, 1, {}},
      {"three arguments", {"A.LKA", "B", "C"}, {"A.LKA"}, kUsage, 1, {"A.LKA"}},
      {"a missing input", {"NONE.LKA"}, {}, kCannotOpen, 1, {}},
      {"an input that is a directory", {"D.LKA"}, {"D.LKA/"}, kCannotOpen, 1, {"D.LKA/"}},
      {"an output that cannot be created", {"A.LKA"}, {"A.LKA", "A.LKC/"}, kCannotCreate, 1,
       {"A.LKA", "A.LKC/"}},
      {"an output in a missing directory", {"A.LKA", "NODIR\\B"}, {"A.LKA"}, kCannotCreate, 1,
       {"A.LKA"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Made in the order listed, so a directory has to stand before the files in it, as D.X/ does
    // before D.X/A.LKA.
    for (const std::string& name : c.files) {
      if (name.back() == '/') {
        std::filesystem::create_directory(dir.file(name.substr(0, name.size() - 1)));
      } else {
        write_file(dir.file(name), content_for(name));
      }
    }
    // The directory is the working directory of the run, which is why the cases can use short
    // relative names.
    const auto result = run_program(kProgram, c.args, dir.path());
    EXPECT_EQ(printable(result.output), printable(kBanner + c.console)) << c.what;
    EXPECT_EQ(result.exit_status, c.exit_status) << c.what;
    // Compares all names, so this also shows that a refused run created nothing and that a
    // replaced file did not leave a second one in another letter case.
    EXPECT_EQ(names_in(dir.path()), c.after) << c.what;
  }
}

TEST(Keycomp, ConvertsInBothDirections) {
  TempDir dir;
  write_file(dir.file("A.LKA"), kText);
  auto result = run_program(kProgram, {"A.LKA"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(printable(read_file(dir.file("A.LKC"))), printable(kCompiled));
  // Lists the file just compiled. The input is named in lower case although it is stored as A.LKC,
  // and the output name gets its extension from the direction of the conversion.
  result = run_program(kProgram, {"a.lkc", "back"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(printable(result.output), printable(kBanner));
  EXPECT_EQ(printable(read_file(dir.file("back.LKA"))), printable(kListing));
}

// Every case runs with an output of that name already there, in another
// case: a run that succeeds replaces it, one that fails leaves it byte for
// byte and no partial file beside it.
TEST(Keycomp, OutcomesAndExitStatuses) {
  const std::string kOld = "the file that was there\r\n";
  // The first two cases are warnings: the output is written with the tab turned into a blank or
  // the item cut to 80 characters, and the status is 0. The other three are errors with status 1
  // and no output. An empty compiled file fails with nothing on the console but the banner.
  const struct {
    const char* what;
    std::string input_name;
    std::string input;
    std::string console;
    int exit_status;
    std::string output_name;
    std::optional<std::string> output;  // none: the old file stays
  } cases[] = {
      {"tab warning", "T.LKA", "\"a\tb\"", 
       " Tab character on line number 1: \"a\r\nWarning: 1 tab character(s) occurred and replaced.\r\n",
       0, "T.LKC", std::string("lkc4.0\r\na\x1E \x3A" "b0", 14)},
      {"item too long", "L.LKA", "%" + std::string(81, 'x') + "%",
       " Item too long on line number 1: %" + std::string(80, 'x') + "\r\n", 0, "L.LKC",
       "lkc4.0\r\n\r\xFF" + std::string(80, 'x') + '\0'},
      {"unknown command", "U.LKA", ".ESC.\r\n.WHAT.\r\n.ENTER.",
       " Unknown command on line number 2: WHAT\r\nError: invalid command occurred.\r\n", 1,
       "U.LKC", std::nullopt},
      {"not a compiled file", "N.LKC", kText,
       " KEYCOMP file error: Input file is not a valid .LKC file\r\n", 1, "N.LKA", std::nullopt},
      {"an empty compiled file", "E.LKC", "", "", 1, "E.LKA", std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.file(c.input_name), c.input);
    // The program would name the output T.LKC, but the old file is t.lkc. The check of names below
    // therefore passes only if the old file's name was reused and no T.LKC was put beside it.
    const std::string old_name = lower(c.output_name);
    write_file(dir.file(old_name), kOld);
    const auto result = run_program(kProgram, {c.input_name}, dir.path());
    EXPECT_EQ(printable(result.output), printable(kBanner + c.console)) << c.what;
    EXPECT_EQ(result.exit_status, c.exit_status) << c.what;
    // Where a case gives no output, the old content is expected unchanged.
    EXPECT_EQ(printable(read_file(dir.file(old_name))), printable(c.output.value_or(kOld)))
        << c.what;
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{c.input_name, old_name})) << c.what;
    EXPECT_EQ(read_file(dir.file(c.input_name)), c.input) << c.what;
  }
}

// A listing that replaces a text command file keeps it under its backup
// name and says so; a compiled file is replaced with no word.
TEST(Keycomp, AListingKeepsTheTextItReplaces) {
  TempDir dir;
  write_file(dir.file("A.LKA"), kText);
  // The compiled input for the listing is made by the program itself and renamed below to
  // ORDERS.LKC, so that the listing meets the existing orders.lka.
  ASSERT_EQ(run_program(kProgram, {"A.LKA"}, dir.path()).exit_status, 0);
  write_file(dir.file("orders.lka"), "; my comments\r\n" + kText);
  // Number 1 is taken, so the backup has to go to number 2 and leave this one as it is.
  write_file(dir.file("orders.lka.~1~"), "older");
  std::filesystem::rename(dir.file("A.LKC"), dir.file("ORDERS.LKC"));
  const auto result = run_program(kProgram, {"ORDERS.LKC"}, dir.path());
  EXPECT_EQ(printable(result.output),
            printable(kBanner +
                      " KEYCOMP: orders.lka written; the file it replaced is now orders.lka.~2~\r\n"));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(printable(read_file(dir.file("orders.lka"))), printable(kListing));
  EXPECT_EQ(read_file(dir.file("orders.lka.~1~")), "older");
  EXPECT_EQ(read_file(dir.file("orders.lka.~2~")), "; my comments\r\n" + kText);

  const auto again = run_program(kProgram, {"orders.lka"}, dir.path());
  EXPECT_EQ(printable(again.output), printable(kBanner));
  // There is no backup of ORDERS.LKC, although the second run replaced it.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"A.LKA", "ORDERS.LKC", "orders.lka",
                                                         "orders.lka.~1~", "orders.lka.~2~"}));
}

// An output name that reaches the input itself (through a symbolic or a hard
// link) is refused: the input must not be emptied.
TEST(Keycomp, NeverEmptiesItsOwnInput) {
  // Both kinds of link give the input a second name, B.LKC, which is just the output name the
  // program forms from B. The names differ, so comparing them would not reveal that both lead to
  // one file. The target of the symbolic link is relative and is resolved in the link's own
  // directory.
  for (const bool hard : {false, true}) {
    TempDir dir;
    write_file(dir.file("A.LKA"), kText);
    if (hard) {
      std::filesystem::create_hard_link(dir.file("A.LKA"), dir.file("B.LKC"));
    } else {
      std::filesystem::create_symlink("A.LKA", dir.file("B.LKC"));
    }
    const auto result = run_program(kProgram, {"A.LKA", "B"}, dir.path());
    EXPECT_EQ(printable(result.output), printable(kBanner + kCannotCreate)) << hard;
    EXPECT_EQ(result.exit_status, 1) << hard;
    EXPECT_EQ(printable(read_file(dir.file("A.LKA"))), printable(kText)) << hard;
  }
}

// Runs the program in-process in a fresh directory, so that a FaultEnv can
// stand between it and the files.
class InProcess : public ::testing::Test {
 protected:
  // The old directory is noted before the change, so that TearDown can go back to it. It does so
  // while dir_ still exists, since members are destroyed after TearDown has run.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  TempDir dir_;
  std::filesystem::path previous_;
};

TEST_F(InProcess, WriteFailuresStopTheRun) {
  // Many items and an unknown command at the very end: had the compiler gone
  // on after the failed write, the unknown command would be reported.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += ".ESC. \"ab\"\r\n";
  text += ".NOSUCH.\r\n";
  write_file(dir_.file("BIG.LKA"), text);
  std::string compiled = "lkc4.0\r\n";
  // Each round is 4 bytes, which gives a compiled file of 400,008 bytes; its listing is longer
  // still and runs well past the budget of 100,000.
  for (int i = 0; i < 100000; ++i) compiled += "\x1B\x01" "a\x1E";
  write_file(dir_.file("BIG.LKC"), compiled);
  // Compiles to 14 bytes. Together with an unlimited budget this leaves the close as the one step
  // that fails.
  write_file(dir_.file("SMALL.LKA"), kText);

  const struct {
    const char* what;
    std::string input;
    // The number of bytes the environment lets through before writes fail. BIG.LKA compiles to 6
    // bytes a line, about 600,000 in all, so 100,000 is reached in the middle of the run.
    std::uint64_t budget;
    bool fail_close;
  } cases[] = {
      {"compiling, full at once", "BIG.LKA", 0, false},
      {"compiling, full later", "BIG.LKA", 100000, false},
      {"listing, full later", "BIG.LKC", 100000, false},
      {"compiling, the close fails", "SMALL.LKA", ~std::uint64_t{0}, true},
  };
  for (const auto& c : cases) {
    platform::FaultEnv env(platform::Env::host());
    env.fail_writes_after(c.budget);
    if (c.fail_close) env.fail_close();
    platform::StringConsole console;
    const std::string input_before = read_file(dir_.file(c.input));
    EXPECT_EQ(run_keycomp({c.input, "OUT"}, env, console), 1) << c.what;
    // The write error must be the whole message. An extra line about .NOSUCH. would mean that the
    // compiler read on to the end of its input after the write had failed.
    EXPECT_EQ(printable(console.output()), printable(kBanner + kWriteError)) << c.what;
    EXPECT_LE(env.bytes_written(), c.budget) << c.what;
    EXPECT_EQ(read_file(dir_.file(c.input)), input_before) << c.what;
    // No name beginning with OUT is in the set: the partial output has to be gone in every case,
    // also when only the close failed.
    EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"BIG.LKA", "BIG.LKC", "SMALL.LKA"}))
        << c.what;
  }
}

TEST_F(InProcess, CreateAndOpenFailures) {
  write_file(dir_.file("A.LKA"), kText);
  {
    platform::FaultEnv env(platform::Env::host());
    // The failure is tied to the output name, so the input still opens and the message has to be
    // the one about creating.
    env.fail_create("A.LKC");
    platform::StringConsole console;
    EXPECT_EQ(run_keycomp({"A.LKA"}, env, console), 1);
    EXPECT_EQ(console.output(), kBanner + kCannotCreate);
  }
  {
    platform::FaultEnv env(platform::Env::host());
    env.fail_open("A.LKA");
    platform::StringConsole console;
    EXPECT_EQ(run_keycomp({"A.LKA"}, env, console), 1);
    EXPECT_EQ(console.output(), kBanner + kCannotOpen);
  }
  // Checked once for both runs: neither the refused create nor the refused open may leave a file
  // behind.
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"A.LKA"}));
}

// Interrupted while it writes, keycomp removes its output (in either
// direction) and ends by the signal; the input stays.
TEST_F(InProcess, AnInterruptedRunLeavesNoOutput) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += ".ESC. \"ab\"\r\n";
  write_file(dir_.file("BIG.LKA"), text);
  std::string compiled = "lkc4.0\r\n";
  for (int i = 0; i < 20000; ++i) compiled += "\x1B\x01" "a\x1E";
  write_file(dir_.file("BIG.LKC"), compiled);
  const struct {
    std::string input;
    std::string output;
    int signo;
  } cases[] = {{"BIG.LKA", "OUT.LKC", SIGINT}, {"BIG.LKC", "OUT.LKA", SIGTERM},
               {"BIG.LKA", "OUT.LKC", SIGHUP}};
  for (const auto& c : cases) {
    // The signal ends the process that receives it, so each run gets a child of its own. The child
    // works in the directory set by SetUp, and the parent looks at what is left there.
    const int ended = lorvik::testing::in_child_process([&] {
      platform::FaultEnv env(platform::Env::host());
      env.signal_after_writes(c.signo, 20000);
      platform::StringConsole console;
      return run_keycomp({c.input, "OUT"}, env, console);
    });
    // A process ended by a signal is reported as 128 plus its number, so SIGINT gives 130 and
    // SIGTERM 143. A run that caught the signal and returned 0 or 1 would fail here.
    EXPECT_EQ(ended, 128 + c.signo) << c.input;
    EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"BIG.LKA", "BIG.LKC"})) << c.input;
  }
  EXPECT_EQ(read_file(dir_.file("BIG.LKA")), text);
  EXPECT_EQ(read_file(dir_.file("BIG.LKC")), compiled);
}

// The standard output checked like a file: a full one is a failure.  With the
// standard streams closed, the output file cannot take descriptor 1 and get
// the banner written into it.
TEST(Keycomp, StandardStreams) {
  using lorvik::testing::run_with_streams;
  using lorvik::testing::Streams;
  TempDir dir;
  write_file(dir.file("A.LKA"), kText);
  Streams full;
  // Every write to this Linux device fails as if the disk were full, so the conversion itself can
  // work and the status still has to be 1.
  full.output_path = "/dev/full";
  EXPECT_EQ(run_with_streams(kProgram, {"A.LKA"}, dir.path(), full), 1);
  Streams closed;
  // A newly opened file gets the lowest free descriptor, which would be 0, 1 or 2 here.
  closed.close_input = closed.close_output = closed.close_errors = true;
  EXPECT_EQ(run_with_streams(kProgram, {"A.LKA"}, dir.path(), closed), 0);
  // An exact comparison: banner text at any place in the file would show.
  EXPECT_EQ(printable(read_file(dir.file("A.LKC"))), printable(kCompiled));
  EXPECT_EQ(run_with_streams(kProgram, {"A.LKC", "B"}, dir.path(), closed), 0);
  EXPECT_EQ(printable(read_file(dir.file("B.LKA"))), printable(kListing));
}

}  // namespace
}  // namespace lorvik::keycomp
