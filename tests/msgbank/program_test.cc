// MSGBANK run in-process against the real engine: whole console texts, the
// records left in the help record file and the text written by export.
#include "msgbank/msgbank.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "memory_file.h"
#include "platform/fault_env.h"
#include "record_manager.h"
#include "support/files.h"
#include "support/keyed_store.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::msgbank {
namespace {

using lorvik::testing::printable;
using lorvik::testing::read_file;
using lorvik::testing::write_file;

// Opens the output of every run compared here, refused command lines included, because the tests
// compare the whole console text and not parts of it.
const std::string kBanner =
    "LORVIK Help File Processor (MSGBANK) Version 4.01a\r\n"
    "Lorvik utilities for Linux\r\n"
    "\r\n";

// The names are given as the program prints them, in upper case and with the extension it added:
// "help.txt" on the command line appears as HELP.TXT.
std::string converting(const std::string& from, const std::string& to) {
  return "\r\n Converting " + from + " to " + to + "...\r\n";
}
// The count takes in replaced messages as well as new ones. Unlike the line for records read, this
// one has no full stop at its end.
std::string inserted(int count, const std::string& name) {
  return "\r\n" + std::to_string(count) + " record(s) were inserted into " + name + "\r\n";
}
std::string read_from(int count, const std::string& name) {
  return "\r\n" + std::to_string(count) + " record(s) were read from " + name + ".\r\n";
}
// One line of help text. Adjacent lines with the same number belong to one message, so a message
// of two lines is two calls with one number.
std::string text_line(std::int32_t number, const std::string& text) {
  return std::to_string(number) + ",\"" + text + "\"\r\n";
}

// Each test runs in a directory of its own, the way the program is started
// in the directory that holds its files.
class MsgbankTest : public ::testing::Test {
 protected:
  // The tests pass bare file names, so the directory must be entered before any file is made or
  // the program is run.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  // Leaves the directory before the fixture's members are destroyed, so it is not removed while it
  // is the current one. It also undoes a move to a subdirectory made by a test.
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Runs the program with `input` as its standard input; the console text
  // lands in output_.
  int run(const std::vector<std::string>& parameters, const std::string& input = {}) {
    // The console is new for each run, so unread input does not reach the next run and output_
    // holds the text of the last run only.
    platform::StringConsole console(input);
    const int status = run_msgbank(parameters, env_, console, rm_.machine());
    output_ = console.output();
    return status;
  }

  // Loads `text` from HELP.TXT and checks the help text file is untouched.
  int load(const std::string& text, const std::vector<std::string>& parameters,
           const std::string& input = {}) {
    write_file(dir_.file("HELP.TXT"), text);
    const int status = run(parameters, input);
    // Checked on every load, failed ones too, because a load has no business writing to its input.
    EXPECT_EQ(read_file(dir_.file("HELP.TXT")), text) << "the help text file was changed";
    return status;
  }

