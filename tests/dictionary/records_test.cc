// Byte layouts of the release 4 dictionary records, written out by hand.
#include "dictionary/records.h"

#include <gtest/gtest.h>

#include <string>

namespace lorvik::dictionary {
namespace {

// The iterator pair copies the full length, so zero bytes inside a record neither end the string
// nor hide a difference after them.
std::string text_of(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}
// Returns a view into s, not a copy, so s must outlive the span. A temporary passed inside a
// decode call lives only until that statement ends.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string zeros(std::size_t n) { return std::string(n, '\0'); }

TEST(FileRecord, LayoutIsNinetySevenBytes) {
  FileRecord r;
  r.id = 0x0102;
  r.name = make_name("Customers");
  r.location = make_location("CUST.DAT");
  r.flags = file_flags::relative_location;
  r.reserved[9] = 0x5A;
  // The parts add up to 2 for the id, 20 for the name, 64 for the location, 1 for the flags and 10
  // reserved bytes. The id 0x0102 is stored low byte first, and 0x5A in the last reserved byte
  // shows as Z.
  const std::string expected = std::string("\x02\x01", 2) + "Customers" + blanks(11) +
                               "CUST.DAT" + blanks(56) + "\x10" + zeros(9) + "Z";
  ASSERT_EQ(expected.size(), 97u);
  EXPECT_EQ(text_of(r.encode()), expected);

  const FileRecord back = FileRecord::decode(bytes_of(expected));
  EXPECT_EQ(back.id, 0x0102);
  EXPECT_EQ(view_of(back.name), "Customers" + blanks(11));
  EXPECT_EQ(trim_blanks(view_of(back.location)), "CUST.DAT");
  EXPECT_EQ(back.flags, 0x10);
  EXPECT_EQ(back.reserved[9], 0x5A);
}

TEST(FieldRecord, LayoutIsThirtyTwoBytes) {
  FieldRecord r;
  r.id = 7;
  r.file_id = 0x0203;
  r.name = make_name("Amount");
  r.type = code_of(Type::decimal);
  r.offset = 0x0123;
  r.size = 6;
  r.decimals = 2;
  r.flags = 0x8001;
  // The explicit lengths 4 and 8 are needed because the literals hold zero bytes, which would
  // otherwise cut them short. After the name come type 05, offset 0x0123 as 23 01, size 06 00,
  // decimals 02 and flags 0x8001 as 01 80.
  const std::string expected = std::string("\x07\x00\x03\x02", 4) + "Amount" + blanks(14) +
                               std::string("\x05\x23\x01\x06\x00\x02\x01\x80", 8);
  ASSERT_EQ(expected.size(), 32u);
  EXPECT_EQ(text_of(r.encode()), expected);

  const FieldRecord back = FieldRecord::decode(bytes_of(expected));
  EXPECT_EQ(back.encode(), r.encode());
  EXPECT_FALSE(back.is_supplemental_index());
}

TEST(FieldRecord, SupplementalIndexEntryKeepsItsNumberInTheOffsetWord) {
  // Type byte 0xFF marks the entry as a supplemental index; the word after it, 03 00, is then the
  // index number 3 and not a position in the record.
  const std::string stored = std::string("\x09\x00\x01\x00", 4) + "By City" + blanks(13) +
                             std::string("\xFF\x03\x00\x00\x00\x00\x00\x00", 8);
  const FieldRecord r = FieldRecord::decode(bytes_of(stored));
  EXPECT_TRUE(r.is_supplemental_index());
  EXPECT_EQ(r.supplemental_index_number(), 3);
}

TEST(IndexRecord, LayoutIsFiveWords) {
  IndexRecord r{0x0001, 0x0302, 2, 1, 0x0131};
  const std::string expected("\x01\x00\x02\x03\x02\x00\x01\x00\x31\x01", 10);
  EXPECT_EQ(text_of(r.encode()), expected);
  const IndexRecord back = IndexRecord::decode(bytes_of(expected));
  EXPECT_EQ(back.encode(), r.encode());
}

TEST(AttributeRecord, HeaderThenValue) {
  const AttributeRecord r = AttributeRecord::make(0x0A0B, AttributeKind::heading, "Total");
  // The header takes 5 bytes: the field id low byte first, the kind as a letter, and the value's
  // length as a word. The value follows without a terminator.
  EXPECT_EQ(text_of(r.encode()), std::string("\x0B\x0A" "H\x05\x00", 5) + "Total");

  const AttributeRecord back = AttributeRecord::decode(r.encode());
  EXPECT_EQ(back.field_id, 0x0A0B);
  EXPECT_EQ(back.kind, 'H');
  EXPECT_EQ(back.size, 5);
  EXPECT_EQ(text_of(back.value), "Total");
  EXPECT_TRUE(back.complete());
}

TEST(AttributeRecord, LengthWordBeyondTheRecordIsNotReadPast) {
  // The length word says 200 but only 3 value bytes are there.
  const std::string stored("\x01\x00" "M\xC8\x00" "9.9", 8);
  // The size keeps the stored 200 (0xC8) while the value holds just the bytes present, and
  // complete() tells the two cases apart.
  const AttributeRecord r = AttributeRecord::decode(bytes_of(stored));
  EXPECT_EQ(r.size, 200);
  EXPECT_EQ(text_of(r.value), "9.9");
  EXPECT_FALSE(r.complete());
}

TEST(AttributeRecord, ListValueForms) {
  // A zero byte follows each value, the last one included: 3 + 1 for Red and 5 + 1 for Don't give
  // 10 bytes.
  EXPECT_EQ(encode_value_list({"Red", "Don't"}), std::string("Red\0Don't\0", 10));
  EXPECT_EQ(encode_range_list({{"a", "b"}, {"c", "d"}}), std::string("a\0b\0c\0d\0", 8));
  // Single characters stand as they are and a zero byte between two characters marks a range, so
  // '-' can be listed as an ordinary character.
  EXPECT_EQ(encode_character_list({'x', {'a', 'z'}, '-'}), std::string("xa\0z-", 5));
}

TEST(ViewRecord, HeaderLengthPayloadAndTwoZeroBytes) {
  // The 26 bytes around the payload are 20 for the name, version, section, a length word and two
  // closing zeros. The length word counts the payload alone, 3 here, and decoding drops the zeros
  // again.
  const ViewRecord r = ViewRecord::make("Sales", 2, 1, Bytes{0xFF, 0xFF, 0x07});
  const std::string expected = "Sales" + blanks(15) + std::string("\x02\x01\x03\x00", 4) +
                               std::string("\xFF\xFF\x07\x00\x00", 5);
  ASSERT_EQ(expected.size(), 3u + 26u);
  EXPECT_EQ(text_of(r.encode()), expected);

  const ViewRecord back = ViewRecord::decode(bytes_of(expected));
  EXPECT_EQ(view_of(back.name), view_of(r.name));
  EXPECT_EQ(back.version, 2);
  EXPECT_EQ(back.section, 1);
  EXPECT_EQ(back.payload, r.payload);
}

TEST(Records, ShortBytesDecodeAsZerosWithoutReadingPast) {
  // The first 30 bytes of a field record (the older form).
  FieldRecord full;
  full.id = 4;
  full.name = make_name("Qe$Dec");
  full.flags = 0xFFFF;
  const auto bytes = full.encode();
  // Flags start at offset 30, so this cut leaves them out entirely. They were set to 0xFFFF above
  // so that a read past the span would show.
  const FieldRecord r = FieldRecord::decode(std::span<const std::uint8_t>(bytes).first(30));
  EXPECT_EQ(r.id, 4);
  EXPECT_EQ(r.flags, 0);

  // The literal is split because C is a hex digit and would be taken into the \x00 escape. The
  // absent rest of the name decodes as zeros, not as the blanks make_name fills with.
  const FileRecord f = FileRecord::decode(bytes_of(std::string("\x05\x00" "Cu", 4)));
  EXPECT_EQ(f.id, 5);
  EXPECT_EQ(view_of(f.name), std::string("Cu") + zeros(18));
  EXPECT_EQ(f.flags, 0);

  const ViewRecord v = ViewRecord::decode(bytes_of("Sales"));
  EXPECT_EQ(v.payload_length, 0);
  EXPECT_TRUE(v.payload.empty());
}

TEST(Types, CodesAndTexts) {
  const std::vector<std::string> texts = {"STRING",  "INTEGER", "FLOAT",   "DATE",   "TIME",
                                          "DECIMAL", "MONEY",   "LOGICAL", "NUMERIC", "BFLOAT",
                                          "LSTRING", "ZSTRING", "NOTE",    "LVAR"};
  for (std::uint8_t code = 0; code < texts.size(); ++code) {
    EXPECT_EQ(type_text(code), texts[code]) << int{code};
  }
  // Codes run from 0 to 13, so 14 is the first one without a text; an unknown code gives an empty
  // text instead of failing.
  EXPECT_EQ(type_text(14), "");
  EXPECT_EQ(type_text(kSupplementalIndexType), "");
  EXPECT_EQ(code_of(Type::lvar), 13);

  std::string text_types;
  // The counter is wider than a byte because a std::uint8_t would wrap to 0 before reaching 256
  // and the loop would not end.
  for (unsigned code = 0; code < 256; ++code) {
    if (is_text_type(static_cast<std::uint8_t>(code))) text_types += std::to_string(code) + " ";
  }
  EXPECT_EQ(text_types, "0 10 11 12 13 ");
}

TEST(Names, BlankFilledAndTrimmed) {
  // Names are cut at 20 characters without an error, so two long names that differ later become
  // the same stored name.
  EXPECT_EQ(view_of(make_name("A name longer than twenty")), "A name longer than t");
  EXPECT_EQ(trim_blanks("  Two words   "), "Two words");
  EXPECT_EQ(trim_trailing_blanks("  99.9  "), "  99.9");
  EXPECT_EQ(trim_blanks(blanks(20)), "");
}

}  // namespace
}  // namespace lorvik::dictionary
