// The dictionary phase: names mended by the table, by the global character
// and by the operator, the rename map, the warnings.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "dictionary/dictionary.h"
#include "dictionary/table_writer.h"
#include "failing_machine.h"
#include "mervane/resident.h"
#include "old_dictionary_fixture.h"
#include "recman/recman.h"
#include "platform/console.h"
#include "platform/terminal.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "upgrade/upgrade.h"

namespace lorvik::upgrade::testing {
namespace {

using dictionary::Type;
using lorvik::testing::TempDir;
namespace op = recman::op;

// A std::string copy of kBanner, so that the expected screens below can be joined on with +.
const std::string kBannerText(kBanner);
// One answer for each of the eight characters table_questions asks about, so every character the
// table covers becomes an underscore. A run needs all eight lines first; whatever a test adds
// after them answers the later prompts.
const std::string kUnderscores = "_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n";

// The terminal does not echo what is typed, so each question is followed at once by its line end.
// The order of the characters is the order in which the run asks.
std::string table_questions() {
  std::string text;
  for (char c : std::string(":.,()@^?")) text += std::string("Replace '") + c + "' with \r\n";
  return text + "\r\n";
}

// Builds the expected bytes of one record of the rename map: a two-byte kind, then the old and the
// new name as make_name lays them out. The tests use kind 0 for a file and 1 for a field. Only the
// low byte of the kind is set, which holds values up to 255.
std::string entry(std::uint16_t kind, std::string_view old_name, std::string_view new_name) {
  std::string e(2, '\0');
  e[0] = static_cast<char>(kind);
  const dictionary::Name o = dictionary::make_name(old_name);
  const dictionary::Name n = dictionary::make_name(new_name);
  return e + std::string(o.begin(), o.end()) + std::string(n.begin(), n.end());
}

// The records inserted into the rename map during a run.
std::vector<std::string> map_inserts(const FailingMachine& machine) {
  // Requests are kept in the order they were made, and a refused insert counts as well, because
  // the machine records what was asked and not what succeeded.
  // ARenameNotStoredIsReportedAndFailsTheRun relies on this.
  std::vector<std::string> out;
  for (const SeenRequest& r : machine.seen()) {
    if (r.operation == op::insert && r.path == "ddfchng.mrv") {
      out.emplace_back(r.data.begin(), r.data.end());
    }
  }
  return out;
}

// Reads the names back from a converted table. The offset `at` is where the 20-byte name starts in
// a record: the tests pass 2 for FILE.DDF and 4 for FIELD.DDF. A record shorter than `at` would
// make substr throw.
std::vector<std::string> stored_names(const TempDir& dir, const char* table, std::size_t at) {
  std::vector<std::string> names;
  for (const std::string& r : records_of(dir.file(table), dictionary::default_owner_name())) {
    names.emplace_back(dictionary::trim_trailing_blanks(std::string_view(r).substr(at, 20)));
  }
  return names;
}

// Each file here sets off a different path of the phase, and mended_every_name_screen spells out
// the result, so the two must change together. A failed ASSERT only leaves this function; the
// calling test goes on.
void build_installation(const TempDir& dir) {
  namespace fl = dictionary::index_flags;
  dictionary::OldFormBuilder b(dir.path(), false);
  // Valid names throughout, but the index on the integer field Number brings the data type
  // warning.
  b.dictionary()
      .file("CUSTOMERS", "CUST.DAT")
      .field("Number", Type::integer, 2)
      .field("Name", Type::string, 30)
      .index({"Number"})
      .index({"Name"}, fl::duplicates);
  // The colon is mended by the table. With both brackets replaced by underscores, AMT(1) becomes
  // AMT_1_, which the second field already has, so the operator must be asked.
  b.dictionary()
      .file("SALES:1990", "SALES.DAT")
      .field("AMT(1)", Type::money, 8)
      .field("AMT_1_", Type::money, 8);
  // No entry of the table can cure a leading digit, so without a global character this name also
  // ends in a prompt.
  b.dictionary().file("1990SALES", "OLD.DAT").field("Region", Type::string, 10);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
}

// The screen of a run on the installation above that mends every name, up
// to the last name the operator typed: the table, SALES1990 and AMOUNT.
std::string mended_every_name_screen() {
  // Starts with a blank because it follows the quoted name directly. The typed answer does not
  // appear, so the line end comes straight after the colon.
  const std::string prompt = " not valid:\r\nEnter new name (ESC to leave unchanged) : \r\n";
  const std::string changed = "                       Name changed to - ";
  // The names come in key order and not in the order they were declared: the digit of 1990SALES
  // sorts before CUSTOMERS, and SALES:1990 follows. The field of SALES:1990 is already reported
  // under the mended file name SALES_1990.
  return kBannerText +
                "No attribute/default conversion necessary.\r\n\r\n"
                "Converting dictionary files . . .\r\n"
                ">> Dictionary has been converted to new format.\r\n\r\n" +
                table_questions() +
                "Converting dictionary names. . .\r\n"
                "Creating Temporary Storage File. . .\r\n"
                "*** WARNING *** Invalid ZEM file name  - \"1990SALES\"\r\n"
                "File \"1990SALES\": a name may not begin with a digit\r\n"
                "\"1990SALES\"" + prompt + changed + "\"SALES1990\"\r\n"
                "*** WARNING *** Possible data type conflict in index definition\r\n"
                "                      File      = \"CUSTOMERS\"\r\n"
                "                      Field     = \"Number\"\r\n"
                "                      Data Type = INTEGER\r\n"
                "               Index#, Segment# = 0, 0\r\n"
                "*** WARNING *** Invalid ZEM file name  - \"SALES:1990\"\r\n" +
                changed + "\"SALES_1990\"\r\n"
                "*** WARNING *** Invalid ZEM field name - File  = \"SALES_1990\"\r\n"
                "                                         Field = \"AMT(1)\"\r\n"
                "Field \"AMT_1_\" of file \"SALES_1990\": another field of that file has that "
                "name\r\n"
                "\"AMT_1_\"" + prompt + changed + "\"AMOUNT\"\r\n";
}

TEST(NamePhase, TableGlobalCharacterAndOperatorMendEveryName) {
  TempDir dir;
  build_installation(dir);
  // The last two arguments are the number of the request to refuse, counted from 1, and the status
  // to answer it with. Request 0 never comes, so this machine only records.
  FailingMachine machine(mervane::resident_machine(), 0, 0);
  // After the eight table answers come the two names in the order of their prompts, then the
  // answer to the question about LORVIK files.
  const RunResult r = run_with_input({"/D:" + dir.path()},
                                     kUnderscores + "SALES1990\r\nAMOUNT\r\nn\r\n", &machine);
  EXPECT_EQ(r.status, 0);
  // The four warnings are 1990SALES, the index on Number, SALES:1990 and AMT(1). Only SALES:1990
  // counts as changed by the table, since AMT(1) ended with a typed name.
  EXPECT_EQ(r.screen,
            mended_every_name_screen() +
                "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n" +
                summary_text({.table = 1, .typed = 2, .warnings = 4}) +
                "\r\nClosing Dictionary Files . . .\r\n")
      << lorvik::testing::printable(r.screen);
  // Only the names the operator typed are in the map.
  EXPECT_EQ(map_inserts(machine), (std::vector<std::string>{entry(0, "1990SALES", "SALES1990"),
                                                             entry(1, "AMT(1)", "AMOUNT")}));
  const auto files = stored_names(dir, "FILE.DDF", 2);
  // Two different files: SALES1990 was typed for 1990SALES, while SALES_1990 is what the table
  // made of SALES:1990.
  EXPECT_NE(std::find(files.begin(), files.end(), "SALES1990"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), "SALES_1990"), files.end());
  const auto fields = stored_names(dir, "FIELD.DDF", 4);
  EXPECT_NE(std::find(fields.begin(), fields.end(), "AMOUNT"), fields.end());
  EXPECT_TRUE(r.working_files.empty());  // the map is deleted at the close
}

TEST(NamePhase, ARenameNotStoredIsReportedAndFailsTheRun) {
  // The second typed name's insert into the rename map is refused.
  int insert_at = 0;
  {
    // A first run without failures, on an identical installation, finds the number of the request
    // to refuse. This works only while two runs with the same input make the same sequence of
    // requests.
    TempDir probe_dir;
    build_installation(probe_dir);
    FailingMachine probe(mervane::resident_machine(), 0, 0);
    run_with_input({"/D:" + probe_dir.path()}, kUnderscores + "SALES1990\r\nAMOUNT\r\nn\r\n",
                   &probe);
    int seen_inserts = 0;
    for (std::size_t i = 0; i < probe.seen().size(); ++i) {
      const SeenRequest& q = probe.seen()[i];
      // The && chain stops early for any other request, so seen_inserts grows only at an insert
      // into the map.
      if (q.operation == op::insert && q.path == "ddfchng.mrv" && ++seen_inserts == 2) {
        // The index counts from 0 and the machine from 1, hence the added one.
        insert_at = static_cast<int>(i) + 1;
        break;
      }
    }
  }
  // Zero would mean that the second insert was never found, and the run below would then fail
  // nowhere.
  ASSERT_GT(insert_at, 0);
  TempDir dir;
  build_installation(dir);
  // The same input on a new installation, with that one request answered by status 18. The number
  // must turn up again in the error message.
  FailingMachine machine(mervane::resident_machine(), insert_at, 18);
  const RunResult r = run_with_input({"/D:" + dir.path()},
                                     kUnderscores + "SALES1990\r\nAMOUNT\r\nn\r\n", &machine);
  EXPECT_EQ(r.status, 1);
  // The error comes after the line that reports the change, and the run still goes on to its end.
  // The counts equal those of a good run; only the message and exit status 1 tell the difference.
  EXPECT_EQ(r.screen,
            mended_every_name_screen() +
                "Error writing temporary storage file, status = 18\r\n"
                "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n" +
                summary_text({.table = 1, .typed = 2, .warnings = 4}) +
                "\r\nClosing Dictionary Files . . .\r\n")
      << lorvik::testing::printable(r.screen);
  // Both records were asked for, though the second was refused.
  EXPECT_EQ(map_inserts(machine), (std::vector<std::string>{entry(0, "1990SALES", "SALES1990"),
                                                             entry(1, "AMT(1)", "AMOUNT")}));
}

TEST(NamePhase, ControlBytesOfAStoredNameReachNoStreamRaw) {
  TempDir dir;
  dictionary::OldFormBuilder b(dir.path(), false);
  // The literal is split after \x9b because a hex escape takes in every hex digit that follows, so
  // the 1 would become part of it. In \x1b[2J the bracket ends the escape by itself.
  b.dictionary().file("S:\x1b[2J", "S.DAT").field("R(\x9b" "1m", Type::string, 10);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  // The table mends both names, so no name is typed and the n answers the last question.
  const RunResult r = run_with_input({"/D:" + dir.path()}, kUnderscores + "n\r\n");
  EXPECT_EQ(r.status, 0);
  const std::string changed = "                       Name changed to - ";
  // Each control byte is shown as a full stop. That is a matter of display only: the table also
  // replaces full stops, yet S_.[2J keeps its one, because the stored byte is still the escape
  // character.
  EXPECT_EQ(r.screen,
            kBannerText +
                "No attribute/default conversion necessary.\r\n\r\n"
                "Converting dictionary files . . .\r\n"
                ">> Dictionary has been converted to new format.\r\n\r\n" +
                table_questions() +
                "Converting dictionary names. . .\r\n"
                "Creating Temporary Storage File. . .\r\n"
                "*** WARNING *** Invalid ZEM file name  - \"S:.[2J\"\r\n" +
                changed + "\"S_.[2J\"\r\n"
                "*** WARNING *** Invalid ZEM field name - File  = \"S_.[2J\"\r\n"
                "                                         Field = \"R(.1m\"\r\n" +
                changed + "\"R_.1m\"\r\n"
                "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n" +
                summary_text({.table = 2, .warnings = 2}) +
                "\r\nClosing Dictionary Files . . .\r\n")
      << lorvik::testing::printable(r.screen);
  // The names themselves are stored as they were mended, bytes and all.
  const auto files = stored_names(dir, "FILE.DDF", 2);
  EXPECT_NE(std::find(files.begin(), files.end(), "S_\x1b[2J"), files.end());
}

TEST(NamePhase, GlobalCharacterMendsALeadingDigitWithoutAPrompt) {
  TempDir dir;
  dictionary::OldFormBuilder b(dir.path(), false);
  b.dictionary().file("1990SALES", "OLD.DAT").field("Region", Type::string, 10);
  // Exactly 20 characters, so the name has no room for one more and must lose its last.
  b.dictionary().file("12345678901234567890", "X.DAT").field("Area", Type::string, 10);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  FailingMachine machine(mervane::resident_machine(), 0, 0);
  // With /G:X a leading digit is mended by putting X in front. No names are typed here; an
  // unexpected prompt would take the n as its answer.
  const RunResult r = run_with_input({"/D:" + dir.path(), "/G:X"}, kUnderscores + "n\r\n", &machine);
  EXPECT_EQ(r.status, 0);
  // These words occur only in the prompt for a new name, so their absence shows that nobody was
  // asked.
  EXPECT_EQ(r.screen.find("not valid"), std::string::npos) << lorvik::testing::printable(r.screen);
  EXPECT_NE(r.screen.find("Name changed to - \"X1990SALES\"\r\n"), std::string::npos);
  // The X pushes the twenty characters along by one and the final 0 falls off.
  EXPECT_NE(r.screen.find("Name changed to - \"X1234567890123456789\"\r\n"), std::string::npos);
  // Names mended without the operator stay out of the map, as those mended by the table do.
  EXPECT_TRUE(map_inserts(machine).empty());
}

TEST(NamePhase, EscLeavesTheNameAsStoredAndTheWalkGoesOn) {
  // The first file along the name key, and a field that is the first of its
  // file: ESC is asked for once each.
  TempDir dir;
  dictionary::OldFormBuilder b(dir.path(), false);
  // The file and its field both begin with a digit, which gives one prompt each.
  b.dictionary().file("1990SALES", "OLD.DAT").field("1Region", Type::string, 10);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  FailingMachine machine(mervane::resident_machine(), 0, 0);
  // ESC is taken as a single key, without a line end. The two bytes answer the two prompts, and
  // the n must still be there for the last question; a prompt asked twice would use it up.
  const RunResult r =
      run_with_input({"/D:" + dir.path()}, kUnderscores + "\x1b\x1bn\r\n", &machine);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.screen.find("Name changed"), std::string::npos);
  // One unbroken piece of screen from the first prompt to the summary, so a repeated prompt or an
  // extra warning anywhere in it fails the test. Both names count as left invalid.
  EXPECT_NE(r.screen.find("File \"1990SALES\": a name may not begin with a digit\r\n"
                          "\"1990SALES\" not valid:\r\n"
                          "Enter new name (ESC to leave unchanged) : \r\n"
                          "*** WARNING *** Invalid ZEM field name - File  = \"1990SALES\"\r\n"
                          "                                         Field = \"1Region\"\r\n"
                          "Field \"1Region\" of file \"1990SALES\": a name may not begin with a "
                          "digit\r\n"
                          "\"1Region\" not valid:\r\nEnter new name (ESC to leave unchanged) : \r\n"
                          "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n" +
                          summary_text({.invalid = 2, .warnings = 2})),
            std::string::npos)
      << lorvik::testing::printable(r.screen);
  const auto files = stored_names(dir, "FILE.DDF", 2);
  EXPECT_NE(std::find(files.begin(), files.end(), "1990SALES"), files.end());
  // The names kept go into the map as they stand, so that the later phases
  // do not mend them by the table.
  EXPECT_EQ(map_inserts(machine), (std::vector<std::string>{entry(0, "1990SALES", "1990SALES"),
                                                             entry(1, "1Region", "1Region")}));
}

