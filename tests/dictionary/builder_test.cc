// Dictionaries written by the builder and read back through the record
// manager the way the programs read them.
#include "dictionary/builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "mervane/resident.h"
#include "support/temp_dir.h"

namespace lorvik::dictionary {
namespace {

namespace op = recman::op;
using testing::TempDir;

// Names are stored at a fixed width, so the padding has to go before comparing. The result is a
// copy because callers pass names inside temporary read results, and a view into those would
// dangle after the statement.
std::string name_of(const Name& n) { return std::string(trim_blanks(view_of(n))); }

// Gives each test its own directory and a caller that reaches the resident record manager. Tests
// build tables into the directory, then open them through a Dictionary, so the writer and the
// reader are checked against each other.
class BuiltDictionary : public ::testing::Test {
 protected:
  TempDir dir;
  recman::Caller caller{recman::kDeftransPolicy, mervane::resident_machine()};

  std::vector<std::string> files_on_disk() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename().string());
    }
    // directory_iterator promises no order, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(BuiltDictionary, AFileDefinitionReadsBackAsDeclared) {
  DictionaryBuilder b(dir.path());
  // Declaration order matters here: it decides the field ids and offsets, and the index numbers,
  // which count from 0. The supplemental index comes third and so becomes number 2.
  b.file("Customers", "CUST.DAT")
      .field("Number", Type::integer, 4)
      .field("Name", Type::string, 30)
      .field("City", Type::string, 20)
      .index({"Number"})
      .index({"Name", {"City", flags::descending}}, flags::duplicates | flags::case_insensitive)
      .supplemental_index("By City", {"City"}, flags::duplicates)
      .attribute("Name", AttributeKind::heading, "Customer")
      .attribute("City", AttributeKind::value_list, encode_value_list({"Oslo", "Rome"}));
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  EXPECT_EQ(files_on_disk(),
            (std::vector<std::string>{"ATTRIB.DDF", "FIELD.DDF", "FILE.DDF", "INDEX.DDF"}));

  Dictionary dict(caller, dir.path(), std::string(default_owner_name()));
  ASSERT_EQ(dict.open(Kind::file_definition), recman::status::ok);
  // Key 1 of the file table finds a file by its name; key 0, used in later tests, goes by id.
  const Read<FileRecord> file = dict.read_file(op::get_equal, 1, name_key("Customers"));
  ASSERT_EQ(file.status, recman::status::ok);
  EXPECT_EQ(file.record.id, 1);
  EXPECT_EQ(std::string(trim_blanks(view_of(file.record.location))), "CUST.DAT");