  // A set, because a directory is listed in no fixed order and only the presence of names matters.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  lorvik::testing::TempDir dir_;
  std::filesystem::path previous_;
  // Passes calls to the host until a test arms a failure in it.
  platform::FaultEnv env_{platform::Env::host()};
  // The engine behind the program, with a fault hook that sees each request and may answer it with
  // a status of its own.
  TestRecordManager rm_;
  std::string output_;
};

// Command lines refused before any file is touched, and files that are not
// there.
struct RefusalCase {
  std::vector<std::string> parameters;
  // The text after the banner; a refused run prints nothing else.
  std::string message;
};

TEST_F(MsgbankTest, RefusedCommandLinesAndMissingFilesLeaveTheDirectoryAsItWas) {
  const std::string usage =
      " Usage is MSGBANK <input file> [<output file>] [<+C> | <-C> | </S:Index,Length>]\r\n";
  const std::string extension =
      " Argument list error: Input file name must have extension '.HLP' or '.TXT'\r\n";
  const std::string load_switch = " Error:   Invalid Argument. Switch must be +C or -C\r\n";
  const std::string export_switch =
      " Error:   Usage is /S:<Starting index>,<Number of records>\r\n";
  // The dot in HELP.D\HELP belongs to the directory, so the name itself has no extension. +C is
  // wrong with a .HLP input, since the input's extension chooses between load and export and each
  // has its own switches. -C expects its output file to exist, so NEW.HLP fails at the open.
  const std::vector<RefusalCase> cases = {
      {{}, usage},
      {{"A.TXT", "B", "C", "D"}, usage},
      {{"HELP.DOC"}, extension},
      {{"HELP"}, extension},
      {{"HELP.D\\HELP"}, extension},
      {{"HELP.TXT", "/S:1,2"}, load_switch},
      {{"HELP.TXT", "OUT", "+"}, load_switch},
      {{"HELP.HLP", "+C"}, export_switch},
      {{"HELP.HLP", "/S:100"}, export_switch},
      {{"MISSING.TXT", "+C"}, " Error:   Couldn't open MISSING.TXT\r\n"},
      {{"missing.hlp"}, " Error Opening MISSING.HLP.  Mervane Status = 12\r\n"},
      {{"HELP.TXT", "NEW", "-C"}, " Error Opening NEW.HLP.  Mervane Status = 12\r\n"},
  };
  // Both files exist, so a command line that was acted on by mistake would have something to
  // change.
  write_file(dir_.file("HELP.TXT"), text_line(1, "a"));
  rm_.make_help_file("HELP.HLP", {help_record(1, {"a"})});
  const std::set<std::string> before = names();
  const std::vector<std::string> records_before = rm_.records_of("HELP.HLP");
  for (const RefusalCase& c : cases) {
    const std::string what = ::testing::PrintToString(c.parameters);
    EXPECT_EQ(run(c.parameters), 1) << what;
    EXPECT_EQ(output_, kBanner + c.message) << what << ": " << printable(output_);
    // Names are compared after every run, to catch a file created before the refusal. The contents
    // are compared once, after all the runs.
    EXPECT_EQ(names(), before) << what;
  }
  EXPECT_EQ(rm_.records_of("HELP.HLP"), records_before);
  EXPECT_EQ(read_file(dir_.file("HELP.TXT")), text_line(1, "a"));
}

TEST_F(MsgbankTest, AnOutputNameThatReachesTheInputFileIsRefused) {
  write_file(dir_.file("HELP.TXT"), text_line(1, "a"));
  // OUT.HLP and HELP.TXT differ as names but are one file, so the refusal has to come from
  // following the link. With +C the load would otherwise replace its own input.
  std::filesystem::create_symlink("HELP.TXT", dir_.file("OUT.HLP"));
  EXPECT_EQ(run({"HELP.TXT", "OUT", "+C"}), 1);
  EXPECT_EQ(output_, kBanner + " Error:   Couldn't create OUT.HLP\r\n") << printable(output_);
  EXPECT_EQ(read_file(dir_.file("HELP.TXT")), text_line(1, "a"));

  // Through a link to the help record file (a served one has no host file:
  // the link leads to its name).
  rm_.make_help_file("HELP.HLP", {help_record(1, {"a"})});
  const bool on_host = !lorvik::testing::keyed_files_on_server();
  const std::string stored = on_host ? read_file(dir_.file("HELP.HLP")) : "";
  // The same trap for export: BACK.TXT leads to the help record file being read.
  std::filesystem::create_symlink("HELP.HLP", dir_.file("BACK.TXT"));
  EXPECT_EQ(run({"HELP.HLP", "BACK"}), 1);
  EXPECT_EQ(output_, kBanner + " Error:   Couldn't create BACK.TXT\r\n") << printable(output_);
  if (on_host) {
    EXPECT_EQ(read_file(dir_.file("HELP.HLP")), stored);
  }
  // On a server the link points at no host file, and writing through it would create one called
  // HELP.HLP. So the file must exist exactly when keyed files live on the host.
  EXPECT_EQ(lorvik::testing::file_exists(dir_.file("HELP.HLP")), on_host);
  EXPECT_EQ(rm_.records_of("HELP.HLP"), std::vector<std::string>{help_record(1, {"a"})});
}

TEST_F(MsgbankTest, LoadingCreatesTheHelpRecordFile) {
  // Three text lines make two messages, since the two lines numbered 10 are stored as one record,
  // and the summary counts records.
  EXPECT_EQ(load(text_line(10, "Hello") + text_line(10, "World") + text_line(11, "x"),
                 {"help.txt", "+c"}),
            0);
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "HELP.HLP") + inserted(2, "HELP.HLP"))
      << printable(output_);
  EXPECT_EQ(rm_.records_of("HELP.HLP"),
            (std::vector<std::string>{help_record(10, {"Hello", "World"}), help_record(11, {"x"})}));
}

TEST_F(MsgbankTest, NamesWithDollarSignsAreShownWhole) {
  write_file(dir_.file("MY$HELP.TXT"), text_line(1, "a"));
  // In help text a dollar sign can begin an attribute code; in a file name it is an ordinary
  // character, so $H and $1 must come through unchanged in the messages and in the file's name.
  EXPECT_EQ(run({"my$help.txt", "out$1", "+C"}), 0);
  EXPECT_EQ(output_, kBanner + converting("MY$HELP.TXT", "OUT$1.HLP") + inserted(1, "OUT$1.HLP"))
      << printable(output_);
  EXPECT_EQ(rm_.records_of("OUT$1.HLP"), std::vector<std::string>{help_record(1, {"a"})});
}

TEST_F(MsgbankTest, LoadingIntoADirectoryAboveKeepsTheDirectoryPart) {
  std::filesystem::create_directory("sub");
  std::filesystem::current_path("sub");
  write_file(dir_.file("sub/HELP.TXT"), text_line(1, "a"));
  // A backslash separates directories in the argument, so the file lands one level up, while the
  // messages repeat the directory part as it was typed. No file is there yet, so no question is
  // asked.
  EXPECT_EQ(run({"HELP.TXT", "..\\OUT"}), 0);
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "..\\OUT.HLP") + inserted(1, "..\\OUT.HLP"))
      << printable(output_);
  EXPECT_TRUE(lorvik::testing::keyed_file_exists(dir_.file("OUT.HLP")));
}

// Without a switch an existing file is replaced only on Y.
struct AnswerCase {
  // The whole of standard input, which need not begin with the answer.
  std::string input;
  bool replaced;
};

