// The writing routines of the command file: exact bytes of every token form,
// and what a failed write leaves behind.
#include "translator/script_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/fault_env.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::translator {
namespace {

using platform::Status;
using testing::printable;

// A file that keeps what is written to it.
class MemoryFile final : public platform::WritableFile {
 public:
  // Never fails, so a test on this file sees only what the writer itself does. The count goes up
  // once for each call, whatever its size, which lets the gathering test tell one large piece from
  // many small ones.
  Status write(std::string_view data) override {
    bytes.append(data);
    ++writes;
    return Status::ok();
  }
  Status sync() override { return Status::ok(); }
  Status close() override { return Status::ok(); }
  // The whole output so far, in the order written; nothing is ever cleared, so a test compares
  // against all it has written.
  std::string bytes;
  int writes = 0;
};

// One token form: the calls to make and the bytes they must leave. A row making several calls
// returns the status of the last one, which is enough because a failed writer goes on refusing.
struct TokenCase {
  const char* what;
  // In this unnamed namespace a plain Status means platform::Status, through the using line above,
  // so the writer's own status type has to be qualified.
  std::function<translator::Status(ScriptWriter&)> write;
  std::string expected;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.what; }

class ScriptWriterForms : public ::testing::TestWithParam<TokenCase> {};

// A new writer and file for each row, so no token sees the state left by another. A default Status
// stands for success.
TEST_P(ScriptWriterForms, WritesExactBytes) {
  MemoryFile file;
  ScriptWriter out(file);
  ASSERT_EQ(GetParam().write(out), translator::Status());
  EXPECT_EQ(printable(file.bytes), printable(GetParam().expected)) << GetParam().what;
}

// The two line modes under short names: with kSpace a blank follows and the next token shares the
// line, with kEnd CR LF closes it.
const LineMode kSpace = LineMode::space_after;
const LineMode kEnd = LineMode::end_line;

// The rows pin down exact bytes, blanks included, since a keyword, a choice, an entered text and a
// quoted text each end differently. Text always carries its own ENTER and keeps the blank behind
// it even before CR LF; a keyword or quoted text has no blank there.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ScriptWriterForms,
    ::testing::Values(TokenCase{"keyword ending its line has no blank before CR LF",
                                [](ScriptWriter& w) { return w.write_keyword("DEFINE", kEnd); },
                                ".DEFINE.\r\n"},
                      TokenCase{"keywords in space_after mode share a line",
                                [](ScriptWriter& w) {
                                  // The blank belongs to the token before it, so the last keyword,
                                  // in kEnd mode, goes straight to CR LF.
                                  w.write_keyword("DICTIONARY", kSpace);
                                  w.write_esc(kSpace);
                                  return w.write_complete(kEnd);
                                },
                                ".DICTIONARY. .ESC. .COMPLETE.\r\n"},
                      TokenCase{"text is entered: blank, ENTER, blank, then the line end",
                                [](ScriptWriter& w) { return w.write_text("Customers", kEnd); },
                                "\"Customers\" .ENTER. \r\n"},
                      TokenCase{"text in space_after mode ends after the blank behind ENTER",
                                [](ScriptWriter& w) {
                                  // Two texts are two entries, each with its own ENTER, unlike the
                                  // pieces of one long text, which share a single ENTER at the
                                  // end.
                                  w.write_text("6", kSpace);
                                  return w.write_text("2", kSpace);
                                },
                                "\"6\" .ENTER. \"2\" .ENTER. "},
                      TokenCase{"double quotes inside text are escaped",
                                [](ScriptWriter& w) { return w.write_text("say \"hi\"", kEnd); },
                                "\"say \\\"hi\\\"\" .ENTER. \r\n"},
                      TokenCase{"percent sign inside a choice is escaped, the delimiters are not",
                                [](ScriptWriter& w) { return w.write_choice("50% off", kSpace); },
                                "%50\\% off% "},
                      TokenCase{"a backslash is doubled in every token",
                                [](ScriptWriter& w) {
                                  // The backslash is the escape character itself, so it is doubled
                                  // whichever delimiter surrounds it; a single one would be read
                                  // together with the character after it.
                                  w.write_choice("a\\b", kSpace);
                                  w.write_text("c\\d", kSpace);
                                  return w.write_keyword("E\\F", kEnd);
                                },
                                "%a\\\\b% \"c\\\\d\" .ENTER. .E\\\\F.\r\n"},
                      TokenCase{"other delimiters stay bare inside a token",
                                [](ScriptWriter& w) { return w.write_text("1.5% 'x'", kEnd); },
                                "\"1.5% 'x'\" .ENTER. \r\n"},
                      TokenCase{"quoted text is escaped like text but not entered",
                                [](ScriptWriter& w) {
                                  w.write_quoted("a \"b\" \\", kEnd);
                                  return w.write_quoted("+3", kSpace);
                                },
                                "\"a \\\"b\\\" \\\\\"\r\n\"+3\" "},
                      TokenCase{"quoted stored text keeps no line end or control byte",
                                [](ScriptWriter& w) {
                                  // If CR LF were kept, the stored value would end its line and
                                  // the .QUIT. in it would begin the next one as a keyword. With
                                  // the control bytes dropped it remains ordinary text between the
                                  // quotes.
                                  return w.write_quoted("X\r\n.QUIT. \x1a\x7f\"", kEnd);
                                },
                                "\"X.QUIT. \\\"\"\r\n"},
                      TokenCase{"quoted text longer than 80 is split as text is",
                                [](ScriptWriter& w) {
                                  // 81 characters make a token of 80 and one of 1, each in its own
                                  // quotes with a blank between them, and again no ENTER.
                                  return w.write_quoted(std::string(81, 'q'), kSpace);
                                },
                                "\"" + std::string(80, 'q') + "\" \"q\" "},
                      TokenCase{"the fixed keywords",
                                [](ScriptWriter& w) {
                                  w.write_enter(kSpace);
                                  w.write_constant(kSpace);
                                  w.write_yes_no(true, kSpace);
                                  return w.write_yes_no(false, kEnd);
                                },
                                ".ENTER. .CONSTANT. .YES. .NO.\r\n"},
                      TokenCase{"comment block of three lines",
                                [](ScriptWriter& w) {
                                  // The text stands on the middle line, behind the semicolon and
                                  // ten blanks; the lines around it hold a semicolon alone.
                                  return w.write_comment("Define fields for file definition");
                                },
                                ";\r\n;          Define fields for file definition\r\n;\r\n"},
                      TokenCase{"control characters and DEL are left out of every token",
                                [](ScriptWriter& w) {
                                  w.write_text("X\r\n.QUIT. \"", kSpace);
                                  w.write_choice("a\tb\x1A\x7F", kSpace);
                                  // The literal is written in two parts because a hex escape takes
                                  // every hex digit that follows: "\x01C" would be the single byte
                                  // 0x1C and the C would be lost.
                                  return w.write_keyword("ES\x01" "C", kEnd);
                                },
                                "\"X.QUIT. \\\"\" .ENTER. %ab% .ESC.\r\n"},
                      TokenCase{"a comment stays on its line",
                                [](ScriptWriter& w) { return w.write_comment("a\r\n.QUIT.\x1A"); },
                                ";\r\n;          a.QUIT.\r\n;\r\n"},
                      TokenCase{"bytes from 0x80 up are kept",
                                [](ScriptWriter& w) { return w.write_text("\xC4\x80", kEnd); },
                                "\"\xC4\x80\" .ENTER. \r\n"},
                      TokenCase{"a text of 80 characters is one token",
                                [](ScriptWriter& w) {
                                  return w.write_text(std::string(80, 'a'), kEnd);
                                },
                                "\"" + std::string(80, 'a') + "\" .ENTER. \r\n"},
                      TokenCase{"a longer text is split into tokens of at most 80",
                                [](ScriptWriter& w) {
                                  // 161 = 80 + 80 + 1 gives three tokens. Only the last is
                                  // followed by ENTER, since an earlier one would enter an
                                  // unfinished text.
                                  return w.write_text(std::string(161, 'a'), kSpace);
                                },
                                "\"" + std::string(80, 'a') + "\" \"" + std::string(80, 'a') +
                                    "\" \"a\" .ENTER. "},
                      TokenCase{"a text of twice 80 gives no empty third token",
                                [](ScriptWriter& w) {
                                  // At an exact multiple of 80 the splitting has to stop with the
                                  // text used up, not begin another piece. Only a text that is
                                  // empty from the start gives an empty token.
                                  return w.write_text(std::string(160, 'b'), kEnd);
                                },
                                "\"" + std::string(80, 'b') + "\" \"" + std::string(80, 'b') +
                                    "\" .ENTER. \r\n"},
                      TokenCase{"escapes count once and are never cut",
                                [](ScriptWriter& w) {
                                  // The quote is character 80 and closes the first token, although
                                  // its escape makes that token 81 bytes long between the quotes.
                                  // The backslash is character 81 and starts the second. Counting
                                  // written bytes instead would cut between an escape and its
                                  // character.
                                  return w.write_text(std::string(79, 'c') + "\"\\", kEnd);
                                },
                                "\"" + std::string(79, 'c') + "\\\"\" \"\\\\\" .ENTER. \r\n"},
                      TokenCase{"the split is counted after the control characters went",
                                [](ScriptWriter& w) {
                                  // Counted with CR LF the text has 82 characters and would be
                                  // split; without them it has exactly 80 and stays one token.
                                  return w.write_text(std::string(80, 'd') + "\r\n", kEnd);
                                },
                                "\"" + std::string(80, 'd') + "\" .ENTER. \r\n"},
                      TokenCase{"an empty text is one empty token",
                                [](ScriptWriter& w) { return w.write_text("", kEnd); },
                                "\"\" .ENTER. \r\n"},
                      TokenCase{"raw text with and without line end",
                                [](ScriptWriter& w) {
                                  // Without a line end the next raw text follows directly, hence
                                  // "abc.FFASTER."; the line end of the second call and the one
                                  // written on its own make the two CR LF pairs.
                                  w.write_raw("abc", false);
                                  w.write_raw(kFasterLine, true);
                                  return w.write_line_end();
                                },
                                "abc.FFASTER. .FFASTER. .FFASTER. .FFASTER. .FFASTER. \r\n\r\n"}));