  // The fields of the file along key 1, in the order declared.
  std::vector<std::string> fields;
  std::vector<std::uint16_t> ids;
  // get_equal lands on the first field of file 1 and get_next continues from there. The file id
  // test ends the loop, because the key runs on into the fields of the next file. Another read of
  // the field table inside the loop would move the position that get_next continues from.
  for (auto r = dict.read_field(op::get_equal, 1, id_key(1)); r.ok() && r.record.file_id == 1;
       r = dict.read_field(op::get_next, 1)) {
    fields.push_back(name_of(r.record.name) + "/" + std::to_string(r.record.type) + "/" +
                     std::to_string(r.record.offset) + "/" + std::to_string(r.record.size));
    ids.push_back(r.record.id);
  }
  // Each offset is the sum of the sizes before it: 0, then 4, then 4 + 30 = 34. The supplemental
  // index has an entry of its own among the fields, with type 255, its index number 2 in the
  // offset and size 0.
  EXPECT_EQ(fields, (std::vector<std::string>{"Number/1/0/4", "Name/0/4/30", "City/0/34/20",
                                              "By City/255/2/0"}));
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{1, 2, 3, 4}));

  // The segments along key 0, in index and segment order, with their flags.
  std::vector<std::string> segments;
  for (auto r = dict.read_index(op::get_equal, 0, id_key(1)); r.ok() && r.record.file_id == 1;
       r = dict.read_index(op::get_next, 0)) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%u.%u field %u flags %#x", r.record.number, r.record.segment,
                  r.record.field_id, r.record.flags);
    segments.push_back(buf);
  }
  // The flags add up per segment. Name has duplicates 0x01, the continuation flag 0x10 and
  // case-insensitive 0x20, together 0x31. City, the last segment, has case-insensitive 0x20 and
  // descending 0x40, together 0x60, without the duplicates flag. The supplemental index has 0x80
  // and duplicates 0x01, together 0x81.
  EXPECT_EQ(segments, (std::vector<std::string>{"0.0 field 1 flags 0",
                                                "1.0 field 2 flags 0x31",
                                                "1.1 field 3 flags 0x60",
                                                "2.0 field 3 flags 0x81"}));

  // Field by id (key 0), field by file and name (key 3), field by name (key 2).
  EXPECT_EQ(name_of(dict.read_field(op::get_equal, 0, id_key(3)).record.name), "City");
  EXPECT_EQ(dict.read_field(op::get_equal, 3, file_field_key(1, "Name")).record.id, 2);
  // The stored name is "Name", so this also shows that the name key ignores case.
  EXPECT_EQ(dict.read_field(op::get_equal, 2, name_key("NAME")).record.id, 2);

  // The attribute table is not among those that open() opens for a file definition, so it needs
  // this call before any attribute is read.
  ASSERT_EQ(dict.open_attributes(), recman::status::ok);
  const auto heading = dict.read_attribute(op::get_equal, 0, attribute_key(2, AttributeKind::heading),
                                           kHeadingReadLength);
  ASSERT_EQ(heading.status, recman::status::ok);
  EXPECT_EQ(std::string(heading.record.value.begin(), heading.record.value.end()), "Customer");
  const auto list = dict.read_attribute(op::get_equal, 0,
                                        attribute_key(3, AttributeKind::value_list), kListReadLength);
  ASSERT_EQ(list.status, recman::status::ok);
  // Each value takes its four letters and one byte more: 5 + 5 = 10.
  EXPECT_EQ(list.record.size, 10);
  // Field 3 does have a value list, so this miss shows that the kind is part of the key and not
  // just the field id.
  EXPECT_EQ(dict.read_attribute(op::get_equal, 0, attribute_key(3, AttributeKind::heading),
                                kHeadingReadLength)
                .status,
            recman::status::key_not_found);
  dict.close(Kind::file_definition);
}

TEST_F(BuiltDictionary, FileNamesListInKeyOrder) {
  DictionaryBuilder b(dir.path());
  // The names are declared out of order on purpose; a listing in declaration order would fail
  // below.
  for (const char* name : {"Parts", "Customers", "Orders", "Order Lines"}) b.file(name, "X.DAT");
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  Dictionary dict(caller, dir.path(), "");  // read-only without the owner name
  ASSERT_EQ(dict.open(Kind::file_definition), recman::status::ok);
  std::vector<std::string> names;
  for (auto r = dict.read_file(op::get_first, 1); r.ok(); r = dict.read_file(op::get_next, 1)) {
    names.push_back(name_of(r.record.name));
  }
  // "Order Lines" precedes "Orders" because they first differ at the sixth character, where a
  // blank sorts before an "s".
  EXPECT_EQ(names, (std::vector<std::string>{"Customers", "Order Lines", "Orders", "Parts"}));
  dict.close(Kind::file_definition);
}

TEST_F(BuiltDictionary, AnotherOwnerNameKeepsTheTablesClosed) {
  DictionaryBuilder b(dir.path());
  b.owner("Secret1").file("Customers", "CUST.DAT").field("Number", Type::integer, 4);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  Dictionary wrong(caller, dir.path(), "Secret2");
  // The refusal comes from opening, before any record could be read. The close that follows is
  // allowed although the opening failed.
  EXPECT_EQ(wrong.open(Kind::file_definition), recman::status::bad_owner);
  wrong.close(Kind::file_definition);
  Dictionary right(caller, dir.path(), "Secret1");
  EXPECT_EQ(right.open(Kind::file_definition), recman::status::ok);
  EXPECT_EQ(right.read_file(op::get_first, 1).status, recman::status::ok);
  right.close(Kind::file_definition);
}

