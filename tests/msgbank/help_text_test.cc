/*
 * Checks how read_help_text turns help text into records, warnings and an outcome. Each test feeds
 * text from memory through a ByteReader, collects the records in a RecordingStore and the messages
 * in a StringConsole, and then compares both with what is expected. One table covers the syntax
 * and another the size limits. The tests at the end cover warnings in successive messages, a
 * refused store and a failed read.
 */
#include "msgbank/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_file.h"
#include "support/files.h"

namespace lorvik::msgbank {
namespace {

using lorvik::testing::printable;

// Keeps every record it is given; refuses the store numbered `fail_at`
// (counted from 1).
class RecordingStore final : public MessageStore {
 public:
  // The default of 0 refuses nothing, because the count is raised before it is compared and so
  // starts at 1.
  explicit RecordingStore(int fail_at = 0) : fail_at_(fail_at) {}
  void begin_message(std::int32_t number) override { begun.push_back(number); }
  bool store_message(std::span<const std::uint8_t> record) override {
    // A refused record is counted but not kept, so records holds just what was accepted.
    if (++stores_ == fail_at_) return false;
    records.emplace_back(reinterpret_cast<const char*>(record.data()), record.size());
    return true;
  }
  // Kept apart from records so that a test can see a message that was begun but whose store was
  // refused.
  std::vector<std::int32_t> begun;
  std::vector<std::string> records;