// The field is what stands between the quotes, padding included.
struct NumberCase {
  std::int16_t number;
  const char* field;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.number; }

class ScriptWriterNumbers : public ::testing::TestWithParam<NumberCase> {};

// Three columns are the least width, not a limit: 5 becomes "  5" and -5 becomes " -5", the sign
// taking a column, while 1234 and -32768 are written in full. -32768 is the lowest 16-bit value,
// whose magnitude does not fit into 16 bits. No line mode is passed, as a number always ends its
// line.
TEST_P(ScriptWriterNumbers, RightAlignsInThreeColumnsAndEndsTheLine) {
  MemoryFile file;
  ScriptWriter out(file);
  ASSERT_EQ(out.write_number(GetParam().number), translator::Status());
  EXPECT_EQ(file.bytes, "\"" + std::string(GetParam().field) + "\" .ENTER. \r\n");
}

INSTANTIATE_TEST_SUITE_P(Numbers, ScriptWriterNumbers,
                         ::testing::Values(NumberCase{5, "  5"}, NumberCase{0, "  0"},
                                           NumberCase{-5, " -5"}, NumberCase{-99, "-99"},
                                           NumberCase{100, "100"}, NumberCase{1234, "1234"},
                                           NumberCase{-32768, "-32768"}));

// Without gather() nothing is held back, so the file can be compared after each call with no flush
// or close between.
TEST(ScriptWriter, EveryRoutineReachesTheFileAtOnce) {
  MemoryFile file;
  ScriptWriter out(file);
  out.write_keyword("REPORT", kEnd);
  EXPECT_EQ(file.bytes, ".REPORT.\r\n");
  out.write_number(7);
  EXPECT_EQ(file.bytes, ".REPORT.\r\n\"  7\" .ENTER. \r\n");
}