TEST_F(MsgbankTest, AnExistingFileIsReplacedOnlyWhenTheOperatorSaysYes) {
  // Characters other than Y and N, in either case, are passed over: "x 7\r\nY" is a yes. Input
  // that ends without either letter, as "what" and the empty string do, counts as N.
  const std::vector<AnswerCase> cases = {
      {"Y", true},        {"y\r\n", true}, {"x 7\r\nY", true}, {"N", false},
      {"n", false},       {"", false},     {"what", false}, {"q\r\n", false},
  };
  const std::string text = text_line(1, "new") + text_line(3, "three");
  for (const AnswerCase& c : cases) {
    // Made afresh for each answer. Message 1 is in both file and text, 2 only in the file and 3
    // only in the text, so the result tells replacing from adding.
    rm_.make_help_file("HELP.HLP", {help_record(1, {"old", "lines"}), help_record(2, {"keep"})});
    EXPECT_EQ(load(text, {"HELP.TXT"}, c.input), 0) << printable(c.input);
    // The console text is the same for yes and no: two messages go in either way, and only the
    // records show which answer was taken.
    EXPECT_EQ(output_, kBanner + "HELP.HLP already exists. Replace? (Y/N) \r\n" +
                           converting("HELP.TXT", "HELP.HLP") + inserted(2, "HELP.HLP"))
        << printable(c.input) << ": " << printable(output_);
    std::vector<std::string> expected{help_record(1, {"new"}), help_record(3, {"three"})};
    // Records come back in number order, so a kept message 2 belongs between 1 and 3. Message 1
    // has the new text in both cases, without its old second line.
    if (!c.replaced) expected.insert(expected.begin() + 1, help_record(2, {"keep"}));
    EXPECT_EQ(rm_.records_of("HELP.HLP"), expected) << printable(c.input);
  }
}

TEST_F(MsgbankTest, WithoutASwitchAMissingFileIsCreatedWithoutAsking) {
  // The N is there to be ignored: had the program asked, the question would show in the output.
  EXPECT_EQ(load(text_line(1, "a"), {"HELP.TXT"}, "N"), 0);
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "HELP.HLP") + inserted(1, "HELP.HLP"))
      << printable(output_);
  EXPECT_EQ(rm_.records_of("HELP.HLP"), std::vector<std::string>{help_record(1, {"a"})});
}

TEST_F(MsgbankTest, CreateReplacesAnExistingFileWithoutAsking) {
  // Message 2 is not in the new text, so its absence afterwards shows the file was replaced and
  // not added to.
  rm_.make_help_file("HELP.HLP", {help_record(2, {"gone"})});
  EXPECT_EQ(load(text_line(1, "a"), {"HELP.TXT", "+C"}), 0);
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "HELP.HLP") + inserted(1, "HELP.HLP"));
  EXPECT_EQ(rm_.records_of("HELP.HLP"), std::vector<std::string>{help_record(1, {"a"})});
}

TEST_F(MsgbankTest, NoCreateReplacesAStoredMessageWhole) {
  // The stored message 5 has five lines and the new one two, so any old line left behind would
  // show. Message 6 must stay, and the count of 2 is one update and one insert.
  rm_.make_help_file("NEW.HLP", {help_record(5, {"1", "2", "3", "4", "5"}), help_record(6, {"six"})});
  EXPECT_EQ(load(text_line(5, "one") + text_line(5, "two") + text_line(7, "seven"),
                 {"HELP.TXT", "NEW", "-C"}),
            0);
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "NEW.HLP") + inserted(2, "NEW.HLP"));
  EXPECT_EQ(rm_.records_of("NEW.HLP"),
            (std::vector<std::string>{help_record(5, {"one", "two"}), help_record(6, {"six"}),
                                      help_record(7, {"seven"})}));
}

TEST_F(MsgbankTest, LinesOfOneNumberThatAreNotAdjacent) {
  // A message ends where the number changes, so this text holds three messages, two of them
  // numbered 10.
  const std::string text = text_line(10, "a") + text_line(11, "b") + text_line(10, "c");
  // A new file takes the second 10 as a duplicate and stops there.
  EXPECT_EQ(load(text, {"HELP.TXT", "+C"}), 1);
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "HELP.HLP") +
                         " Error:   Couldn't insert message 10.  Mervane Status = 5\r\n" +
                         inserted(2, "HELP.HLP"))
      << printable(output_);
  EXPECT_EQ(rm_.records_of("HELP.HLP"),
            (std::vector<std::string>{help_record(10, {"a"}), help_record(11, {"b"})}));
  // Into an existing file the second 10 replaces the first; updates count.
  EXPECT_EQ(load(text, {"HELP.TXT", "-C"}), 0);
  // Three messages were handled though the file ends with two records: 10 was updated twice and 11
  // once.
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "HELP.HLP") + inserted(3, "HELP.HLP"));
  EXPECT_EQ(rm_.records_of("HELP.HLP"),
            (std::vector<std::string>{help_record(10, {"c"}), help_record(11, {"b"})}));
}