TEST_F(BuiltDictionary, DamagedTablesGiveStatuses) {
  DictionaryBuilder b(dir.path());
  b.file("Customers", "CUST.DAT").field("Number", Type::integer, 4).index({"Number"});
  // Raw rows go in as given, without a matching declaration, which is how references that lead
  // nowhere get into otherwise normal tables. The build still succeeds.
  b.raw_field(FieldRecord{50, 99, make_name("Stray"), 0, 0, 4, 0, 0});  // file 99 is missing
  b.raw_index(IndexRecord{1, 999, 1, 0, 0});                         // field 999 is missing
  b.record_length(Table::file, 60);                                  // 60-byte file records
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();

  Dictionary dict(caller, dir.path(), std::string(default_owner_name()));
  ASSERT_EQ(dict.open(Kind::file_definition), recman::status::ok);
  const auto file = dict.read_file(op::get_first, 1);
  // This status belongs to the dictionary layer: the record manager itself delivers a short record
  // as a success. The part that did arrive is still decoded, so the length and the name below can
  // be checked.
  EXPECT_EQ(file.status, status::wrong_record_length);
  EXPECT_EQ(file.length, 60);
  EXPECT_EQ(name_of(file.record.name), "Customers");
  const auto stray = dict.read_field(op::get_equal, 0, id_key(50));
  ASSERT_EQ(stray.status, recman::status::ok);
  // Follows the stray field's reference as a reader would: the field is found, and only the step
  // to file 99 fails.
  EXPECT_EQ(dict.read_file(op::get_equal, 0, id_key(stray.record.file_id)).status,
            recman::status::key_not_found);
  // Key 1 of the index table goes by field id, while key 0 leads with the file id.
  const auto segment = dict.read_index(op::get_equal, 1, id_key(999));
  ASSERT_EQ(segment.status, recman::status::ok);
  EXPECT_EQ(dict.read_field(op::get_equal, 0, id_key(segment.record.field_id)).status,
            recman::status::key_not_found);
  dict.close(Kind::file_definition);
}

TEST_F(BuiltDictionary, LongerRecordsAnswerBufferTooShort) {
  DictionaryBuilder b(dir.path());
  b.file("Customers", "CUST.DAT").field("Number", Type::integer, 4).index({"Number"});
  // The reader offers 10 bytes for an index record, so 14 do not fit. Records that are too long
  // therefore fail in the record manager, whereas those too short get the dictionary's own
  // wrong_record_length.
  b.record_length(Table::index, 14);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  Dictionary dict(caller, dir.path(), std::string(default_owner_name()));
  ASSERT_EQ(dict.open(Kind::file_definition), recman::status::ok);
  EXPECT_EQ(dict.read_index(op::get_equal, 0, id_key(1)).status,
            recman::status::data_buffer_short);
  dict.close(Kind::file_definition);
}