TEST(ScriptWriter, AFailedWriteStopsEveryLaterRoutine) {
  testing::TempDir dir;
  platform::FaultEnv env(platform::Env::host());
  // Room for the first keyword only.
  env.fail_writes_after(std::string(".DICTIONARY. ").size() + 3);
  std::unique_ptr<platform::WritableFile> file;
  ASSERT_TRUE(env.create(dir.file("out.lka"), &file).is_ok());
  ScriptWriter out(*file);
  EXPECT_EQ(out.write_keyword("DICTIONARY", kSpace), translator::Status());
  EXPECT_EQ(out.write_keyword("DEFINE", kEnd), kWriteFailed);
  // Small enough to fit in what is left: still refused after the failure.
  EXPECT_EQ(out.write_keyword("A", kSpace), kWriteFailed);
  // A line end is 2 bytes, and 13 + 2 = 15 would still be under the limit of 16, yet it is refused
  // as well: the writer remembers the failure.
  EXPECT_EQ(out.write_line_end(), kWriteFailed);
  EXPECT_EQ(out.status(), kWriteFailed);
  // Closing reports the earlier failure too, so a caller that checks nothing but close() still
  // learns that the file is incomplete.
  EXPECT_EQ(out.close(), kWriteFailed);
  // The refused keyword left no part of itself behind; the file ends after the last token that was
  // accepted.
  EXPECT_EQ(testing::read_file(dir.file("out.lka")), ".DICTIONARY. ");
}