TEST_F(MsgbankTest, AMalformedFirstNumberLeavesTheNewFileEmpty) {
  // No message has begun when "Hello" fails to read as a number, hence Message 0 in the error. The
  // file had already been created, so it remains, empty. The summary here is worded differently
  // from the usual one and is spelled out for that reason.
  EXPECT_EQ(load("Hello,\"a\"\r\n" + text_line(1, "b"), {"HELP.TXT", "+C"}), 1);
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "HELP.HLP") +
                         " Error:   Invalid Text File Format On Line 1 of Message 0\r\n"
                         " 0 record(s) inserted into HELP.HLP\r\n")
      << printable(output_);
  EXPECT_TRUE(rm_.records_of("HELP.HLP").empty());
}

TEST_F(MsgbankTest, ALaterMalformedNumberKeepsTheMessagesBeforeIt) {
  EXPECT_EQ(load(text_line(1, "a") + text_line(2, "b") + "; note\r\n\r\n" + text_line(3, "c"),
                 {"HELP.TXT", "+C"}),
            1);
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "HELP.HLP") +
                         " Error:   Invalid Text File Format On Line 2 of Message 2\r\n" +
                         inserted(1, "HELP.HLP"))
      << printable(output_);
  EXPECT_EQ(rm_.records_of("HELP.HLP"), std::vector<std::string>{help_record(1, {"a"})});
}

TEST_F(MsgbankTest, WarningsAreCountedInTheSummary) {
  // Each limit is exceeded by one: 73 characters against 72, and 52 lines against 51. Both
  // messages are still stored and the exit status stays 0.
  std::string text = text_line(1, std::string(73, 'x'));
  for (int i = 0; i < 52; ++i) text += text_line(2, "l");
  EXPECT_EQ(load(text, {"HELP.TXT", "+C"}), 0);
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "HELP.HLP") +
                         " Warning: Line 1 of Message 1 truncated to 72 characters.\r\n"
                         " Warning: Message 2 truncated to 51 lines of text.\r\n" +
                         inserted(2, "HELP.HLP") + "Warnings: 2\r\n")
      << printable(output_);
}

TEST_F(MsgbankTest, AnEmptyOrCommentOnlyTextStoresNothing) {
  // The second text runs over the file left by the first, which +C replaces without asking.
  for (const std::string& text : {std::string(), std::string("; only\r\n; comments\r\n")}) {
    EXPECT_EQ(load(text, {"HELP.TXT", "+C"}), 0);
    EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "HELP.HLP") + inserted(0, "HELP.HLP"));
    EXPECT_TRUE(rm_.records_of("HELP.HLP").empty());
  }
}

// Failures of the record manager while loading, each reported once.
struct LoadFault {
  const char* what;
  std::vector<std::string> parameters;
  // The request to fail; calls of other operations pass and are not counted.
  std::int16_t operation;
  int nth;  // the failing call of that operation, counted from 1
  std::int16_t status;
  // It also shows how far the run came: a failed create or open has no converting line and no
  // summary.
  std::string tail;  // the console text after the banner
  // What the file must hold after the failure.
  std::vector<std::string> records;
};

TEST_F(MsgbankTest, RecordManagerFailuresWhileLoading) {
  const std::string text = text_line(1, "a") + text_line(2, "b") + text_line(3, "c");
  const std::string run_text = converting("HELP.TXT", "HELP.HLP");
  // The file starts with message 1 as "old". A failed create must leave that record alone, but
  // once create has succeeded the old records are gone, so the open that fails after it leaves an
  // empty file. With -C message 1 exists, so the first write is an update.
  const std::vector<LoadFault> cases = {
      {"insert", {"HELP.TXT", "+C"}, recman::op::insert, 2, 18,
       run_text + " Error:   Couldn't insert message 2.  Mervane Status = 18\r\n" +
           inserted(1, "HELP.HLP"),
       {help_record(1, {"a"})}},
      {"update", {"HELP.TXT", "-C"}, recman::op::update, 1, 2,
       run_text + " Error:   Couldn't update message 1.  Mervane Status = 2\r\n" +
           inserted(0, "HELP.HLP"),
       {help_record(1, {"old"})}},
      {"close", {"HELP.TXT", "+C"}, recman::op::close, 1, 2,
       run_text + " Error Closing HELP.HLP.  Mervane Status = 2\r\n" + inserted(3, "HELP.HLP"),
       {help_record(1, {"a"}), help_record(2, {"b"}), help_record(3, {"c"})}},
      {"create", {"HELP.TXT", "+C"}, recman::op::create, 1, 25,
       " Error Creating HELP.HLP.  Mervane Status = 25\r\n", {help_record(1, {"old"})}},
      {"open after create", {"HELP.TXT", "+C"}, recman::op::open, 1, 85,
       " Error Opening HELP.HLP.  Mervane Status = 85\r\n", {}},
      {"open of an existing file", {"HELP.TXT"}, recman::op::open, 1, 46,
       " Error Opening HELP.HLP.  Mervane Status = 46\r\n", {help_record(1, {"old"})}},
  };
  for (const LoadFault& c : cases) {
    // Written before the fault is set, because making the file sends requests of its own that
    // would be counted or refused.
    rm_.make_help_file("HELP.HLP", {help_record(1, {"old"})});
    int calls = 0;
    rm_.fault = [&](const mervane::Request& request) -> std::int16_t {
      // The count goes up only for the chosen operation, since the test on the left is made first.
      if (request.operation == c.operation && ++calls == c.nth) return c.status;
      return 0;
    };
    // For the close, the request is carried out and only its answer is a failure. All three
    // records are then in the file, and it is not left open for the next case.
    rm_.carry_out_failed = c.operation == recman::op::close;
    EXPECT_EQ(load(text, c.parameters), 1) << c.what;
    // Cleared before the records are read, which needs the record manager again, and before the
    // variables the hook refers to go out of scope.
    rm_.fault = nullptr;
    rm_.carry_out_failed = false;
    EXPECT_EQ(output_, kBanner + c.tail) << c.what << ": " << printable(output_);
    EXPECT_EQ(rm_.records_of("HELP.HLP"), c.records) << c.what;
  }
}