TEST_F(BuiltDictionary, PlainFileOrMissingTableFailsTheOpening) {
  {
    DictionaryBuilder b(dir.path());
    b.file("Customers", "CUST.DAT").field("Number", Type::integer, 4);
    // The field table is the second of three to be opened, so one table opens before the failure
    // and one remains after it.
    b.not_keyed(Table::field);
    ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  }
  const std::string plain = dir.file("FIELD.DDF");
  const auto size_before = std::filesystem::file_size(plain);
  Dictionary dict(caller, dir.path(), std::string(default_owner_name()));
  EXPECT_EQ(dict.open(Kind::file_definition), recman::status::not_a_keyed_file);
  EXPECT_FALSE(dict.table(Table::index).is_open());  // not tried after the failure
  dict.close(Kind::file_definition);
  EXPECT_EQ(std::filesystem::file_size(plain), size_before);  // only read

  // remove returns false rather than throwing when a file is absent, so it does not matter whether
  // the first build wrote this one. The old FILE.DDF stays, and the second build has to succeed
  // with it present.
  std::filesystem::remove(dir.file("INDEX.DDF"));
  std::filesystem::remove(plain);
  DictionaryBuilder again(dir.path());
  again.file("Customers", "CUST.DAT");
  ASSERT_EQ(again.build(), recman::status::ok);
  // Now the last of the three openings fails, after FILE and FIELD have opened.
  std::filesystem::remove(dir.file("INDEX.DDF"));
  Dictionary missing(caller, dir.path(), std::string(default_owner_name()));
  EXPECT_EQ(missing.open(Kind::file_definition), recman::status::file_not_found);
  missing.close(Kind::file_definition);
}

// The view table comes from the current directory.
TEST_F(BuiltDictionary, ViewsAreReadFromTheCurrentDirectory) {
  TempDir views;
  DictionaryBuilder b(dir.path());
  b.view_directory(views.path());
  // Two sections share the name "Sales". With 24 bytes ahead of the payload, the first record has
  // 84 bytes and does not fit the 44-byte reads below; Backlog has 27 and does.
  b.view(ViewRecord::make("Sales", 2, 0, Bytes(60, 1)));
  b.view(ViewRecord::make("Sales", 2, 1, Bytes(5, 2)));
  b.view(ViewRecord::make("Backlog", 2, 0, Bytes(3, 3)));
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  EXPECT_FALSE(std::filesystem::exists(dir.file("VIEW.DDF")));

  // The current directory belongs to the whole process, so it must be put back even when a check
  // fails. That is why nothing between here and the restoring call uses ASSERT, which would return
  // early, and the open status is kept for later.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(views.path());
  Dictionary dict(caller, dir.path(), std::string(default_owner_name()));
  const recman::Status st = dict.open(Kind::view);
  std::vector<std::string> listed;
  if (st.ok()) {
    // A short buffer counts as a hit, because the name lies within the part that fits. get_greater
    // with the name just read skips its remaining sections, so each view is listed once; get_next
    // would list Sales twice.
    for (auto r = dict.read_view(op::get_first, 0, {}, 44);
         r.status.ok() || r.status == recman::status::data_buffer_short;
         r = dict.read_view(op::get_greater, 0, name_key(view_of(r.record.name)), 44)) {
      listed.push_back(name_of(r.record.name) + "/" + std::to_string(r.status.code()));
    }
    const auto sales = dict.read_view(op::get_equal, 0, name_key("SALES"), 1024);
    EXPECT_EQ(sales.status, recman::status::ok);
    EXPECT_EQ(sales.record.section, 0);
    EXPECT_EQ(sales.record.payload.size(), 60u);
    // With the position on section 0, the next record in key order is section 1 of the same view.
    EXPECT_EQ(dict.read_view(op::get_next, 0, {}, 1024).record.section, 1);
  }
  dict.close(Kind::view);
  std::filesystem::current_path(before);
  // Checked only now, with the directory restored, because a failed ASSERT leaves the test at
  // once.
  ASSERT_EQ(st, recman::status::ok);
  EXPECT_EQ(listed, (std::vector<std::string>{"Backlog/0", "Sales/22"}));
}