TEST(ScriptWriter, GatheredBytesReachTheFileInLargePiecesAndAtFlush) {
  MemoryFile file;
  ScriptWriter out(file);
  // Written before gather(), so it reaches the file at once and makes the first write; its text
  // and line end go out in one call.
  out.write_raw(kFasterLine, true);
  out.gather();
  out.write_keyword("REPORT", kEnd);
  out.write_number(7);
  // The keyword and the number, 10 and 16 bytes, are still held by the writer, so the count has
  // not moved.
  EXPECT_EQ(file.writes, 1);
  // A buffer's worth at a time.
  const int escapes = static_cast<int>(ScriptWriter::kGatherBuffer / 6) + 10;
  for (int i = 0; i < escapes; ++i) out.write_esc(kSpace);
  EXPECT_EQ(file.writes, 2);
  // Hands over what remains after the full buffer and ends the gathering. Without it the tail
  // would still be missing from the file when its size is checked.
  EXPECT_EQ(out.flush(), translator::Status());
  EXPECT_EQ(file.writes, 3);
  // The parts in order: the opening line with CR LF, 10 bytes of keyword, 16 of number, then 6 for
  // each escape. Nothing is lost or doubled where the buffer was handed over.
  EXPECT_EQ(file.bytes.size(), kFasterLine.size() + 2 + 10 + 16 + escapes * 6);
  // Gathering ended: each routine writes at once again.
  out.write_esc(kEnd);
  EXPECT_EQ(file.writes, 4);
}

TEST(ScriptWriter, AFailedWriteWhileGatheringIsSeenByTheRoutineThatMadeIt) {
  testing::TempDir dir;
  platform::FaultEnv env(platform::Env::host());
  env.fail_writes_after(100);
  std::unique_ptr<platform::WritableFile> file;
  ASSERT_TRUE(env.create(dir.file("out.lka"), &file).is_ok());
  ScriptWriter out(*file);
  out.gather();
  int refused_at = -1;
  // The upper bound only keeps the loop from running forever. If no write were refused, refused_at
  // would stay -1 and the check below would fail.
  for (int i = 0; i < 100000 && refused_at < 0; ++i) {
    if (!out.write_esc(kSpace).ok()) refused_at = i;
  }
  // The buffer's first hand-over is the one that failed.
  EXPECT_GT(refused_at, 100 / 6);
  // The failure outlasts the gathering: both flush() and close() repeat it, so it cannot be missed
  // by a caller that ignored the single refusal.
  EXPECT_EQ(out.flush(), kWriteFailed);
  EXPECT_EQ(out.close(), kWriteFailed);
}

