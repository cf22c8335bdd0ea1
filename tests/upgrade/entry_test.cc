// The run as a whole: start-up checks, switches, the opening of the
// dictionary, the Y/N question, the directory prompts and the closing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "failing_machine.h"
#include "interrupted_keyboard.h"
#include "mervane/resident.h"
#include "old_dictionary_fixture.h"
#include "platform/console.h"
#include "platform/terminal.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "upgrade/upgrade.h"

namespace lorvik::upgrade::testing {
namespace {

using lorvik::testing::TempDir;

// Held as a std::string so that the expectations below can join literals to it with +.
const std::string kBannerText(kBanner);
// It begins with the line end that finishes the message before it, so a message such as "MERVANE
// not loaded" is written without one. Where a message already ends its own line, a blank line
// appears before the closing.
const std::string kClosing = "\r\nClosing Dictionary Files . . .\r\n";
// Eight replacement characters, each ended with Enter.
const std::string kTable = "_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n";
// What a run on a converted dictionary without Q$Defaults shows first.
const std::string kAlreadyConverted = kBannerText +
                                      "No attribute/default conversion necessary.\r\n\r\n"
                                      "Converting dictionary files . . .\r\n"
                                      ">> Dictionary has already been converted\r\n\r\n";

// The order of the characters is the order in which the program asks, and their number, eight,
// must match the answers in kTable. The typed answer is not part of the expected text, so each
// question ends its line right after "with ", and one empty line closes the table.
std::string table_questions() {
  std::string text;
  // The std::string on the left matters: adding a char to a bare literal would move the pointer
  // instead of joining text.
  for (char c : std::string(":.,()@^?")) text += std::string("Replace '") + c + "' with \r\n";
  return text + "\r\n";
}

// A converted dictionary with valid names only.
void build_converted(const TempDir& dir) {
  // The dictionary is built in the old form and then converted by a run of the program itself, so
  // the tests start from what the program really writes. That first run gets Esc at the
  // replacement table, which ends it with status 0 after the file conversion. An ASSERT that fails
  // here leaves only this helper, and the calling test goes on.
  dictionary::OldFormBuilder b(dir.path(), false);
  b.dictionary().file("CUSTOMERS", "CUST.DAT").field("Name", dictionary::Type::string, 30);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  ASSERT_EQ(run_with_input({"/D:" + dir.path()}, "\x1b").status, 0);
}

TEST(Entry, RecordManagerNotLoaded) {
  // Nothing is installed on this machine, so the run ends at its start-up check without asking for
  // a key.
  platform::HostDosMachine bare;
  const RunResult r = run_with_input({}, "", &bare);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.screen, kBannerText + "MERVANE not loaded" + kClosing);
}

TEST(Entry, RecordManagerOlderThanFour) {
  platform::HostDosMachine machine;
  // A resident that gives every request a default reply. Only operation 26 is treated apart: the 3
  // put in the first byte of its data buffer is what makes the run refuse the release as older
  // than 4.
  mervane::install_resident(machine, [](const mervane::Request& request) {
    mervane::Reply reply;
    // The reply goes straight into the caller's buffer, so an empty one must be left alone.
    if (request.operation == 26 && !request.data.empty()) request.data[0] = 3;
    return reply;
  });
  const RunResult r = run_with_input({}, "", &machine);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.screen, kBannerText + "MERVANE 4.00 or later must be loaded" + kClosing);
}

TEST(Entry, SwitchFaultsEndTheRunWithTheirMessage) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // "D:x" fails for want of a leading slash, "/G:7" because a digit is refused as the replacement
  // character, and the last two because the file or its directory is not there. The expected
  // screen goes from the banner straight to the message, so no fault may get as far as the
  // dictionary.
  for (const Case& c :
       {Case{{"/X"}, "Invalid switch parameter"}, Case{{"D:x"}, "Invalid switch parameter"},
        Case{{"/G:7"}, "Invalid global replacement character"},
        Case{{"/I:" + dir.file("none.rsp")}, "Unable to open response file"},
        Case{{"/L:" + dir.file("no/such/dir/x.log")}, "Unable to create log file"}}) {
    const RunResult r = run_with_input(c.args, "");
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.screen, kBannerText + c.message + kClosing);
  }
}