TEST_F(BuiltDictionary, OwnTablesAreDescribedFirst) {
  DictionaryBuilder b(dir.path());
  // Must take its ids before the first declared file for the result below: the four tables get 1
  // to 4 and Customers gets 5.
  b.describe_own_tables();
  b.file("Customers", "CUST.DAT").field("Number", Type::integer, 4);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  Dictionary dict(caller, dir.path(), "");
  ASSERT_EQ(dict.open(Kind::file_definition), recman::status::ok);
  std::vector<std::string> files;
  for (auto r = dict.read_file(op::get_first, 0); r.ok(); r = dict.read_file(op::get_next, 0)) {
    files.push_back(std::to_string(r.record.id) + " " + name_of(r.record.name) + " " +
                    std::string(trim_blanks(view_of(r.record.location))) + " " +
                    std::to_string(r.record.flags));
  }
  EXPECT_EQ(files, (std::vector<std::string>{"1 Q$File file.ddf 16", "2 Q$Field field.ddf 16",
                                             "3 Q$Index index.ddf 16",
                                             "4 Q$Attrib attrib.ddf 16", "5 Customers CUST.DAT 0"}));
  // Qe$Flags: the last field of the field table, at 30 with size 2.
  const auto flags = dict.read_field(op::get_equal, 3, file_field_key(2, "Qe$Flags"));
  ASSERT_EQ(flags.status, recman::status::ok);
  EXPECT_EQ(flags.record.offset, 30);
  EXPECT_EQ(flags.record.size, 2);
  dict.close(Kind::file_definition);
}

}  // namespace
}  // namespace lorvik::dictionary

namespace lorvik::dictionary {
namespace {

TEST(FieldIds, AreSixteenBitAndRepeatOnlyWhenAllowed) {
  DictionaryBuilder strict("unused");
  FileBuilder& f = strict.file("Wide", "WIDE.DAT");
  // Ids start at 1, so 65535 fields use up all the nonzero 16-bit values. The names may all be "F"
  // here, since it is the count that the failure text must mention.
  for (unsigned i = 0; i < 65535; ++i) f.field("F", Type::string, 1);
  EXPECT_EQ(strict.fields().back().id, 65535);
  f.field("F", Type::string, 1);
  EXPECT_EQ(strict.build(), recman::status::duplicate_key);  // key 0 of FIELD.DDF
  EXPECT_NE(strict.failure().find("more than 65535 fields"), std::string::npos) << strict.failure();

  DictionaryBuilder repeating("unused");
  repeating.repeat_field_ids();
  FileBuilder& g = repeating.file("Wide", "WIDE.DAT");
  for (unsigned i = 0; i < 65537; ++i) g.field("F", Type::string, 1);
  // Position i gets the id i % 65535 + 1: 65534 gives 65535, 65535 gives 1 and 65536 gives 2. The
  // numbering wraps to 1 and skips 0.
  EXPECT_EQ(repeating.fields()[65534].id, 65535);
  EXPECT_EQ(repeating.fields()[65535].id, 1);
  EXPECT_EQ(repeating.fields()[65536].id, 2);
}

}  // namespace
}  // namespace lorvik::dictionary

