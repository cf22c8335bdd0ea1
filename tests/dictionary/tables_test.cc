// Dictionary file names and the file specifications the tables are created with.
#include "dictionary/tables.h"

#include <gtest/gtest.h>

#include <string>

namespace lorvik::dictionary {
namespace {

struct NameCase {
  std::string directory;
  Table table;
  std::string path;
};

// A backslash is put between directory and file name unless the directory is empty or already ends
// in a backslash or a colon. After "C:" it must stay out, since "C:\" means the root and not the
// drive's current directory.
TEST(DictionaryFileName, JoinsDirectoryAndTableFile) {
  const NameCase cases[] = {
      {"", Table::file, "file.ddf"},
      {"C:", Table::field, "C:field.ddf"},
      {"\\DICT\\", Table::index, "\\DICT\\index.ddf"},
      {"\\DICT", Table::file, "\\DICT\\file.ddf"},
      {"\\DICT", Table::attrib, "\\DICT\\attrib.ddf"},
      {"C:\\", Table::file, "C:\\file.ddf"},
      {"D:DATA", Table::field, "D:DATA\\field.ddf"},
      {"..", Table::index, "..\\index.ddf"},
      // The view table always comes from the current directory.
      {"\\DICT", Table::view, "view.ddf"},
      {"", Table::view, "view.ddf"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(dictionary_file_name(c.directory, c.table), c.path) << c.directory;
  }
  // The rule that the view table ignores the directory belongs to dictionary_file_name; this join
  // uses whatever directory it is given.
  EXPECT_EQ(join_dictionary_path("\\VIEWS", "view.ddf"), "\\VIEWS\\view.ddf");
}

// The attribute table: fields of sizes 2, 1, 2 and a NOTE of 255.
TEST(FileSpecification, AttributeTable) {
  // The record length covers just the fixed part, 2 + 1 + 2 = 5; the NOTE is left out of it. The
  // two segments form a single key, because bit 0x10 in the first one's flags (0x16) joins it to
  // the next. Positions count from 1, so the field at offset 2 has position 3.
  const FileSpecification spec = file_specification(table_definition(Table::attrib));
  EXPECT_EQ(spec.record_length, 5);
  EXPECT_EQ(spec.page_size, 512);
  EXPECT_EQ(spec.file_flags, 1);
  EXPECT_EQ(spec.key_count(), 1);
  ASSERT_EQ(spec.segments.size(), 2u);
  EXPECT_EQ(spec.segments[0].position, 1);
  EXPECT_EQ(spec.segments[0].length, 2);
  EXPECT_EQ(spec.segments[0].flags, 0x16);
  EXPECT_EQ(spec.segments[1].position, 3);
  EXPECT_EQ(spec.segments[1].length, 1);
  EXPECT_EQ(spec.segments[1].flags, 0x02);
  EXPECT_FALSE(spec.collating);

  const auto buffer = spec.encode();
  ASSERT_TRUE(buffer);
  // Header: length 5, page 512, 1 key, 0 records, flags 1, reserved, 0 pages.
  const std::array<std::uint8_t, 16> header = {5, 0, 0, 2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), buffer->begin()));
  // Segment 1 at offset 32: position 3, length 1, flags 2; nothing after it.
  const std::array<std::uint8_t, 6> seg1 = {3, 0, 1, 0, 2, 0};
  EXPECT_TRUE(std::equal(seg1.begin(), seg1.end(), buffer->begin() + 32));
  // The 6 bytes checked above end at 38. With no collating sequence in this specification, the
  // remainder of the buffer must be zero.
  EXPECT_TRUE(std::all_of(buffer->begin() + 38, buffer->end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(FileSpecification, ViewTableCarriesTheUpperSequence) {
  // The fixed part ends after name, version and section, 20 + 1 + 1 = 22 bytes. The first key's
  // flags 0x23 combine duplicates (0x01) with the collating sequence (0x20); the second key is the
  // section byte at offset 21, hence position 22.
  const FileSpecification spec = file_specification(table_definition(Table::view));
  EXPECT_EQ(spec.record_length, 22);
  EXPECT_EQ(spec.file_flags, 1);
  EXPECT_EQ(spec.key_count(), 2);
  ASSERT_EQ(spec.segments.size(), 2u);
  EXPECT_EQ(spec.segments[0].flags, 0x23);
  EXPECT_EQ(spec.segments[1].position, 22);
  EXPECT_EQ(spec.segments[1].length, 1);
  EXPECT_EQ(spec.segments[1].flags, 0x03);

  const auto buffer = spec.encode();
  ASSERT_TRUE(buffer);
  // The collating sequence follows the 16-byte header and two 16-byte segments, at 48. It takes a
  // tag byte, an 8-character name and a 256-byte table, 265 bytes together, and so ends at 313.
  const std::size_t at = 16 + 2 * 16;
  EXPECT_EQ((*buffer)[at], 0xAC);
  EXPECT_EQ(std::string(buffer->begin() + at + 1, buffer->begin() + at + 9), "UPPER   ");
  const std::uint8_t* table = buffer->data() + at + 9;
  // The checks sit at the edges of the mapped ranges. The letters a to z move down by 0x20, and so
  // do 0xE1 to 0xFA, the same letters with the top bit set; the neighbours '`', '{' and 0xE0 must
  // map to themselves.
  EXPECT_EQ(table[std::uint8_t{'a'}], 'A');
  EXPECT_EQ(table[std::uint8_t{'z'}], 'Z');
  EXPECT_EQ(table[std::uint8_t{'A'}], 'A');
  EXPECT_EQ(table[std::uint8_t{'{'}], '{');
  EXPECT_EQ(table[std::uint8_t{'`'}], '`');
  EXPECT_EQ(table[0xE1], 0xC1);
  EXPECT_EQ(table[0xFA], 0xDA);
  EXPECT_EQ(table[0xE0], 0xE0);
  EXPECT_EQ(table[0x80], 0x80);
  EXPECT_EQ(at + 265, 313u);
}

// The field table: the four keys, as an older table converted would have them.
TEST(FileSpecification, FieldTable) {
  const FileSpecification spec = file_specification(table_definition(Table::field));
  EXPECT_EQ(spec.record_length, 32);
  EXPECT_EQ(spec.file_flags, 0);
  EXPECT_EQ(spec.key_count(), 4);
  // Five segments make four keys, since the fourth segment carries 0x10 and continues into the
  // fifth.
  ASSERT_EQ(spec.segments.size(), 5u);
  struct Seg {
    std::uint16_t position, length, flags;
    std::uint8_t type;
  };
  // Bit 0x100 goes with an extended type byte: the two segments that set it have type 1, the
  // others 0.
  const Seg expected[] = {
      {1, 2, 0x102, 1},  // key 0: field id, unique, compared as an integer
      {3, 2, 0x103, 1},  // key 1: file id, duplicates
      {5, 20, 0x23, 0},  // key 2: name, duplicates, case-insensitive
      {3, 2, 0x16, 0},   // key 3: file id ...
      {5, 20, 0x22, 0},  //        ... and name
  };
  for (std::size_t i = 0; i < spec.segments.size(); ++i) {
    EXPECT_EQ(spec.segments[i].position, expected[i].position) << i;
    EXPECT_EQ(spec.segments[i].length, expected[i].length) << i;
    EXPECT_EQ(spec.segments[i].flags, expected[i].flags) << i;
    EXPECT_EQ(spec.segments[i].extended_type, expected[i].type) << i;
  }
  EXPECT_EQ(spec.collating, recman::upper_collating_sequence());
  const auto buffer = spec.encode();
  ASSERT_TRUE(buffer);
  EXPECT_EQ((*buffer)[16 + 10], 1);  // the extended type byte of segment 0
  // Here the sequence starts at 16 + 5 * 16 = 96, because its place moves with the number of
  // segments.
  EXPECT_EQ((*buffer)[16 + 5 * 16], 0xAC);
}

TEST(FileSpecification, FileAndIndexTables) {
  const FileSpecification file = file_specification(table_definition(Table::file));
  // The lengths 97 and 10 must equal the encoded sizes of FileRecord and IndexRecord, as those
  // bytes are what the tables store.
  EXPECT_EQ(file.record_length, 97);
  EXPECT_EQ(file.key_count(), 2);
  EXPECT_FALSE(file.collating);
  ASSERT_EQ(file.segments.size(), 2u);
  EXPECT_EQ(file.segments[1].position, 3);
  EXPECT_EQ(file.segments[1].length, 20);
  EXPECT_EQ(file.segments[1].flags & 0x01, 0);  // file names are unique

  const FileSpecification index = file_specification(table_definition(Table::index));
  EXPECT_EQ(index.record_length, 10);
  EXPECT_EQ(index.key_count(), 2);
  ASSERT_EQ(index.segments.size(), 2u);
  EXPECT_EQ(index.segments[0].position, 1);
  EXPECT_EQ(index.segments[1].position, 3);
  // Both index keys must allow duplicates: an index with two segments has two rows, and they share
  // the file id.
  EXPECT_EQ(index.segments[0].flags & 0x01, 0x01);
  EXPECT_EQ(index.segments[1].flags & 0x01, 0x01);
}

// For 513 the length less one is 512, bit 9 is set and the page is 1024. For 1025 it is 1024, bit
// 9 is clear and the page is 512, smaller than the record. The page size is therefore a first
// proposal, which write_table raises while the record manager refuses it.
TEST(FileSpecification, PageSizeFollowsBitNineOfTheLengthLessOne) {
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {
      {1, 512}, {512, 512}, {513, 1024}, {1024, 1024}, {1025, 512}, {1537, 1024}};
  for (const auto& [length, page] : cases) {
    // A single string field makes the record length equal to the tested length, and the empty
    // index list gives no keys.
    const TableDefinition def{"T", "t.ddf", 0, {FieldDefinition{"F", Type::string, length}}, {}};
    const FileSpecification spec = file_specification(def);
    EXPECT_EQ(spec.record_length, length);
    EXPECT_EQ(spec.page_size, page) << length;
    EXPECT_EQ(spec.key_count(), 0);
  }
}

// The limit counts segments, not keys. One more than 24 makes encode return an empty optional, so
// callers must test the result before using the buffer.
TEST(FileSpecification, NoMoreThanTwentyFourSegments) {
  FileSpecification spec;
  spec.segments.resize(24, KeySegment{1, 2, 0, 0, 0, 0});
  EXPECT_TRUE(spec.encode());
  spec.segments.resize(25, KeySegment{1, 2, 0, 0, 0, 0});
  EXPECT_FALSE(spec.encode());
}

TEST(TableDefinitions, OffsetsAndNames) {
  const TableDefinition& field = table_definition(Table::field);
  EXPECT_EQ(field.name, "Q$Field");
  const std::vector<std::uint16_t> offsets = field_offsets(field);
  ASSERT_EQ(field.fields.size(), 8u);
  // Qe$Dec at 29 with size 1, Qe$Flags at 30 with size 2.
  EXPECT_EQ(field.fields[6].name, "Qe$Dec");
  EXPECT_EQ(offsets[6], 29);
  EXPECT_EQ(field.fields[7].name, "Qe$Flags");
  EXPECT_EQ(offsets[7], 30);
  EXPECT_EQ(table_definition(Table::attrib).name, "Q$Attrib");
  EXPECT_EQ(table_definition(Table::view).name, "Q$View");
  // The fourth view field starts at 22, exactly where the fixed record length of the view table
  // ends.
  EXPECT_EQ(field_offsets(table_definition(Table::view))[3], 22);
  for (Table t : kAllTables) {
    EXPECT_EQ(table_definition(t).location, table_file_name(t));
    // These are the dictionary's own flags, where 0x10 is the relative location bit. They are not
    // the file_flags of a FileSpecification, which are 0 or 1 for these tables.
    EXPECT_EQ(table_definition(t).file_flags, 0x10);
  }
}

// The attribute table as it is registered in the dictionary.
TEST(DefinitionRecords, AttributeTable) {
  // No ids are assigned at this stage: the file id is 0, also in the index rows, and an index row
  // names its field by position in the list. The offsets 0, 2, 3 and 5 are running sums of the
  // sizes before them.
  const DefinitionRecords d = definition_records(table_definition(Table::attrib));
  EXPECT_EQ(view_of(d.file.name), "Q$Attrib" + std::string(12, ' '));
  EXPECT_EQ(view_of(d.file.location), "attrib.ddf" + std::string(54, ' '));
  EXPECT_EQ(d.file.flags, 0x10);
  EXPECT_EQ(d.file.id, 0);
  struct Want {
    std::string name;
    std::uint8_t type;
    std::uint16_t offset, size;
  };
  const Want fields[] = {{"Qa$ID", 1, 0, 2}, {"Qa$Type", 0, 2, 1}, {"Qa$ASize", 1, 3, 2},
                         {"Qa$Attrs", 12, 5, 255}};
  ASSERT_EQ(d.fields.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(trim_blanks(view_of(d.fields[i].name)), fields[i].name);
    EXPECT_EQ(d.fields[i].type, fields[i].type) << i;
    EXPECT_EQ(d.fields[i].offset, fields[i].offset) << i;
    EXPECT_EQ(d.fields[i].size, fields[i].size) << i;
    EXPECT_EQ(d.fields[i].decimals, 0);
    EXPECT_EQ(d.fields[i].flags, 0);
  }
  ASSERT_EQ(d.index_rows.size(), 2u);
  // The field slot holds the field's position.
  EXPECT_EQ(d.index_rows[0].encode(), (IndexRecord{0, 0, 0, 0, 0x16}.encode()));
  // Both rows belong to index 0 and the fourth word counts its segments; the last word repeats the
  // segment flags of the file specification. The outer parentheses keep the macro from splitting
  // its arguments at the commas inside the braces.
  EXPECT_EQ(d.index_rows[1].encode(), (IndexRecord{0, 1, 0, 1, 0x02}.encode()));
}

}  // namespace
}  // namespace lorvik::dictionary