TEST(Entry, TheLogFileNeverReplacesTheResponseFileOrADictionaryFile) {
  TempDir dir;
  build_converted(dir);
  lorvik::testing::write_file(dir.file("answers.rsp"), "\x1b");
  const std::string field_before = lorvik::testing::read_file(dir.file("FIELD.DDF"));
  // The same file is named in three ways: exactly, in another case, and with backslashes and lower
  // case for FIELD.DDF. A plain comparison of the strings would catch only the first, so the
  // program has to compare what the names lead to under its own rules.
  for (const std::string& log : {dir.file("answers.rsp"), dir.file("ANSWERS.RSP"),
                                 dir.path() + "\\\\field.ddf"}) {
    const RunResult r =
        run_with_input({"/D:" + dir.path(), "/I:" + dir.file("answers.rsp"), "/L:" + log}, "");
    EXPECT_EQ(r.status, 1) << log;
    EXPECT_EQ(r.screen, kBannerText + "Unable to create log file" + kClosing) << log;
  }
  // Opening a log for writing would empty the file at once, so unchanged contents after all three
  // runs show that the refusal comes before anything is created.
  EXPECT_EQ(lorvik::testing::read_file(dir.file("answers.rsp")), "\x1b");
  EXPECT_EQ(lorvik::testing::read_file(dir.file("FIELD.DDF")), field_before);
}

// A log of that name (in any case) is kept under the first free backup name,
// and the new one says which run wrote it, without the owner name.
TEST(Entry, TheLogKeepsTheOneItReplacesAndBeginsWithAHeader) {
  TempDir dir;
  // The logs get a directory of their own, so that its whole contents can be compared below
  // without the dictionary files.
  TempDir logs;
  build_converted(dir);
  // The first backup name is already taken, so this log has to move on to "~2~". The backup keeps
  // the upper case of the file it was, although the switch names it in lower case.
  lorvik::testing::write_file(logs.file("RUN.LOG"), "the first run\r\n");
  lorvik::testing::write_file(logs.file("RUN.LOG.~1~"), "an older one\r\n");
  const std::vector<std::string> switches = {"/D:" + dir.path(), "/P:Tz9.w#Pk",
                                             "-l:" + logs.file("run.log")};
  const RunResult r = run_with_input(switches, "\x1b");
  EXPECT_EQ(r.status, 0);
  // Only the beginning of the screen is compared. The line about attribute conversion is expected
  // in the log but not here between the notice and the file conversion.
  EXPECT_EQ(r.screen.find(kBannerText + "The earlier log is kept as \"" +
                          logs.file("RUN.LOG.~2~") + "\"\r\nConverting dictionary files . . .\r\n"),
            0u)
      << lorvik::testing::printable(r.screen);
  // Comparing the whole directory also proves that no further file was left there and that the
  // older backup was not overwritten. In the header the switches stand as typed, except that the
  // value after /P: is masked.
  EXPECT_EQ(directory_contents(logs.path()),
            (std::map<std::string, std::string>{
                {"run.log",  // created as named
                 log_header_text(dir.path(),
                                 "/D:" + dir.path() + " /P:*** -l:" + logs.file("run.log")) +
                     "No attribute/default conversion necessary.\r\n\r\n"
                     "Converting dictionary files . . .\r\n"
                     ">> Dictionary has already been converted\r\n\r\n" +
                     summary_text({})},
                {"RUN.LOG.~1~", "an older one\r\n"},
                {"RUN.LOG.~2~", "the first run\r\n"}}));
}

TEST(Entry, DictionaryNotFound) {
  TempDir dir;
  // The directory is empty, so the search fails before any key is needed; an empty input is
  // enough.
  const RunResult r = run_with_input({"/D:" + dir.path()}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.screen, kBannerText +
                          "Dictionary to convert is not found.\r\n\r\n"
                          "Either   specify the directory which\r\n"
                          "         contains the dictionary, (use /D: parameter)\r\n\r\n"
                          "    or   make the directory which contains the\r\n"
                          "         dictionary the default directory\r\n\r\n" +
                          kClosing);
}