// With the warnings in the log file, the screen still says whose name is
// asked for and why.
TEST(NamePhase, APromptSaysWhoseNameAndWhyAlsoWithALogFile) {
  TempDir dir;
  TempDir logs;
  build_installation(dir);
  const RunResult r = run_with_input({"/D:" + dir.path(), "/L:" + logs.file("run.log")},
                                     kUnderscores + "SALES1990\r\nAMOUNT\r\nn\r\n");
  EXPECT_EQ(r.status, 0);
  const std::string prompt = " not valid:\r\nEnter new name (ESC to leave unchanged) : \r\n";
  // The searched text has no gaps from the start of the walk to the last question. A warning or a
  // "Name changed" line on the screen would break the match.
  EXPECT_NE(r.screen.find("Creating Temporary Storage File. . .\r\n"
                          "File \"1990SALES\": a name may not begin with a digit\r\n"
                          "\"1990SALES\"" + prompt +
                          "Field \"AMT_1_\" of file \"SALES_1990\": another field of that file "
                          "has that name\r\n"
                          "\"AMT_1_\"" + prompt + "\r\nAre you"),
            std::string::npos)
      << lorvik::testing::printable(r.screen);
  // The reverse holds for the log: the prompt itself is not written there.
  EXPECT_EQ(lorvik::testing::read_file(logs.file("run.log")).find("not valid"), std::string::npos);
}