TEST_F(MsgbankTest, TheSummaryCountsWhatAFullDiskLeftInTheFile) {
  // A record manager whose keyed files meet a full disk from the first
  // insert on: the accelerated batch of every insert is lost at the close.
  mervane::FaultKeyedFileHooks keyed_disk;
  // Built on the failing hooks, so they are declared first and outlive it. The fixture's own
  // record manager does not use them, which is why run() and load() cannot serve here.
  TestRecordManager full(keyed_disk);
  bool armed = false;
  full.fault = [&](const mervane::Request& request) -> std::int16_t {
    if (request.operation == recman::op::insert && !armed) {
      // Armed at the first insert, so that creating and opening the file still succeed. The hook
      // itself returns 0: the failure has to arise in the file layer, not in a made-up answer.
      keyed_disk.fail_step(mervane::KeyedFileStep::write, 1);
      armed = true;
    }
    return 0;
  };
  const std::string text = text_line(1, "a") + text_line(2, "b") + text_line(3, "c");
  write_file(dir_.file("HELP.TXT"), text);
  platform::StringConsole console;
  EXPECT_EQ(run_msgbank({"HELP.TXT", "+C"}, env_, console, full.machine()), 1);
  keyed_disk.clear_faults();
  full.fault = nullptr;
  // The three inserts were answered as good and the loss appears only at the close, so a running
  // count would say 3. The summary must say 0, as the file does.
  EXPECT_EQ(console.output(), kBanner + converting("HELP.TXT", "HELP.HLP") +
                                  " Error Closing HELP.HLP.  Mervane Status = 18\r\n" +
                                  inserted(0, "HELP.HLP"))
      << printable(console.output());
  // Read after the faults are cleared, so this shows what is stored and not a second failure.
  EXPECT_EQ(full.records_of("HELP.HLP"), std::vector<std::string>{});
}

// The server's form of a full disk: the connection of the open help file
// is cut (its backend ended) at the close, before the accelerated batch is
// committed.  The close says so, and the summary counts what the file holds.
TEST_F(MsgbankTest, TheSummaryCountsWhatALostServerConnectionLeftInTheFile) {
  if (!lorvik::testing::keyed_files_on_server()) GTEST_SKIP() << "the server runs' own";
  const std::string text = text_line(1, "a") + text_line(2, "b") + text_line(3, "c");
  write_file(dir_.file("HELP.TXT"), text);
  // Stays at -1 until the cut, which makes it happen once; afterwards it holds the number of
  // connections ended, and that must be exactly one.
  int ended = -1;
  rm_.fault = [&](const mervane::Request& request) -> std::int16_t {
    if (request.operation == recman::op::close && ended < 0) {
      ended = lorvik::testing::cut_server_connections(dir_.file("HELP.HLP"));
    }
    // The close still goes ahead, on a connection that is no longer there.
    return 0;
  };
  EXPECT_EQ(run({"HELP.TXT", "+C"}), 1);
  rm_.fault = nullptr;
  EXPECT_EQ(ended, 1);
  // The records are read first and the console text is checked against their number, so the test
  // does not fix how much was committed before the cut.
  const std::vector<std::string> held = rm_.records_of("HELP.HLP");
  EXPECT_EQ(output_, kBanner + converting("HELP.TXT", "HELP.HLP") +
                         " Error Closing HELP.HLP.  Mervane Status = 2\r\n" +
                         inserted(static_cast<int>(held.size()), "HELP.HLP"))
      << printable(output_);
  const std::vector<std::string> all = {help_record(1, {"a"}), help_record(2, {"b"}),
                                        help_record(3, {"c"})};
  // Keeps the iterator arithmetic below within the list. What the file holds must then be a
  // leading part of the messages, without gaps.
  ASSERT_LE(held.size(), all.size());
  EXPECT_EQ(held, std::vector<std::string>(all.begin(), all.begin() + held.size()));
}