TEST(Entry, ADictionaryFileThatCannotBeOpenedIsNamedWithItsStatus) {
  TempDir dir;
  build_converted(dir);
  // The files exist here, so the run gets past the search and fails at opening the first one. The
  // message carries the status number instead of the advice about /D:.
  const RunResult r = run_with_input({"/D:" + dir.path(), "/P:wrong owner"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.screen, kBannerText + "Unable to open file.ddf, status = 51\r\n" + kClosing);
}

TEST(Entry, EscAtTheReplacementTableSkipsTheLaterPhases) {
  TempDir dir;
  build_converted(dir);
  // The first question is answered and the second gets Esc. One answer already given does not
  // count: the names phase is skipped, and the run still ends with status 0.
  const RunResult r = run_with_input({"/D:" + dir.path()}, "_\r\n\x1b");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.screen, kAlreadyConverted +
                          "Replace ':' with \r\nReplace '.' with \r\n"
                          "Operator ABORT... No dictionary name conversion taking place\r\n"
                          "No file was changed.\r\n" + summary_text({}) + kClosing);
}

TEST(Entry, AnsweringNoEndsAfterTheQuestion) {
  TempDir dir;
  build_converted(dir);
  // "x" is asked again; "N" ends the question.
  const RunResult r = run_with_input({"/D:" + dir.path()}, kTable + "x\r\nN\r\n");
  EXPECT_EQ(r.status, 0);
  // The question appears once although it took two answers, so the refused "x" leaves no text on
  // the screen.
  EXPECT_EQ(r.screen, kAlreadyConverted + table_questions() +
                          "Converting dictionary names. . .\r\n"
                          "Creating Temporary Storage File. . .\r\n"
                          "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n" +
                          summary_text({}) + kClosing);
  EXPECT_TRUE(r.working_files.empty());  // the rename map is gone
}

TEST(Entry, DirectoryPromptsFindTheirFilesInUpperCase) {
  TempDir dir;
  build_converted(dir);
  // One byte is too short for a view or a layout, so each file is found and then reported as
  // damaged. SALES is written first but expected second, which pins the order by name, and
  // NOTES.TXT must not be picked up by any prompt.
  lorvik::testing::write_file(dir.file("SALES.VTB"), "v");
  lorvik::testing::write_file(dir.file("ORDERS.VTB"), "v");
  lorvik::testing::write_file(dir.file("NOTES.TXT"), "t");
  lorvik::testing::write_file(dir.file("MONTH.LYT"), "l");
  std::filesystem::create_directory(dir.file("EMPTY"));
  // The directory typed in lower case; one that is not there gets "Directory
  // not found", one without files asks again at once.
  std::string lower = dir.path();
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Messages show paths in upper case. The slashes of the host path stay as they are, and only the
  // file name is joined with a backslash.
  const std::string upper = [&] {
    std::string u = dir.path();
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }();
  // After the table and "y", the view prompt gets the directory, a missing one, an empty one and
  // Esc, which makes four view prompts. The layout prompt then gets the directory and Esc, and the
  // last Esc ends the command file prompt.
  const std::string input = kTable + "y\r\n" + lower + "\r\n" + lower + "/none\r\n" + lower +
                            "/empty\r\n\x1b" + lower + "\r\n\x1b\x1b";
  const RunResult r = run_with_input({"/D:" + dir.path()}, input);
  EXPECT_EQ(r.status, 1);  // no view stored, the layout not converted
  const std::string view_prompt =
      "\r\nEnter a directory which contains view definitions (ESC to end)\r\n=> ";
  const std::string layout_prompt =
      "\r\nEnter a directory which contains layout definitions (ESC to end)\r\n=> ";
  const std::string command_prompt =
      "\r\nEnter a directory which contains command files (ESC to end)\r\n=> ";
  EXPECT_EQ(r.screen,
            kAlreadyConverted + table_questions() +
                "Converting dictionary names. . .\r\n"
                "Creating Temporary Storage File. . .\r\n"
                "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n"
                "\r\n All views that were stored with LORVIK prior to version\r\n"
                "4.00 must be converted to reside as part of the dictionary.\r\n" +
                view_prompt + "\r\nCreating View Definition File . . .\r\n" +
                "Recalling \"" + upper + "\\ORDERS.VTB\" . . .\r\n"
                "Error recalling view definition\r\nReason: damaged\r\n" +
                "Recalling \"" + upper + "\\SALES.VTB\" . . .\r\n"
                "Error recalling view definition\r\nReason: damaged\r\n" +
                view_prompt + "Directory not found" + view_prompt + view_prompt +
                "\r\n All layouts that were stored with the LORVIK REPORT OPTION\r\n"
                "must be converted to contain the correct names for all the file\r\n"
                "and field names that may have changed.\r\n" +
                layout_prompt + "\r\nConverting layout file \"" + upper +
                "\\MONTH.LYT\" . . .\r\nLayout file not converted\r\n"
                "Reason: damaged, or not a release 2 layout\r\n" +
                layout_prompt +
                "\r\n All command files that were created with LORVIK must be\r\n"
                "converted to contain the correct names for all the file and\r\n"
                "field names that may have changed.\r\n" +
                command_prompt +
                summary_text({.not_stored = 2, .layouts = {0, 0, 1}}) + kClosing);
}

}  // namespace
}  // namespace lorvik::upgrade::testing