namespace lorvik::dictionary {
namespace {

// The sample installation of the build: every reference in it leads somewhere.
TEST(SampleDictionary, IsConsistentAndHoldsEveryKind) {
  const std::string sample = std::string(LORVIK_BIN_DIR) + "/../examples/sample";
  recman::Caller caller{recman::kDeftransPolicy, mervane::resident_machine()};
  // The empty owner name is enough because the test only reads.
  Dictionary dict(caller, sample, "");
  ASSERT_EQ(dict.open(Kind::file_definition), recman::status::ok) << sample;
  ASSERT_EQ(dict.open_attributes(), recman::status::ok);

  std::map<std::uint16_t, FieldRecord> fields;      // by id
  std::map<std::uint16_t, std::set<std::uint16_t>> supplemental;  // file id -> index numbers
  std::set<std::uint16_t> file_ids;
  // The inner loop reads another table, which keeps its own position, so it does not disturb the
  // outer get_next.
  for (auto f = dict.read_file(op::get_first, 0); f.ok(); f = dict.read_file(op::get_next, 0)) {
    file_ids.insert(f.record.id);
    for (auto r = dict.read_field(op::get_equal, 1, id_key(f.record.id));
         r.ok() && r.record.file_id == f.record.id; r = dict.read_field(op::get_next, 1)) {
      // The map spans all files, so a field id repeated in another file fails here too.
      EXPECT_TRUE(fields.emplace(r.record.id, r.record).second) << r.record.id;
      // Such an entry stands for an index and has no data type of its own, so only the other
      // entries are asked for a type text.
      if (r.record.is_supplemental_index()) {
        supplemental[f.record.id].insert(r.record.supplemental_index_number());
      } else {
        EXPECT_FALSE(type_text(r.record.type).empty()) << r.record.id;
      }
    }
  }
  EXPECT_EQ(file_ids.size(), 9u);  // 5 own tables (Q$View among them), 4 files
  EXPECT_GE(supplemental.size(), 2u);

  // Index rows: known fields of the same file, segments in order, the
  // continuation flag on all but the last, supplemental rows where an entry is.
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<IndexRecord>> indexes;
  // Key 0 delivers the rows by file, index and segment. They are appended as they come, and the
  // check of segment against position below relies on that.
  for (auto r = dict.read_index(op::get_first, 0); r.ok(); r = dict.read_index(op::get_next, 0)) {
    const auto field = fields.find(r.record.field_id);
    ASSERT_NE(field, fields.end()) << r.record.field_id;
    EXPECT_EQ(field->second.file_id, r.record.file_id);
    EXPECT_FALSE(field->second.is_supplemental_index());
    indexes[{r.record.file_id, r.record.number}].push_back(r.record);
  }
  for (const auto& [key, rows] : indexes) {
    // The brackets add an empty set for a file without supplemental indexes. That would distort
    // the count, so the size is checked earlier; the loop over the numbers further down simply
    // finds nothing in such a set.
    const bool is_supplemental = supplemental[key.first].count(key.second) != 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].segment, i);
      EXPECT_EQ((rows[i].flags & flags::next_segment) != 0, i + 1 < rows.size());
      EXPECT_EQ((rows[i].flags & flags::supplemental) != 0, is_supplemental);
      if (i > 0) {
        // The duplicates flag belongs to the whole index and is carried by its first segment.
        EXPECT_EQ(rows[i].flags & flags::duplicates, 0);
      }
    }
  }
  for (const auto& [file, numbers] : supplemental) {
    // The reverse direction: a supplemental entry among the fields must have index rows behind it.
    for (std::uint16_t n : numbers) EXPECT_EQ(indexes.count({file, n}), 1u) << file << "/" << n;
  }

  std::set<char> kinds;
  // The loop ends on any status but success, so a record too long for the buffer would cut the
  // walk short. It therefore reads with the list length, 261 bytes, rather than the 26 used for
  // headings.
  for (auto a = dict.read_attribute(op::get_first, 0, {}, kListReadLength); a.ok();
       a = dict.read_attribute(op::get_next, 0, {}, kListReadLength)) {
    EXPECT_EQ(fields.count(a.record.field_id), 1u) << a.record.field_id;
    kinds.insert(a.record.kind);
  }
  EXPECT_EQ(kinds, (std::set<char>{'C', 'D', 'H', 'M', 'R', 'V'}));
  dict.close(Kind::file_definition);
}

TEST(RefusedSpecification, EndsTheBuildWithAStatus) {
  TempDir dir;
  DictionaryBuilder b(dir.path());
  b.file("Customers", "CUST.DAT");
  b.record_length(Table::field, 8);  // shorter than its keys
  const recman::Status st = b.build();
  // The predicate accepts any status of the refusing kind, so the test does not depend on which
  // rule the short record breaks first. The failure text must still name the step and the table.
  EXPECT_TRUE(recman::is_specification_refused(st)) << st;
  EXPECT_NE(b.failure().find("create FIELD.DDF"), std::string::npos) << b.failure();
}

}  // namespace
}  // namespace lorvik::dictionary
