// The console: where screen and report text go, and where keys come from.
#include "upgrade/console.h"

#include <gtest/gtest.h>

#include "platform/fault_env.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::upgrade {
namespace {

using lorvik::testing::TempDir;
using platform::Key;
namespace scan = platform::scan;

// EXPECT is used because the fatal ASSERT macros of GoogleTest need a function that returns void.
std::unique_ptr<platform::ReadableFile> response_file(const TempDir& dir, std::string_view bytes) {
  lorvik::testing::write_file(dir.file("answers.rsp"), bytes);
  std::unique_ptr<platform::ReadableFile> file;
  EXPECT_TRUE(platform::Env::host().open_read(dir.file("answers.rsp"), &file).is_ok());
  return file;
}

TEST(Shown, ControlBytesOfStoredDataBecomeDots) {
  struct Case {
    std::string stored;
    std::string expected;
  };
  // The cases sit on the edges of the ranges: 0x1F, 0x7F and 0x80 to 0x9F become dots, while 0x20,
  // 0x7E and 0xA0 stay. Each replaced byte gives one dot, so the text keeps its length: CR LF ends
  // up as two dots.
  const Case cases[] = {
      {"", ""},
      {"CUSTOMERS", "CUSTOMERS"},
      {std::string("A\0B", 3), "A.B"},
      {"\x1b[2J\x1b]0;title\x07", ".[2J.]0;title."},
      {"\x1f \x7e\x7f", ". ~."},
      {"\x80\x9b\x9f", "..."},
      {"\xa0\xe9\xff", "\xa0\xe9\xff"},  // printable in the DOS code page
      {"tab\there\r\n", "tab.here.."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(c.stored), c.expected) << lorvik::testing::printable(c.stored);
  }
}

TEST(Keys, TheResponseFileComesFirstThenTheKeyboard) {
  TempDir dir;
  platform::StringConsole screen;
  // The scan code tells the sources apart: characters from the response file come with scan code
  // 0, this key with 0x25.
  platform::ScriptedTerminal keyboard({Key{'k', 0x25}});
  UpgradeConsole console(screen, keyboard);
  console.set_response(response_file(dir, "y\r\n"));
  EXPECT_EQ(console.read_key(), (Key{'y', 0}));
  EXPECT_EQ(console.read_key(), (Key{13, 0}));  // the line feed goes with it
  EXPECT_EQ(console.read_key(), (Key{'k', 0x25}));
  // The file is gone once a read has run into its end and moved on to the keyboard.
  EXPECT_FALSE(console.response_open());
}

TEST(Keys, ControlZEndsTheResponseFileForTheRestOfTheRun) {
  TempDir dir;
  platform::StringConsole screen;
  platform::ScriptedTerminal keyboard({Key{'k', 0x25}, Key{'l', 0x26}});
  UpgradeConsole console(screen, keyboard);
  // The literal is split because "b" is a hex digit and would otherwise join the \x1a escape. The
  // "b" behind Control-Z is not delivered: both later reads get keyboard keys.
  console.set_response(response_file(dir, "a\x1a" "b"));
  EXPECT_EQ(console.read_key(), (Key{'a', 0}));
  EXPECT_EQ(console.read_key(), (Key{'k', 0x25}));
  EXPECT_EQ(console.read_key(), (Key{'l', 0x26}));
}

TEST(Keys, AStreamOnStandardInputIsReadAsAResponseFileAndItsEndIsEsc) {
  platform::StringConsole screen;
  // Tries three line ends. CR LF gives one key 13 and swallows the line feed, a lone CR gives 13
  // as well, and a lone LF comes through as character 10. After the last byte each further read
  // gives ESC, so a caller waiting for an answer gets out.
  platform::ScriptedTerminal input = platform::ScriptedTerminal::stream("a\r\nb\rc\n");
  UpgradeConsole console(screen, input);
  const std::vector<Key> expected = {Key{'a', 0}, Key{13, 0}, Key{'b', 0}, Key{13, 0},
                                     Key{'c', 0}, Key{10, 0}, Key{27, scan::escape},
                                     Key{27, scan::escape}};
  for (const Key& key : expected) EXPECT_EQ(console.read_key(), key);
}

TEST(Keys, ControlZOnAStreamIsItsEnd) {
  platform::StringConsole screen;
  // The "a" after Control-Z stays unread; the second read gives ESC again and not the letter.
  platform::ScriptedTerminal input = platform::ScriptedTerminal::stream("\x1a" "a");
  UpgradeConsole console(screen, input);
  EXPECT_EQ(console.read_key(), (Key{27, scan::escape}));
  EXPECT_EQ(console.read_key(), (Key{27, scan::escape}));
}

TEST(Keys, TabAndBackTabBecomeKeysTheEditorIgnores) {
  platform::StringConsole screen;
  // Both keys carry the tab scan code and differ in the character: 9 for Tab, which becomes
  // Ctrl-Right, and 0 for back tab, which becomes Ctrl-Left.
  platform::ScriptedTerminal keyboard({Key{9, scan::tab}, Key{0, scan::tab}});
  UpgradeConsole console(screen, keyboard);
  EXPECT_EQ(console.read_key(), (Key{0, scan::ctrl_right}));
  EXPECT_EQ(console.read_key(), (Key{0, scan::ctrl_left}));
  EXPECT_EQ(console.read_key(), (Key{27, scan::escape}));  // the keyboard is gone
}

TEST(Streams, WithoutALogFileReportAndScreenInterleaveInCallOrder) {
  platform::StringConsole screen;
  platform::ScriptedTerminal keyboard({});
  UpgradeConsole console(screen, keyboard);
  console.screen("one ");
  console.report("two ");
  console.screen_number(-12);
  // The last argument decides whether the name is put in quotes; both line calls add the CR LF
  // themselves.
  console.report_name_line(" label ", "NAME", true);
  console.screen_name_line("x=", "y", false);
  EXPECT_EQ(screen.output(), "one two -12 label \"NAME\"\r\nx=y\r\n");
}

TEST(Streams, WithALogFileTheReportGoesThere) {
  TempDir dir;
  platform::StringConsole screen;
  platform::ScriptedTerminal keyboard({});
  UpgradeConsole console(screen, keyboard);
  std::unique_ptr<platform::WritableFile> log;
  ASSERT_TRUE(platform::Env::host().create(dir.file("run.log"), &log).is_ok());
  console.set_log(std::move(log));
  console.screen("screen\r\n");
  console.report("report\r\n");
  console.report_number(7);
  // The files are closed before the log is read back, so that everything reported has reached it.
  EXPECT_TRUE(console.close_files());
  EXPECT_EQ(screen.output(), "screen\r\n");
  EXPECT_EQ(lorvik::testing::read_file(dir.file("run.log")), "report\r\n7");
}

TEST(Streams, AFailedLogWriteIsToldAtTheClose) {
  TempDir dir;
  platform::FaultEnv env(platform::Env::host());
  // The limit of 3 bytes is far below the 23 of the report line, so the very first report fails.
  env.fail_writes_after(3);
  platform::StringConsole screen;
  platform::ScriptedTerminal keyboard({});
  UpgradeConsole console(screen, keyboard);
  std::unique_ptr<platform::WritableFile> log;
  ASSERT_TRUE(env.create(dir.file("run.log"), &log).is_ok());
  console.set_log(std::move(log));
  console.report("more than three bytes\r\n");
  // report() returns nothing to its caller. The failure is remembered, can be asked for before the
  // close, and makes close_files() return false.
  EXPECT_TRUE(console.log_failed());
  EXPECT_FALSE(console.close_files());
}

TEST(AskDirectory, GivesTheTypedTextWithoutOuterBlanks) {
  platform::StringConsole screen;
  platform::ScriptedTerminal input = platform::ScriptedTerminal::stream("  c:\\views  \r\n");
  UpgradeConsole console(screen, input);
  // A starting value that no input produces shows that the first call really stores its result.
  std::string directory = "unchanged";
  // The return value is the key that ended the input, 13 for Enter. The second call finds the
  // stream at its end, gets ESC, returns 27 and leaves the caller's string alone.
  EXPECT_EQ(console.ask_directory("=> ", &directory), 13);
  EXPECT_EQ(directory, "c:\\views");
  // The prompt is the only output: characters read from a stream are not echoed.
  EXPECT_EQ(screen.output(), "=> ");
  EXPECT_EQ(console.ask_directory("=> ", &directory), 27);
  EXPECT_EQ(directory, "c:\\views");
}

}  // namespace
}  // namespace lorvik::upgrade