namespace lorvik::upgrade::testing {
namespace {

// Ctrl+C ends the run with its signal; the log's last line says where it
// stood.
TEST(Entry, AnInterruptedRunSaysWhereInTheLastLineOfTheLog) {
  struct Case {
    std::string keys;
    std::string where;
  };
  TempDir dir;
  build_converted(dir);
  lorvik::testing::write_file(dir.file("MONTH.LYT"), "not a layout");
  std::string upper = dir.path();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The keyboard raises the signal when a key is wanted and none is left, so the length of each
  // script decides where the run stops. One answer leaves it at the second table question, a full
  // table at the Y/N question, and "y" with Esc at the layout prompt.
  const Case cases[] = {
      {"_\r\n", "at the replacement table"},
      {kTable, "at the question about LORVIK files"},
      {kTable + "y\r\n\x1b", "at the layout directory prompt"},
  };
  for (const Case& c : cases) {
    TempDir logs;
    const std::string log = logs.file("run.log");
    // In a current directory of its own: the ended run leaves its rename
    // map there.
    TempDir working;
    // The signal ends the whole process, so the run needs a child; the change of directory stays
    // in the child too. 120 marks a failed chdir and cannot be taken for the expected 128 +
    // SIGINT.
    const int ended = lorvik::testing::in_child_process([&] {
      if (::chdir(working.path().c_str()) != 0) return 120;
      platform::StringConsole console;
      InterruptedKeyboard keys(c.keys);
      return run_upgrade({"/D:" + dir.path(), "/L:" + log}, platform::Env::host(), console,
                         mervane::resident_machine(), keys, kStarted);
    });
    EXPECT_EQ(ended, 128 + SIGINT) << c.where;
    const std::string text = lorvik::testing::read_file(log);
    const std::string last = "\r\n*** The run was interrupted " + c.where + "\r\n";
    // This must stop the test before the substr below: the sizes are unsigned, so a shorter text
    // would wrap round to a huge start position and throw.
    ASSERT_GE(text.size(), last.size()) << c.where;
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << lorvik::testing::printable(text);
  }
  // After a directory's files the log holds their outcomes, then the line.
  const std::string layout_log = [&] {
    TempDir logs;
    TempDir working;
    lorvik::testing::in_child_process([&] {
      if (::chdir(working.path().c_str()) != 0) return 120;
      platform::StringConsole console;
      // The Esc ends the view prompt, then the directory is given for layouts. The keys run out
      // when the layout prompt returns, after MONTH.LYT has been dealt with.
      InterruptedKeyboard keys(kTable + "y\r\n\x1b" + dir.path() + "\r\n");
      return run_upgrade({"/D:" + dir.path(), "/L:" + logs.file("run.log")},
                         platform::Env::host(), console, mervane::resident_machine(), keys,
                         kStarted);
    });
    // The text is read before the lambda returns, because its temporary directories go away with
    // it.
    return lorvik::testing::read_file(logs.file("run.log"));
  }();
  // The outcome is followed directly by the interruption line, so the prompt that was waiting is
  // not written to the log.
  EXPECT_NE(layout_log.find("Converting layout file \"" + upper + "\\MONTH.LYT\" . . .\r\n"
                            "Layout file not converted\r\n"
                            "Reason: damaged, or not a release 2 layout\r\n"
                            "\r\n*** The run was interrupted at the layout directory prompt\r\n"),
            std::string::npos)
      << lorvik::testing::printable(layout_log);
}

}  // namespace
}  // namespace lorvik::upgrade::testing