TEST(NamePhase, OwnTablesAndDefaultsAreNeverRenamed) {
  TempDir dir;
  dictionary::OldFormBuilder b(dir.path(), false);
  // The name, the field and the index on an integer would each bring a warning in an ordinary
  // file. This one is marked by the relative_location flag.
  b.dictionary().file("Q$Odd:1", "odd.ddf", dictionary::file_flags::relative_location)
      .field("Odd(1)", Type::integer, 2)
      .index({"Odd(1)"});
  // Declared without the flag, so it has to be recognised in some other way than the file above.
  b.dictionary().file("Q$Defaults", "defaults.ddf").field("Bad(name)", Type::integer, 2);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  // The DEFAULTS file itself, empty: the attribute setup opens it.
  recman::Caller caller(recman::kUpgradePolicy, mervane::resident_machine());
  dictionary::TableProtection protection;
  // The same owner name that stored_names uses to open the tables of the dictionary.
  protection.owner = dictionary::default_owner_name();
  ASSERT_TRUE(dictionary::write_table(caller, dir.file("DEFAULTS.DDF"),
                                      dictionary::OldFormBuilder::defaults_specification(),
                                      protection, {})
                  .ok());
  const RunResult r = run_with_input({"/D:" + dir.path()}, kUnderscores + "n\r\n");
  EXPECT_EQ(r.status, 0);
  // Covers the names and the index alike, since both kinds of message contain this word.
  EXPECT_EQ(r.screen.find("WARNING"), std::string::npos) << lorvik::testing::printable(r.screen);
}

