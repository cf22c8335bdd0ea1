/*
 * Pins the byte form of compiled command files from both sides: one test compares the writer's
 * output with bytes written out by hand, the others feed such bytes to the header and body
 * readers. The body tests mostly go through read_body, which reads the same bytes with a large and
 * a tiny buffer, turns the entries into comparable Seen values and demands equal results. Many
 * literals contain zero bytes, so they carry an explicit length that must be changed along with
 * the text.
 */
#include "cmdfile/compiled_form.h"

#include <gtest/gtest.h>

#include <vector>

#include "cmdfile/memory_files.h"
#include "support/files.h"

namespace lorvik::cmdfile {
namespace {

using lorvik::testing::MemoryReadable;
using lorvik::testing::MemoryWritable;
using lorvik::testing::printable;
using Kind = BodyEntry::Kind;

TEST(CompiledForm, WriterPutsEachEntryInItsByteForm) {
  MemoryWritable file;
  {
    platform::ByteWriter writer(file, 5);
    OutputBuffer out(writer);
    BodyWriter body(out);
    body.header();
    EXPECT_TRUE(body.typed('A'));
    EXPECT_TRUE(body.typed(' '));
    // A refused character must leave no bytes behind: the expected string goes straight from the
    // blank's pair to ENTER.
    EXPECT_FALSE(body.typed('~'));
    EXPECT_FALSE(body.typed('\xC4'));
    body.control(*control_keystroke_for_name("ENTER"));
    body.extended_key(0x53);
    body.menu_selection("Alt F1");
    // A free selection is padded with blanks to 20 characters but never cut. X takes 2 + 20 + 1 =
    // 23 bytes with its lead pair and closing zero, as does the text of exactly twenty, while
    // twenty-one characters take 24.
    body.free_selection("X");
    body.free_selection("exactly twenty chars");
    body.free_selection("twenty-one characters");
    body.string("M1");
    body.string("");
    // Characters that typed would refuse are skipped and the rest goes on, so three pairs remain
    // of these five characters.
    body.typed_text("x~ y\x80");
    // The output buffer sits on top of the writer, so it is emptied before the writer is finished.
    ASSERT_TRUE(out.flush());
    ASSERT_TRUE(writer.finish().is_ok());
  }
  const std::string expected = std::string("lkc4.0\r\nA\x1E \x3A\r\x1C", 14) +
                               std::string("\0\x53", 2) + std::string("\r\xFF" "Alt F1\0", 9) +
                               std::string("\r\xFFX                   \0", 23) +
                               std::string("\r\xFF" "exactly twenty chars\0", 23) +
                               std::string("\r\xFF" "twenty-one characters\0", 24) +
                               std::string("M1\0\0", 4) + "x\x2D \x3Ay\x15";
  EXPECT_EQ(printable(file.bytes()), printable(expected));
}

// A header is valid when it starts with lkc in lower case and ends in CR LF; what stands between
// is ignored. The line end decides first: xyz without one is incomplete, not a wrong file.
TEST(CompiledForm, HeaderLine) {
  const struct {
    std::string bytes;
    HeaderCheck check;
    // Compared for valid headers alone, to show that exactly the header was consumed.
    int next;  // the byte after the header, or -1
  } cases[] = {
      {"lkc4.0\r\n", HeaderCheck::valid, -1},
      {"lkc2.0\r\nAB", HeaderCheck::valid, 'A'},
      {"lkc\r\nX", HeaderCheck::valid, 'X'},
      {"lkcanything at all\r\n", HeaderCheck::valid, -1},
      {"", HeaderCheck::incomplete, -1},
      {"lkc4.0", HeaderCheck::incomplete, -1},
      {"lkc4.0\r", HeaderCheck::incomplete, -1},
      {"xyz", HeaderCheck::incomplete, -1},
      {"lk\r\n", HeaderCheck::not_command_file, '\n'},
      {"LKC4.0\r\n", HeaderCheck::not_command_file, '\n'},
      {"lka4.0\r\n", HeaderCheck::not_command_file, '\n'},
      {"\r\n", HeaderCheck::not_command_file, '\n'},
      {"xlkc\r\n", HeaderCheck::not_command_file, '\n'},
  };
  for (const auto& c : cases) {
    MemoryReadable file(c.bytes);
    InputBuffer in(file);
    EXPECT_EQ(read_header(in), c.check) << printable(c.bytes);
    if (c.check == HeaderCheck::valid) {
      EXPECT_EQ(in.get(), c.next) << printable(c.bytes);
    }
  }
}

// An owned copy of one entry, needed because the reader fills the same BodyEntry again on each
// call.
struct Seen {
  Kind kind;
  int first, second;
  std::string text;
  bool cut;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> read_body_with(const std::string& bytes, std::size_t limit,
                                 std::size_t buffer_size) {
  MemoryReadable file(bytes);
  InputBuffer in(file, buffer_size);
  BodyReader reader(in, limit);
  std::vector<Seen> seen;
  BodyEntry entry;
  for (reader.next(&entry); entry.kind != Kind::end; reader.next(&entry)) {
    Seen s{entry.kind, entry.first, entry.second, std::string(entry.text), entry.cut_by_end};
    // Fields that carry no meaning for a kind are blanked, so that the defaulted comparison can be
    // used. A keystroke keeps both bytes, an extended key just its second, and selections and
    // strings keep their text.
    if (entry.kind == Kind::keystroke || entry.kind == Kind::extended_key) s.text.clear();
    if (entry.kind != Kind::keystroke) s.first = 0;
    if (entry.kind == Kind::menu_selection || entry.kind == Kind::string) s.second = 0;
    // Pieces of a long text are joined with a bar, which makes the split points visible in the
    // expected values. Whether the text was cut is known from its last piece.
    while (entry.more) {
      reader.read_more_text(&entry);
      s.text += "|" + std::string(entry.text);
      s.cut = entry.cut_by_end;
    }
    seen.push_back(s);
    EXPECT_LE(entry.text.size(), limit);
  }
  // The end must repeat: asking once more gives the end again.
  reader.next(&entry);
  EXPECT_EQ(entry.kind, Kind::end);
  return seen;
}

// Entries read with a buffer that holds the whole body and with one that
// splits every entry must be the same.
std::vector<Seen> read_body(const std::string& bytes, std::size_t limit = 1000) {
  std::vector<Seen> whole = read_body_with(bytes, limit, 4096);
  EXPECT_EQ(whole, read_body_with(bytes, limit, 3)) << printable(bytes);
  return whole;
}

TEST(CompiledForm, BodyPairsAreNeverSplit) {
  // '=' carries scan code 0x0D and ']' 0x1B: neither starts a selection or ESC.
  const std::string body = std::string("=\x0D\xFF\x01]\x1B\x01\x0D\xFF" "Add\0", 13);
  // The bytes CR FF occur twice, at offsets 1 and 7, each time across two pairs. Entries start at
  // even offsets here, so both are read as halves of keystrokes and Add falls apart into letters.
  const std::vector<Seen> expected = {
      {Kind::keystroke, '=', 0x0D, "", false},
      {Kind::keystroke, 0xFF, 0x01, "", false},
      {Kind::keystroke, ']', 0x1B, "", false},
      {Kind::keystroke, 0x01, 0x0D, "", false},
      {Kind::keystroke, 0xFF, 'A', "", false},
      {Kind::keystroke, 'd', 'd', "", false},
  };
  // The odd zero byte at the end is dropped.
  EXPECT_EQ(read_body(body), expected);

  // Now CR FF starts at offset 2, where a pair begins, and is a selection. It takes six bytes up
  // to its zero, and the pair after it must be read from offset 8.
  const std::string aligned = std::string("=\x0D\r\xFF" "Add\0]\x1B\x1B\x01", 12);
  const std::vector<Seen> expected_aligned = {
      {Kind::keystroke, '=', 0x0D, "", false},
      {Kind::menu_selection, 0, 0, "Add", false},
      {Kind::keystroke, ']', 0x1B, "", false},
      {Kind::keystroke, 0x1B, 0x01, "", false},
  };
  EXPECT_EQ(read_body(aligned), expected_aligned);
}

// An operand that never starts gives no entry, so a bare FCHAIN or FMENU stands alone, whereas a
// bare selection lead gives an empty selection marked as cut. After FMENU the bytes 1B 01 are
// text, not a keystroke.
TEST(CompiledForm, OperandsOfFchainAndFmenu) {
  const struct {
    std::string body;
    std::vector<Seen> entries;
  } cases[] = {
      // One string after FCHAIN, then pairs again.
      {std::string("\0\x5A" "PART2.LKC\0A\x1E", 14),
       {{Kind::extended_key, 0, 0x5A, "", false},
        {Kind::string, 0, 0, "PART2.LKC", false},
        {Kind::keystroke, 'A', 0x1E, "", false}}},
      // After FMENU everything is strings; an empty one counts, the end does not.
      {std::string("\0\x58" "A\0\0B", 6),
       {{Kind::extended_key, 0, 0x58, "", false},
        {Kind::string, 0, 0, "A", false},
        {Kind::string, 0, 0, "", false},
        {Kind::string, 0, 0, "B", true}}},
      {std::string("\0\x58" "A\0\x1B\x01\0", 7),
       {{Kind::extended_key, 0, 0x58, "", false},
        {Kind::string, 0, 0, "A", false},
        {Kind::string, 0, 0, "\x1B\x01", false}}},
      {std::string("\0\x58", 2), {{Kind::extended_key, 0, 0x58, "", false}}},
      {std::string("\0\x5A", 2), {{Kind::extended_key, 0, 0x5A, "", false}}},
      {std::string("\0\x5A" "PART", 6),
       {{Kind::extended_key, 0, 0x5A, "", false}, {Kind::string, 0, 0, "PART", true}}},
      // A selection cut by the end of the file.
      {std::string("\r\xFF" "Ad", 4), {{Kind::menu_selection, 0, 0, "Ad", true}}},
      {std::string("\r\xFF", 2), {{Kind::menu_selection, 0, 0, "", true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_body(c.body), c.entries) << printable(c.body);
}

TEST(CompiledForm, LongTextsComeInPiecesOfTheLimit) {
  // With a limit of 3, seven characters come as 3, 3 and 1. The FCHAIN pair between the long texts
  // shows that the closing zero of the first was consumed.
  const std::string body = std::string("\r\xFF" "abcdefg\0\0\x5A" "12345678\0", 21);
  const std::vector<Seen> expected = {
      {Kind::menu_selection, 0, 0, "abc|def|g", false},
      {Kind::extended_key, 0, 0x5A, "", false},
      {Kind::string, 0, 0, "123|456|78", false},
  };
  EXPECT_EQ(read_body(body, 3), expected);
}

TEST(CompiledForm, TypedRunsStopAtTheFirstOtherPair) {
  // Typed characters run from blank to '~', and 0xC4; these pairs are not.
  const char others[][2] = {{'\x1F', 'a'}, {'\x7F', 'a'}, {'\x80', 'a'}, {'\xC3', 'a'},
                            {'\r', '\xFF'}, {'\0', 'S'},   {'\x1B', '\x01'}};
  const std::string typed = std::string(" ~\xC4" "aZ}\\\"") + "0123456789abcdefghijklm";
  // The foreign pair is moved through positions 0 to 20, so that a run is stopped at once, early
  // and late.
  for (std::size_t at = 0; at <= 20; ++at) {
    for (const auto& other : others) {
      std::string body;
      for (std::size_t i = 0; i < 24; ++i) {
        if (i == at) {
          body.append(other, 2);
        } else {
          body += typed[i];
          body += '\x1E';
        }
      }
      MemoryReadable file(body);
      // Holds all 48 bytes of the body, so a short run can come from the foreign pair alone and
      // not from the end of the buffer.
      InputBuffer in(file, 4096);
      BodyReader reader(in);
      char out[64 + BodyReader::kTypedRunSlack] = {};
      ASSERT_EQ(reader.take_typed_run(out, 64), at) << at;
      EXPECT_EQ(std::string(out, at), typed.substr(0, at));
      BodyEntry entry;
      // The pair that stopped the run must still be there for next. The cast is needed because
      // 0x80 may be negative as a plain char.
      reader.next(&entry);
      EXPECT_EQ(entry.first, static_cast<std::uint8_t>(other[0])) << at;
    }
  }
  // At most the given number, and only what is buffered.
  const std::string run = "a\x1E" "b\x30" "c\x2E" "d\x20" "e\x12";
  MemoryReadable file(run);
  InputBuffer in(file, 4096);
  BodyReader reader(in);
  char out[16 + BodyReader::kTypedRunSlack];
  // Five pairs taken with a limit of 3 give 3, then the remaining 2, then 0; the scan codes are
  // dropped from the output.
  EXPECT_EQ(reader.take_typed_run(out, 3), 3u);
  EXPECT_EQ(reader.take_typed_run(out + 3, 16), 2u);
  EXPECT_EQ(std::string(out, 5), "abcde");
  EXPECT_EQ(reader.take_typed_run(out, 16), 0u);
}

}  // namespace
}  // namespace lorvik::cmdfile