// Serves the help text from memory and fails reading it part way.
class FailingTextEnv final : public platform::Env {
 public:
  // Takes the whole text and the point in it at which reading fails.
  FailingTextEnv(std::string text, std::size_t fail_after)
      : text_(std::move(text)), fail_after_(fail_after) {}
  // Any name gives the same text, so no HELP.TXT has to exist on the host. The other calls go to
  // the host, since the help record file is real.
  platform::Status open_read(std::string_view, std::unique_ptr<platform::ReadableFile>* file) override {
    *file = std::make_unique<MemoryFile>(text_, fail_after_);
    return platform::Status::ok();
  }
  platform::Status create(std::string_view name, std::unique_ptr<platform::WritableFile>* file) override {
    return host().create(name, file);
  }
  platform::Status resolve_existing(std::string_view name, std::string* path) override {
    return host().resolve_existing(name, path);
  }
  platform::Status resolve_for_create(std::string_view name, std::string* path) override {
    return host().resolve_for_create(name, path);
  }
  bool file_exists(std::string_view name) override { return host().file_exists(name); }
  platform::Status remove(std::string_view name) override { return host().remove(name); }
  platform::Status rename(std::string_view from, std::string_view to) override {
    return host().rename(from, to);
  }
  platform::Status find_first(std::string_view pattern, bool directories,
                              std::unique_ptr<platform::FileSearch>* search,
                              platform::FoundFile* first) override {
    return host().find_first(pattern, directories, search, first);
  }

 private:
  std::string text_;
  std::size_t fail_after_;
};

TEST_F(MsgbankTest, AReadFailureOfTheHelpTextIsReported) {
  const std::string text = text_line(1, "a") + text_line(2, "b") + text_line(2, "c");
  // Each of the three lines is 7 bytes, so the limit is 17 of 21: reading breaks off after the
  // opening quote of the last line. Message 2 has one line gathered by then and is not stored,
  // which leaves message 1 and a count of 1.
  FailingTextEnv env(text, text.size() - 4);
  platform::StringConsole console;
  EXPECT_EQ(run_msgbank({"HELP.TXT", "+C"}, env, console, rm_.machine()), 1);
  EXPECT_EQ(console.output(), kBanner + converting("HELP.TXT", "HELP.HLP") +
                                  " Error:   Couldn't read HELP.TXT\r\n" + inserted(1, "HELP.HLP"))
      << printable(console.output());
  EXPECT_EQ(rm_.records_of("HELP.HLP"), std::vector<std::string>{help_record(1, {"a"})});
}

// Export.
class ExportTest : public MsgbankTest {
 protected:
  void SetUp() override {
    // The base has to enter the test's directory first, or the file named below would be made
    // elsewhere.
    MsgbankTest::SetUp();
    // The gap between 1 and 5 is used by the range tests, and the attribute codes show whether
    // text is exported unchanged.
    rm_.make_help_file("HELP.HLP", {help_record(1, {"one", "$e1two$e0"}), help_record(5, {"five"})});
  }
};

TEST_F(ExportTest, EveryMessageInNumberOrder) {
  EXPECT_EQ(run({"help.hlp", "out"}), 0);
  // The name "out" gets the extension .TXT, and the count is of messages, not of the three lines
  // written.
  EXPECT_EQ(output_, kBanner + converting("HELP.HLP", "OUT.TXT") + read_from(2, "HELP.HLP"))
      << printable(output_);
  EXPECT_EQ(read_file(dir_.file("OUT.TXT")),
            text_line(1, "one") + text_line(1, "$e1two$e0") + text_line(5, "five"));
}

struct RangeCase {
  std::string range_switch;
  int exit_status;
  std::string tail;  // after the line naming the conversion
  std::string text;
};

TEST_F(ExportTest, ARangeOfMessages) {
  const std::string all = text_line(1, "one") + text_line(1, "$e1two$e0") + text_line(5, "five");
  // The length counts message numbers, not messages: 1,4 covers 1 to 4 and finds one message,
  // while 1,5 reaches 5 and finds both. The starting message itself must exist, so 2,10 fails
  // although 5 lies within it. A length of 0 succeeds with an empty text, and an index of -1 gives
  // the whole file.
  const std::vector<RangeCase> cases = {
      {"/S:5,1", 0, read_from(1, "HELP.HLP"), text_line(5, "five")},
      {"/S:1,4", 0, read_from(1, "HELP.HLP"), text_line(1, "one") + text_line(1, "$e1two$e0")},
      {"/S:1,5", 0, read_from(2, "HELP.HLP"), all},
      {"/S:1,0", 0, read_from(0, "HELP.HLP"), ""},
      {"/s:-1,1", 0, read_from(2, "HELP.HLP"), all},
      {"/S:1,2147483647", 0, read_from(2, "HELP.HLP"), all},
      {"/S:2,10", 1, " Error:   Couldn't retrieve starting record.\r\n", ""},
  };
  for (const RangeCase& c : cases) {
    // An earlier text would be kept as a backup and add a line to the output, and it would spoil
    // the check that a failed export leaves no file.
    std::filesystem::remove(dir_.file("HELP.TXT"));
    EXPECT_EQ(run({"HELP.HLP", c.range_switch}), c.exit_status) << c.range_switch;
    EXPECT_EQ(output_, kBanner + converting("HELP.HLP", "HELP.TXT") + c.tail)
        << c.range_switch << ": " << printable(output_);
    if (c.exit_status == 0) {
      EXPECT_EQ(read_file(dir_.file("HELP.TXT")), c.text) << c.range_switch;
    } else {
      EXPECT_FALSE(lorvik::testing::file_exists(dir_.file("HELP.TXT"))) << c.range_switch;
    }
  }
}