TEST(NamePhase, DataTypeWarningNamesIndexAndSegment) {
  TempDir dir;
  namespace fl = dictionary::index_flags;
  dictionary::OldFormBuilder b(dir.path(), false);
  // Indexes and segments are counted from 0 in the order declared: Code is index 0, Note index 1,
  // and Qty with Code index 2. Qty is therefore index 2, segment 0. The string segments bring no
  // warning.
  b.dictionary()
      .file("ORDERS", "ORD.DAT")
      .field("Code", Type::string, 4)
      .field("Qty", Type::integer, 2)
      .field("Note", Type::string, 10)
      .index({"Code"})
      .index({"Note"}, fl::duplicates)
      .index({"Qty", "Code"}, fl::duplicates);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const RunResult r = run_with_input({"/D:" + dir.path()}, kUnderscores + "n\r\n");
  // The last question follows directly, so the integer segment gives exactly one warning.
  EXPECT_NE(r.screen.find("Creating Temporary Storage File. . .\r\n"
                          "*** WARNING *** Possible data type conflict in index definition\r\n"
                          "                      File      = \"ORDERS\"\r\n"
                          "                      Field     = \"Qty\"\r\n"
                          "                      Data Type = INTEGER\r\n"
                          "               Index#, Segment# = 2, 0\r\n"
                          "\r\nAre you"),
            std::string::npos)
      << lorvik::testing::printable(r.screen);
}