TEST(ScriptWriter, AFailedCloseIsAFailure) {
  testing::TempDir dir;
  platform::FaultEnv env(platform::Env::host());
  env.fail_close();
  std::unique_ptr<platform::WritableFile> file;
  ASSERT_TRUE(env.create(dir.file("out.lka"), &file).is_ok());
  ScriptWriter out(*file);
  // The write itself succeeds, so until close() the writer has no failure to report. A caller must
  // therefore check the result of close() before it counts the file as written.
  EXPECT_EQ(out.write_esc(kEnd), translator::Status());
  EXPECT_EQ(out.close(), kWriteFailed);
}

// A long text with quotes and backslashes, as DEFTRANS writes it, compiled by
// keycomp: the keystrokes are those of the whole text, then ENTER.
TEST(ScriptWriter, ALongTextCompilesToTheKeystrokesOfTheWholeText) {
  const std::string keycomp = std::string(LORVIK_BIN_DIR) + "/keycomp";
  ASSERT_TRUE(testing::file_exists(keycomp)) << "keycomp is not built";
  std::string text;
  for (int i = 0; i < 255; ++i) {
    // Quotes at multiples of 7, backslashes at the remaining multiples of 11, and otherwise codes
    // from 32 to 125. This spreads characters that need escaping over the text and around the
    // places where it is split.
    text += i % 7 == 0 ? '"' : i % 11 == 0 ? '\\' : static_cast<char>(' ' + i % 94);
  }
  testing::TempDir dir;
  {
    std::unique_ptr<platform::WritableFile> file;
    ASSERT_TRUE(platform::Env::host().create(dir.file("LONG.LKA"), &file).is_ok());
    ScriptWriter out(*file);
    out.write_keyword("HEADING", kSpace);
    // The added CR LF must vanish in the writer, so it is not part of the expected keystrokes. The
    // 255 characters left are split into 80 + 80 + 80 + 15, four tokens with one ENTER.
    out.write_text(text + "\r\n", kEnd);
    // Closed and released before keycomp starts, so that it reads a complete file.
    ASSERT_EQ(out.close(), translator::Status());
  }
  const auto run = testing::run_program(keycomp, {"LONG.LKA"}, dir.path());
  EXPECT_EQ(run.exit_status, 0);
  // The whole console is compared: anything besides the two banner lines, such as a complaint
  // about the split text, fails the test.
  EXPECT_EQ(printable(run.output), printable("LORVIK Command File Processor (KEYCOMP) Version "
                                             "4.01a\r\nLorvik utilities for Linux\r\n"));
  const std::string compiled = testing::read_file(dir.file("LONG.LKC"));
  const std::string heading = std::string("lkc4.0\r\n\r\xFF") + "Heading";
  // The compiled file starts with its version line and the name of the heading. The search below
  // starts after this prefix, so the test stops here if it is not there.
  ASSERT_EQ(compiled.rfind(heading, 0), 0u) << printable(compiled);
  // The keystrokes begin behind the zero byte that ends the heading.
  const std::size_t body = compiled.find('\0', heading.size()) + 1;
  std::string typed;
  // A keystroke takes two bytes and the first is the character typed. The condition i + 1 leaves
  // out a last byte without a partner.
  for (std::size_t i = body; i + 1 < compiled.size(); i += 2) typed += compiled[i];
  std::string expected;
  for (char c : text) {
    if (c != '~') expected += c;  // '~' is no typed character
  }
  // ENTER is compiled to a carriage return. There is just one, at the very end, which proves that
  // the four tokens are typed as a single text with nothing between them.
  EXPECT_EQ(printable(typed), printable(expected + "\r"));
}

}  // namespace
}  // namespace lorvik::translator