// An export with no output name replaces the help text the file was loaded
// from: that text, with its comments, is kept under its backup name, and the
// last line says where.  A failed export leaves it as it was.
TEST_F(ExportTest, AnExportKeepsTheTextItReplaces) {
  const std::string commented = "; my notes\r\n1,\"one\"\r\n";
  // The program calls the text HELP.TXT, yet must find this one whatever the case of its name, and
  // report it as the host spells it.
  write_file(dir_.file("help.txt"), commented);
  // Takes backup number 1, also in another case, so the next backup has to be number 2 and this
  // one must keep its contents.
  write_file(dir_.file("HELP.TXT.~1~"), "older");
  EXPECT_EQ(run({"HELP.HLP"}), 0);
  EXPECT_EQ(output_, kBanner + converting("HELP.HLP", "HELP.TXT") + read_from(2, "HELP.HLP") +
                         " help.txt written; the file it replaced is now help.txt.~2~\r\n")
      << printable(output_);
  EXPECT_EQ(read_file(dir_.file("help.txt")),
            text_line(1, "one") + text_line(1, "$e1two$e0") + text_line(5, "five"));
  EXPECT_EQ(read_file(dir_.file("help.txt.~2~")), commented);
  EXPECT_EQ(read_file(dir_.file("HELP.TXT.~1~")), "older");

  write_file(dir_.file("help.txt"), commented);
  // There is no message 2 to start from, so the export fails. The text in place must survive, and
  // no third backup may appear.
  EXPECT_EQ(run({"HELP.HLP", "/S:2,10"}), 1);
  EXPECT_EQ(read_file(dir_.file("help.txt")), commented);
  EXPECT_FALSE(lorvik::testing::file_exists(dir_.file("help.txt.~3~")));
}

TEST_F(ExportTest, ARangeNearTheLargestNumberDoesNotWrapAround) {
  rm_.make_help_file("BIG.HLP", {help_record(2147483000, {"a"}), help_record(2147483600, {"b"})});
  // The range would end near 2147484000, above the largest 32-bit number, 2147483647. An end
  // worked out in 32 bits would wrap to a negative number and lose messages that are in range.
  EXPECT_EQ(run({"BIG.HLP", "/S:2147483000,1000"}), 0);
  EXPECT_EQ(read_file(dir_.file("BIG.TXT")), text_line(2147483000, "a") + text_line(2147483600, "b"));
}

TEST_F(ExportTest, AnEmptyHelpFileGivesAReadingErrorAndNoText) {
  rm_.make_help_file("EMPTY.HLP", {});
  EXPECT_EQ(run({"EMPTY.HLP"}), 1);
  // The very first read finds nothing and is reported as an error with no count line, unlike a
  // range of length 0, which succeeds with an empty text.
  EXPECT_EQ(output_, kBanner + converting("EMPTY.HLP", "EMPTY.TXT") +
                         " Error Reading EMPTY.HLP.  Mervane Status = 9\r\n")
      << printable(output_);
  EXPECT_FALSE(lorvik::testing::file_exists(dir_.file("EMPTY.TXT")));
}

TEST_F(ExportTest, AMessageWithNoLinesExportsAsOneEmptyLine) {
  // Message 3 is a bare number and message 4 has two empty lines. In the text, message 3 looks the
  // same as a message with one empty line.
  rm_.make_help_file("ODD.HLP", {help_record(3, {}), help_record(4, {"", ""})});
  EXPECT_EQ(run({"ODD.HLP"}), 0);
  EXPECT_EQ(read_file(dir_.file("ODD.TXT")), text_line(3, "") + text_line(4, "") + text_line(4, ""));
}

TEST_F(ExportTest, ARecordTooLongToReadStopsTheExportWithAnError) {
  // The long record stands in the middle: message 1 has been read and counted before it, and
  // message 3 is not reached. The text begun with message 1 must not be left behind.
  rm_.make_help_file("LONG.HLP", {help_record(1, {"a"}), help_record(2, {std::string(4000, 'x')}),
                                  help_record(3, {"c"})});
  EXPECT_EQ(run({"LONG.HLP"}), 1);
  EXPECT_EQ(output_, kBanner + converting("LONG.HLP", "LONG.TXT") +
                         " Error Reading LONG.HLP.  Mervane Status = 22\r\n" +
                         read_from(1, "LONG.HLP"))
      << printable(output_);
  EXPECT_FALSE(lorvik::testing::file_exists(dir_.file("LONG.TXT")));
}

TEST_F(ExportTest, TheTextFileCannotBeCreated) {
  env_.fail_create("OUT.TXT");
  EXPECT_EQ(run({"HELP.HLP", "OUT"}), 1);
  // The converting line is absent because the text file is created before it is printed.
  EXPECT_EQ(output_, kBanner + " Error:   Couldn't create OUT.TXT\r\n") << printable(output_);
  EXPECT_FALSE(lorvik::testing::file_exists(dir_.file("OUT.TXT")));
}