TEST(NamePhase, ConfirmNewNameWalksBackAndReturnsThroughItsOwnReads) {
  TempDir dir;
  dictionary::OldFormBuilder b(dir.path(), false);
  b.dictionary().file("CUSTOMERS", "CUST.DAT").field("Name", Type::string, 30);
  b.dictionary().file("SALES:1990", "SALES.DAT").field("Total", Type::string, 8);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  FailingMachine machine(mervane::resident_machine(), 0, 0);
  const RunResult r = run_with_input({"/D:" + dir.path()}, kUnderscores + "n\r\n", &machine);
  EXPECT_EQ(r.status, 0);
  // The FILE.DDF requests from the start of the walk.
  std::vector<std::pair<std::int16_t, int>> file_calls;
  // The earlier conversion also works on FILE.DDF. Opening the rename map marks the start of the
  // walk, and requests before it are not collected.
  bool walking = false;
  for (const SeenRequest& s : machine.seen()) {
    if (s.operation == op::open && s.path == "ddfchng.mrv") walking = true;
    // The machine records paths in lower case, unlike the names the tests pass in. The close is
    // left out because it is not part of the walk.
    if (walking && s.path.ends_with("file.ddf") && s.operation != op::close) {
      file_calls.emplace_back(s.operation, s.key_number);
    }
  }
  // Q$Field, Q$File, Q$Index and CUSTOMERS come first by name, then SALES:1990:
  // get previous, get position, get next, update, get direct, and the walk
  // goes on from the record before with get next.
  const std::vector<std::pair<std::int16_t, int>> expected = {
      {op::get_first, 1}, {op::get_next, 1},     {op::get_next, 1},   {op::get_next, 1},
      {op::get_next, 1},  {op::get_previous, 1}, {op::get_position, 1}, {op::get_next, 1},
      {op::update, 1},    {op::get_direct, 1},   {op::get_next, 1},   {op::get_next, 1}};
  EXPECT_EQ(file_calls, expected);
}