 private:
  int fail_at_;
  int stores_ = 0;
};

// One help text with everything the reader should make of it. The label names the case in failure
// output.
struct TextCase {
  const char* what;
  std::string text;
  TextOutcome outcome;
  std::vector<std::string> records;
  std::string console;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing case would be shown as raw bytes instead of its label.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

// Message 0 stands here because no number has been read yet. The string must be defined above the
// table: objects at namespace scope are initialised in the order of their definitions, and the
// table copies it.
const std::string kFormatErrorAtStart =
    " Error:   Invalid Text File Format On Line 1 of Message 0\r\n";

// A message is stored when a different number follows or the input ends, so a malformed number
// loses the message still open: in the text with "2 ,", message 1 is stored and message 2 is not.
// Blanks and empty lines may precede a number, but not straight after a comment line. The literals
// are split after \x1A because a following 6 would be read as part of the hex escape. The text
// with zero bytes is given its length, 10, since it would otherwise end at the first of them.
const std::vector<TextCase> kTextCases = {
    {"LF line ends", "10,\"Hello\"\n10,\"World\"\n11,\"x\"\n", TextOutcome::finished,
     {help_record(10, {"Hello", "World"}), help_record(11, {"x"})}, ""},
    {"LF after a comment and after an unclosed line", "; about 5\n5,\"open\n6,\"b\"\n",
     TextOutcome::finished, {help_record(5, {"open"}), help_record(6, {"b"})}, ""},
    {"CR LF and LF mixed", "1,\"a\"\r\n1,\"b\"\n2,\"c\"\r\n;x\n2,\"d\"\n",
     TextOutcome::finished, {help_record(1, {"a", "b"}), help_record(2, {"c", "d"})}, ""},
    {"a blank after the closing quote", "3,\"a\" \r\n4,\"b\"\r\n", TextOutcome::finished,
     {help_record(3, {"a"}), help_record(4, {"b"})}, ""},
    {"consecutive lines with one number form one message",
     "10,\"Hello\"\r\n10,\"World\"\r\n11,\"x\"\r\n", TextOutcome::finished,
     {help_record(10, {"Hello", "World"}), help_record(11, {"x"})}, ""},
    {"a comment line followed by a number line", "; about 5\r\n;\r\n5,\"a\"\r\n",
     TextOutcome::finished, {help_record(5, {"a"})}, ""},
    {"a comment line followed by an empty line", "; about 5\r\n\r\n5,\"a\"\r\n",
     TextOutcome::first_number_malformed, {}, kFormatErrorAtStart},
    {"a comment line followed by an indented line", "; about 5\r\n 5,\"a\"\r\n",
     TextOutcome::first_number_malformed, {}, kFormatErrorAtStart},
    {"an empty file", "", TextOutcome::finished, {}, ""},
    {"only comments", "; one\r\n; two\r\n", TextOutcome::finished, {}, ""},
    {"only a comment without its line end", "; one", TextOutcome::finished, {}, ""},
    {"the last line without CR LF", "7,\"a\"\r\n7,\"end\"", TextOutcome::finished,
     {help_record(7, {"a", "end"})}, ""},
    {"a line without its closing quote ends at CR", "8,\"open\r\n9,\"b\"\r\n",
     TextOutcome::finished, {help_record(8, {"open"}), help_record(9, {"b"})}, ""},
    {"a last line without its closing quote", "8,\"open", TextOutcome::finished,
     {help_record(8, {"open"})}, ""},
    {"a first line beginning with a letter", "x,\"a\"\r\n", TextOutcome::first_number_malformed,
     {}, kFormatErrorAtStart},
    {"nothing before the comma is message 0", ",\"zero\"\r\n", TextOutcome::finished,
     {help_record(0, {"zero"})}, ""},
    {"8 digits", "99999999,\"a\"\r\n", TextOutcome::finished, {help_record(99999999, {"a"})},
     ""},
    {"9 digits", "123456789,\"a\"\r\n", TextOutcome::first_number_malformed, {},
     kFormatErrorAtStart},
    {"leading zeros count as digits", "000000005,\"a\"\r\n", TextOutcome::first_number_malformed,
     {}, kFormatErrorAtStart},
    {"a number without its comma at the end of the file", "12",
     TextOutcome::first_number_malformed, {}, kFormatErrorAtStart},
    {"a malformed number inside a message: the message is not stored",
     "3,\"a\"\r\n3,\"b\"\r\nX3,\"c\"\r\n4,\"d\"\r\n", TextOutcome::format_error, {},
     " Error:   Invalid Text File Format On Line 3 of Message 3\r\n"},
    {"a malformed number after a message: the message before is stored",
     "1,\"a\"\r\n2,\"b\"\r\n2 ,\"c\"\r\n", TextOutcome::format_error, {help_record(1, {"a"})},
     " Error:   Invalid Text File Format On Line 2 of Message 2\r\n"},
    {"anything between the comma and the quote is passed over, line ends too",
     "5, junk\r\n  \"a\"\r\n", TextOutcome::finished, {help_record(5, {"a"})}, ""},
    {"blanks, TABs and empty lines before a number", "  \t5,\"a\"\r\n\r\n\r\n\t6,\"b\"\r\n",
     TextOutcome::finished, {help_record(5, {"a"}), help_record(6, {"b"})}, ""},
    {"the two characters after the closing quote are not examined", "5,\"a\"XY6,\"b\"\r\n",
     TextOutcome::finished, {help_record(5, {"a"}), help_record(6, {"b"})}, ""},
    {"Control-Z ends the input", "5,\"a\"\r\n\x1A" "6,\"b\"\r\n", TextOutcome::finished,
     {help_record(5, {"a"})}, ""},
    {"Control-Z ends a comment and the input", "5,\"a\"\r\n; c\x1A" "6,\"b\"\r\n",
     TextOutcome::finished, {help_record(5, {"a"})}, ""},
    {"an empty line text is a lone zero byte", "5,\"\"\r\n5,\"b\"\r\n", TextOutcome::finished,
     {help_record(5, {"", "b"})}, ""},
    {"TABs, attribute codes and Control-Z inside a text are kept",
     "5,\"\ta$e1b$eBxc\x1A\"\r\n", TextOutcome::finished,
     {help_record(5, {"\ta$e1b$eBxc\x1A"})}, ""},
    {"zero bytes inside a text are left out", std::string("5,\"a\0b\0\"\r\n", 10),
     TextOutcome::finished, {help_record(5, {"ab"})}, ""},
    {"the file ends before the opening quote", "5,", TextOutcome::finished,
     {help_record(5, {""})}, ""},
    {"lines of one number that are not adjacent are two messages",
     "10,\"a\"\r\n11,\"b\"\r\n10,\"c\"\r\n", TextOutcome::finished,
     {help_record(10, {"a"}), help_record(11, {"b"}), help_record(10, {"c"})}, ""},
};

// Needs no members of its own; it only ties the parameter type to the tests.
class HelpTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(HelpTextCases, GivesTheRecordsAndMessages) {
  const TextCase& c = GetParam();
  MemoryFile file(c.text);
  platform::ByteReader reader(file, 3);  // small, so pieces straddle refills
  platform::StringConsole console;
  RecordingStore store;
  TextTotals totals;
  // The outcome is checked with EXPECT, so the records and the console text are still compared
  // when it is wrong.
  EXPECT_EQ(read_help_text(reader, console, store, totals), c.outcome) << c.what;
  EXPECT_EQ(store.records, c.records) << c.what;
  // The total must count stored messages, not lines: two lines numbered 10 add one.
  EXPECT_EQ(totals.stored, c.records.size()) << c.what;
  // No row of this table reaches a size limit. A format error is reported on the console but does
  // not count as a warning.
  EXPECT_EQ(totals.warnings, 0u) << c.what;
  EXPECT_EQ(console.output(), c.console) << c.what << ": " << printable(console.output());
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpTextCases, ::testing::ValuesIn(kTextCases));

// Limits: a line of at most 72 visible characters, at most 51 lines, at most
// 3719 bytes of lines in a record.
struct LimitCase {
  const char* what;
  std::string text;
  std::vector<std::string> records;
  std::string console;
  // Counts the warnings, not the lines cut: dropping several lines of one message adds one.
  std::uint32_t warnings;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

// Builds one well-formed line of help text. The text is not escaped, so a quote inside it would
// end it early.
std::string text_line(std::int32_t number, const std::string& text) {
  return std::to_string(number) + ",\"" + text + "\"\r\n";
}

// All the lines carry the same number and stand together, so the reader joins them into one
// message.
std::string repeated_lines(std::int32_t number, int count, const std::string& text) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += text_line(number, text);
  return lines;
}

// Used mostly with "$e1", a code that takes three bytes and shows nothing. This fills a record
// without reaching the 72 visible characters: 1239 codes are 3717 bytes, which with the zero byte
// leave 1 of the 3719.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Builds the expected record for a message of equal lines, with a different last line if one is
// given. An empty `last` adds nothing, not even a zero byte, so a record ending in an empty line
// has to be built with help_record.
std::string record_of_lines(std::int32_t number, int count, const std::string& text,
                            const std::string& last = {}) {
  std::string record = help_record(number, {});
  for (int i = 0; i < count; ++i) record += text + '\0';
  if (!last.empty()) record += last + '\0';
  return record;
}

// Exactly the longest line that is kept whole. It is defined before the table, whose
// initialisation uses it.
const std::string k72(72, 'a');

// Zero bytes count towards the 3719. Fifty lines of 72 characters take 50 * 73 = 3650, which
// leaves 69: 68 characters and a zero byte. In message 7 the first line takes 3002, which leaves
// 717: 238 codes, "$e" and a zero byte. In message 10 the first line takes 3601, so the second is
// cut to 117 for room and then to 72, and both warnings appear. The line warning gives the bytes
// kept, not the characters that show: 72 letters and "$e" make 74.
const std::vector<LimitCase> kLimitCases = {
    {"73 characters are cut to 72", text_line(1, k72 + "b"), {help_record(1, {k72})},
     " Warning: Line 1 of Message 1 truncated to 72 characters.\r\n", 1},
    {"72 visible characters and codes are kept whole",
     text_line(1, "$e1" + k72.substr(0, 36) + "$eBx$e" + k72.substr(0, 36) + "$e0"),
     {help_record(1, {"$e1" + k72.substr(0, 36) + "$eBx$e" + k72.substr(0, 36) + "$e0"})}, "",
     0},
    {"a character after \"$e\" that begins no code shows",
     text_line(2, k72 + "$eX"), {help_record(2, {k72 + "$e"})},
     " Warning: Line 1 of Message 2 truncated to 74 characters.\r\n", 1},
    {"each over-long line is warned of",
     text_line(3, "x") + text_line(3, k72 + "12") + text_line(3, k72 + "3"),
     {help_record(3, {"x", k72, k72})},
     " Warning: Line 2 of Message 3 truncated to 72 characters.\r\n"
     " Warning: Line 3 of Message 3 truncated to 72 characters.\r\n",
     2},
    {"52 lines keep 51 with one warning",
     repeated_lines(4, 53, "line") + text_line(5, "next"),
     {record_of_lines(4, 51, "line"), help_record(5, {"next"})},
     " Warning: Message 4 truncated to 51 lines of text.\r\n", 1},
    {"51 full lines do not fit: the last one is cut to what is left",
     repeated_lines(6, 51, k72),
     {record_of_lines(6, 50, k72, k72.substr(0, 68))},
     " Warning: Message 6 exceeds maximum length of 3719 characters.\r\n", 1},
    {"lines after a full record are not stored; one warning for the message",
     text_line(7, repeat("$e1", 1000) + "a") + text_line(7, repeat("$e1", 300) + "b") +
         text_line(7, "c") + text_line(8, "d"),
     {help_record(7, {repeat("$e1", 1000) + "a", repeat("$e1", 238) + "$e"}),
      help_record(8, {"d"})},
     " Warning: Message 7 exceeds maximum length of 3719 characters.\r\n", 1},
    {"a line cut for want of room still gets its terminator",
     text_line(9, repeat("$e1", 1239)) + text_line(9, "z") + text_line(9, "y"),
     {help_record(9, {repeat("$e1", 1239), ""})},
     " Warning: Message 9 exceeds maximum length of 3719 characters.\r\n", 1},
    {"a record filled to its last byte takes no further line",
     text_line(9, repeat("$e1", 1239) + "$") + text_line(9, "") + text_line(9, "y"),
     {help_record(9, {repeat("$e1", 1239) + "$"})},
     " Warning: Message 9 exceeds maximum length of 3719 characters.\r\n", 1},
    {"a long line is cut for room first, then to 72 visible characters",
     text_line(10, repeat("$e1", 1200)) + text_line(10, std::string(200, 'q')),
     {help_record(10, {repeat("$e1", 1200), std::string(72, 'q')})},
     " Warning: Line 2 of Message 10 truncated to 72 characters.\r\n"
     " Warning: Message 10 exceeds maximum length of 3719 characters.\r\n",
     2},
};

class HelpTextLimits : public ::testing::TestWithParam<LimitCase> {};

// Going over a limit is no error: the text is cut, a warning is printed, and the reading still
// ends as finished.
TEST_P(HelpTextLimits, CutsAndWarns) {
  const LimitCase& c = GetParam();
  MemoryFile file(c.text);
  // The reader keeps its default buffer size here, as the refills are exercised by the syntax
  // cases.
  platform::ByteReader reader(file);
  platform::StringConsole console;
  RecordingStore store;
  TextTotals totals;
  EXPECT_EQ(read_help_text(reader, console, store, totals), TextOutcome::finished) << c.what;
  // The loop below indexes both lists, so a differing count has to stop the test first.
  ASSERT_EQ(store.records.size(), c.records.size()) << c.what;
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    EXPECT_EQ(store.records[i], c.records[i]) << c.what << ", record " << i;
    // 3723 is the 4 bytes of the number plus at most 3719 bytes of lines.
    EXPECT_LE(store.records[i].size(), 3723u) << c.what;
  }
  EXPECT_EQ(console.output(), c.console) << c.what << ": " << printable(console.output());
  EXPECT_EQ(totals.warnings, c.warnings) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpTextLimits, ::testing::ValuesIn(kLimitCases));

// Both messages are one line over the limit of 51. If the flag that holds back repeated warnings
// were kept from message 1, message 2 would be cut without a word.
TEST(HelpText, WarningFlagsStartAfreshWithEachMessage) {
  MemoryFile file(repeated_lines(1, 52, "a") + repeated_lines(2, 52, "b"));
  platform::ByteReader reader(file);
  platform::StringConsole console;
  RecordingStore store;
  TextTotals totals;
  EXPECT_EQ(read_help_text(reader, console, store, totals), TextOutcome::finished);
  EXPECT_EQ(console.output(),
            " Warning: Message 1 truncated to 51 lines of text.\r\n"
            " Warning: Message 2 truncated to 51 lines of text.\r\n");
  EXPECT_EQ(totals.warnings, 2u);
  EXPECT_EQ(totals.stored, 2u);
}

TEST(HelpText, AFailedStoreStopsTheReading) {
  MemoryFile file(text_line(1, "a") + text_line(2, "b") + text_line(3, "c"));
  platform::ByteReader reader(file);
  platform::StringConsole console;
  // Refuses the second store, so message 1 is kept and message 2 fails.
  RecordingStore store(2);
  TextTotals totals;
  EXPECT_EQ(read_help_text(reader, console, store, totals), TextOutcome::store_failed);
  // Message 3 is never begun, which shows that the reading stopped at the failure and did not
  // merely skip a record.
  EXPECT_EQ(store.begun, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(store.records, std::vector<std::string>{help_record(1, {"a"})});
  // The refused message must not be counted as stored.
  EXPECT_EQ(totals.stored, 1u);
}

// A failed read must not be taken for the end of the file. At a true end, an unclosed last line is
// accepted and its message stored; here that would save message 2 with its text incomplete.
TEST(HelpText, AReadFailureStoresNothingMoreOfTheMessageItStopsIn) {
  const std::string text = text_line(1, "a") + text_line(2, "b") + text_line(2, "c");
  // Three bytes short of the length leaves out the closing quote, CR and LF, so the failure falls
  // inside the second line of message 2, after its first line was read whole.
  MemoryFile file(text, text.size() - 3);
  platform::ByteReader reader(file, 4);
  platform::StringConsole console;
  RecordingStore store;
  TextTotals totals;
  EXPECT_EQ(read_help_text(reader, console, store, totals), TextOutcome::read_failed);
  // Message 1 was already stored when number 2 was read, and it stays stored.
  EXPECT_EQ(store.records, std::vector<std::string>{help_record(1, {"a"})});
  // The reader prints nothing about a failed read; the outcome alone tells the caller.
  EXPECT_EQ(console.output(), "");
}

}  // namespace
}  // namespace lorvik::msgbank