TEST_F(ExportTest, AFailedWriteOfTheTextIsReported) {
  env_.fail_writes_after(10);
  EXPECT_EQ(run({"HELP.HLP"}), 1);
  // The count stays at 2 although the text failed: it tells what was read from the help file, not
  // what was written.
  EXPECT_EQ(output_, kBanner + converting("HELP.HLP", "HELP.TXT") +
                         " Error:   Couldn't write HELP.TXT\r\n" + read_from(2, "HELP.HLP"))
      << printable(output_);
  EXPECT_FALSE(lorvik::testing::file_exists(dir_.file("HELP.TXT")));
}

TEST_F(ExportTest, AFailedCloseOfTheHelpFileIsReported) {
  rm_.fault = [](const mervane::Request& request) -> std::int16_t {
    return request.operation == recman::op::close ? 2 : 0;
  };
  // The close is carried out although it is answered with an error, so the file is not left open
  // behind the test.
  rm_.carry_out_failed = true;
  EXPECT_EQ(run({"HELP.HLP"}), 1);
  rm_.fault = nullptr;
  rm_.carry_out_failed = false;
  EXPECT_EQ(output_, kBanner + converting("HELP.HLP", "HELP.TXT") +
                         " Error Closing HELP.HLP.  Mervane Status = 2\r\n" +
                         read_from(2, "HELP.HLP"))
      << printable(output_);
  // Both messages were read, but a text whose help file did not close properly is not kept.
  EXPECT_FALSE(lorvik::testing::file_exists(dir_.file("HELP.TXT")));
}

// Interrupted while it writes the text, an export removes it and ends by the
// signal; the help record file is as it was.
TEST_F(MsgbankTest, AnInterruptedExportLeavesNoText) {
  std::vector<std::string> records;
  // Each line of text is at least 21 bytes, which makes more than 42,000 in all, so the export is
  // still well short of its end when the signal comes.
  for (int i = 1; i <= 2000; ++i) records.push_back(help_record(i, {"line of message"}));
  rm_.make_help_file("HELP.HLP", records);
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    // The signal ends the process it reaches, so each run has a child of its own. What is armed
    // there stays there, and the parent's env_ needs no reset for the whole export below.
    const int ended = lorvik::testing::in_child_process([&] {
      env_.signal_after_writes(signo, 4096);
      return run({"HELP.HLP", "OUT"});
    });
    // A process ended by a signal is reported as 128 plus its number, so SIGINT, number 2, gives
    // 130.
    EXPECT_EQ(ended, 128 + signo);
    EXPECT_FALSE(lorvik::testing::file_exists(dir_.file("OUT.TXT"))) << signo;
  }
  EXPECT_EQ(rm_.records_of("HELP.HLP"), records);
  // Not interrupted, the same export is whole.
  ASSERT_EQ(run({"HELP.HLP", "OUT"}), 0) << printable(output_);
  EXPECT_EQ(output_, kBanner + converting("HELP.HLP", "OUT.TXT") + read_from(2000, "HELP.HLP"));
}

// Export, then load the text again: every message stays as it was.
TEST_F(MsgbankTest, ExportedTextLoadsBackToTheSameRecords) {
  const std::string sample = read_file(std::string(LORVIK_SOURCE_DIR) + "/examples/msgbank/LORVIK.TXT");
  write_file(dir_.file("LORVIK.TXT"), sample);
  ASSERT_EQ(run({"LORVIK.TXT", "+C"}), 0) << printable(output_);
  const std::vector<std::string> loaded = rm_.records_of("LORVIK.HLP");
  // Guards against a sample that loads as little or nothing, with which the comparisons below
  // would pass without proving much.
  ASSERT_GT(loaded.size(), 30u);

  // Exports under another name, so that LORVIK.TXT is not replaced and can be compared with the
  // sample at the end.
  ASSERT_EQ(run({"LORVIK.HLP", "COPY"}), 0) << printable(output_);
  EXPECT_EQ(output_, kBanner + converting("LORVIK.HLP", "COPY.TXT") +
                         read_from(static_cast<int>(loaded.size()), "LORVIK.HLP"));
  const std::string exported = read_file(dir_.file("COPY.TXT"));
  // With -C each message is updated in place, and updates count, so the summary shows the same
  // number as the first load.
  ASSERT_EQ(run({"COPY.TXT", "LORVIK", "-C"}), 0) << printable(output_);
  EXPECT_EQ(output_, kBanner + converting("COPY.TXT", "LORVIK.HLP") +
                         inserted(static_cast<int>(loaded.size()), "LORVIK.HLP"));
  EXPECT_EQ(rm_.records_of("LORVIK.HLP"), loaded);

  // A fresh file from the export holds the same, and exports the same text.
  ASSERT_EQ(run({"COPY.TXT", "FRESH", "+C"}), 0);
  EXPECT_EQ(rm_.records_of("FRESH.HLP"), loaded);
  ASSERT_EQ(run({"FRESH.HLP"}), 0);
  // The second export is compared with the first and not with the sample, because comment lines
  // are not stored and so cannot come back.
  EXPECT_EQ(read_file(dir_.file("FRESH.TXT")), exported);
  EXPECT_EQ(read_file(dir_.file("LORVIK.TXT")), sample);
}

}  // namespace
}  // namespace lorvik::msgbank