// The rename map never survives a run, not even one a signal ends: the map
// and the log and index beside it are removed.
TEST(NamePhase, ASignalRemovesTheRenameMap) {
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    build_installation(dir);
    // Made by the parent and not by run_with_input, so that it outlives the child and can be
    // looked at after the signal.
    TempDir working;
    // The signal ends the whole process and chdir changes the directory of the whole process, so
    // both are kept out of the test runner.
    const int ended = lorvik::testing::in_child_process([&] {
      // 120 cannot be mistaken for an expected result: those are 129, 130 and 143.
      if (::chdir(working.path().c_str()) != 0) return 120;
      platform::StringConsole console;
      platform::ScriptedTerminal terminal =
          platform::ScriptedTerminal::stream(kUnderscores + "SALES1990\r\nAMOUNT\r\nn\r\n");
      // The signal comes once the first record has gone into the map.
      FailingMachine machine(mervane::resident_machine(), 0, 0);
      // Called after each request. Waiting for the insert makes sure that the map exists and holds
      // a record when the signal arrives, so there is something to remove.
      machine.after_request([signo](const std::vector<SeenRequest>& seen) {
        const SeenRequest& last = seen.back();
        if (last.operation == op::insert && last.path == "ddfchng.mrv") ::raise(signo);
      });
      return run_upgrade({"/D:" + dir.path()}, platform::Env::host(), console, machine, terminal);
    });
    // The shell convention for an end by signal: SIGINT is 2 and gives 130.
    EXPECT_EQ(ended, 128 + signo);
    EXPECT_TRUE(std::filesystem::is_empty(working.path())) << signo;
  }
}

}  // namespace
}  // namespace lorvik::upgrade::testing
