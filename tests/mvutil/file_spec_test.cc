/*
 * Checks the byte form of a keyed file's description, its text form as create options, and the
 * parsers that read such text. Most tests start from one shared description: encoding it gives the
 * bytes that the decoding tests patch, lengthen or cut short, so a wrong encoder can also fail
 * those. The formatting test feeds a printed collating value back to its parser. The tests share
 * no state and may run in any order.
 */
#include "mvutil/file_spec.h"

#include <gtest/gtest.h>

namespace lorvik::mvutil {
namespace {

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Three segments make two keys: flag 0x10 in the second segment's 0x113 joins the third to it. The
// third has flag 0x20, which needs the collating sequence.
FileSpec two_key_spec() {
  FileSpec spec;
  spec.record_length = 32;
  spec.page_size = 512;
  spec.file_flags = 1;
  spec.segments = {{1, 2, 0x02, 0, 0, 0}, {3, 2, 0x113, 1, 0, 0}, {5, 20, 0x22, 0, 0x20, 0}};
  spec.collating = upper_collating_sequence();
  return spec;
}

TEST(FileSpec, EncodesTheCreateBytes) {
  // Numbers are little-endian, so page size 512 is 0x00, 0x02. The header counts keys, not
  // segments: 2 here, although three segment blocks follow.
  const std::vector<std::uint8_t> got = encode_file_spec(two_key_spec());
  std::vector<std::uint8_t> want = bytes_of({
      0x20, 0, 0x00, 0x02, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,     // header
      1, 0, 2, 0, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,        // segment 1
      3, 0, 2, 0, 0x13, 0x01, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,        // segment 2
      5, 0, 20, 0, 0x22, 0x00, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0,    // segment 3
      0xAC, 'U', 'P', 'P', 'E', 'R', ' ', ' ', ' ',
  });
  for (int i = 0; i < 256; ++i) {
    // Both letter ranges drop by 32: 0x61 becomes 0x41 and 0xE1 becomes 0xC1. Other bytes map to
    // themselves.
    const bool lower = (i >= 0x61 && i <= 0x7A) || (i >= 0xE1 && i <= 0xFA);
    want.push_back(static_cast<std::uint8_t>(lower ? i - 32 : i));
  }
  // The 265 bytes are one lead byte, an 8-byte name padded with blanks and the 256-byte table.
  ASSERT_EQ(got.size(), 16u + 3 * 16 + 265);
  EXPECT_EQ(got, want);
}

TEST(FileSpec, DecodesWhatStatReturns) {
  std::vector<std::uint8_t> bytes = encode_file_spec(two_key_spec());
  bytes[6] = 0x40;  // 0x00010040 records
  bytes[8] = 0x01;
  bytes[16 + 6] = 7;  // distinct values of key 0
  // The decoder must take its lengths from the header and ignore what follows the table.
  bytes.resize(bytes.size() + 100, 0xEE);  // the rest of the stat buffer
  std::string why;
  const std::optional<FileSpec> spec = decode_file_spec(bytes, &why);
  ASSERT_TRUE(spec) << why;
  EXPECT_EQ(spec->records, 0x10040u);
  EXPECT_EQ(spec->segments.size(), 3u);
  EXPECT_EQ(spec->segments[0].distinct_keys, 7u);
  EXPECT_EQ(spec->segments[1].extended_type, 1);
  EXPECT_EQ(spec->segments[2].null_value, 0x20);
  EXPECT_EQ(spec->key_count(), 2u);
  ASSERT_TRUE(spec->collating);
  EXPECT_EQ(*spec->collating, upper_collating_sequence());
}

TEST(FileSpec, RefusesASpecificationThatIsCutShort) {
  const std::vector<std::uint8_t> whole = encode_file_spec(two_key_spec());
  struct Case {
    std::size_t size;
    const char* why;
  };
  // The second size, 56 bytes, ends halfway through the third segment, so key 1 lacks its second
  // part.
  const Case cases[] = {
      {10, "the specification is shorter than its header"},
      {16 + 2 * 16 + 8, "the specification does not hold its 2 keys"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(decode_file_spec(std::span(whole).first(c.size), &why));
    EXPECT_EQ(why, c.why);
  }
  // Without room for the collating sequence the keys still decode.
  std::string why;
  const std::optional<FileSpec> spec = decode_file_spec(std::span(whole).first(16 + 48), &why);
  ASSERT_TRUE(spec);
  EXPECT_FALSE(spec->collating);
}

TEST(FileSpec, FormatsAsCreateOptions) {
  FileSpec spec = two_key_spec();
  // Bit 0x01 is printed as --variable and only the remaining 0x200 as --file-flags.
  spec.file_flags = 0x0201;
  spec.preallocate = 3;
  // Trailing zero fields are left out, but a zero type is kept when a null value follows it, as in
  // 5:20:0x22:0:0x20.
  EXPECT_EQ(format_file_spec(spec),
            "--record-length 32\n"
            "--page-size 512\n"
            "--variable\n"
            "--file-flags 0x200\n"
            "--preallocate 3\n"
            "--segment 1:2:0x2\n"
            "--segment 3:2:0x113:1\n"
            "--segment 5:20:0x22:0:0x20\n"
            "--collate upper\n");

  FileSpec other;
  other.record_length = 4;
  other.page_size = 1024;
  other.segments = {{1, 4, 0x20, 0, 0, 0}};
  CollatingSequence c;
  c.name = {'A', 'B', 0, 0, 0, 0, 0, 0};
  // A descending table matches no named sequence, so it is printed in hex, from FFFEFD to 020100.
  for (int i = 0; i < 256; ++i) c.table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
  other.collating = c;
  const std::string text = format_file_spec(other);
  const std::string prefix = "--record-length 4\n--page-size 1024\n--segment 1:4:0x20\n--collate hex:4142000000000000FFFEFD";
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
  EXPECT_EQ(text.substr(text.size() - 7), "020100\n");
  // What is printed is read back the same.
  const std::size_t value = text.find("hex:");
  EXPECT_EQ(parse_collating(text.substr(value, text.size() - value - 1)), c);
}

TEST(FileSpec, ParsesNumbersAndSegments) {
  struct NumberCase {
    const char* text;
    std::uint32_t max;
    std::optional<std::uint32_t> want;
  };
  const NumberCase numbers[] = {
      {"0", 10, 0},         {"4096", 0xFFFF, 4096}, {"0x1F", 0xFFFF, 31}, {"0X10", 0xFFFF, 16},
      {"65536", 0xFFFF, {}}, {"0x", 10, {}},          {"", 10, {}},         {"-1", 10, {}},
      {"12a", 100, {}},      {"0x1g", 100, {}},       {"+5", 10, {}},       {"11", 10, {}},
  };
  // The whole text must be a number within max: "12a" fails on its last letter, "11" because it
  // exceeds 10.
  for (const NumberCase& c : numbers) {
    EXPECT_EQ(parse_number(c.text, c.max), c.want) << c.text;
  }

  const std::optional<KeySegment> full = parse_segment("0x10:20:0x123:7:0x20");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->position, 16);
  EXPECT_EQ(full->length, 20);
  EXPECT_EQ(full->flags, 0x123);
  EXPECT_EQ(full->extended_type, 7);
  EXPECT_EQ(full->null_value, 0x20);
  // The bad texts include too few and too many fields, an empty field, flags above 16 bits and a
  // type above 8 bits.
  for (const char* bad : {"1:2", "1:2:3:4:5:6", "1::3", "1:2:0x10000", "1:2:3:256", "a:2:3", ""}) {
    EXPECT_FALSE(parse_segment(bad)) << bad;
  }
  EXPECT_FALSE(parse_collating("lower"));
  EXPECT_FALSE(parse_collating("hex:00"));
}

}  // namespace
}  // namespace lorvik::mvutil
