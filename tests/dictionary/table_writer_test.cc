// Writing a new table: the page size raised while the record manager refuses
// the specification, the owner set, the records in, and where a failure
// stopped it.
#include "dictionary/table_writer.h"

#include <gtest/gtest.h>

#include "mervane/resident.h"
#include "platform/bytes.h"
#include "support/temp_dir.h"

namespace lorvik::dictionary {
namespace {

// The page size stat answers for the file.
std::uint16_t page_size_of(recman::Caller& caller, const std::string& path,
                           const std::string& owner) {
  recman::KeyedFile file(caller);
  EXPECT_EQ(file.open(path, owner, recman::open_mode::read_only), recman::status::ok);
  std::vector<std::uint8_t> answer(1024);
  std::uint16_t length = 0;
  EXPECT_EQ(file.stat(answer, length), recman::status::ok);
  return platform::get_u16(answer, 2);
}

class TableWriter : public ::testing::Test {
 protected:
  testing::TempDir dir;
  recman::Caller caller{recman::kUpgradePolicy, mervane::resident_machine()};
  TableProtection protection{"Own3r", 2, recman::open_mode::accelerated};
};

TEST_F(TableWriter, RaisesThePageSizeUntilTheSpecificationIsTaken) {
  // 600-byte records do not fit a 512-byte page.
  FileSpecification spec;
  spec.record_length = 600;
  spec.segments.push_back(KeySegment{1, 2, 0x04});
  const std::string path = dir.file("WIDE.DAT");
  std::vector<Bytes> records = {Bytes(600, 1), Bytes(600, 2)};
  records[1][0] = 2;
  ASSERT_EQ(write_table(caller, path, spec, protection, records), recman::status::ok);
  EXPECT_EQ(page_size_of(caller, path, "Own3r"), 1024);

  // Protected with access mode 2: without the owner name it does not open.
  recman::KeyedFile file(caller);
  EXPECT_EQ(file.open(path, "", recman::open_mode::read_only), recman::status::bad_owner);
  ASSERT_EQ(file.open(path, "Own3r", recman::open_mode::read_only), recman::status::ok);
  std::vector<std::uint8_t> data(600);
  std::uint16_t length = 0;
  EXPECT_EQ(file.get(recman::Get::first, data, length, 0), recman::status::ok);
  EXPECT_EQ(file.get(recman::Get::next, data, length, 0), recman::status::ok);
  EXPECT_EQ(data, records[1]);
  EXPECT_EQ(file.get(recman::Get::next, data, length, 0), recman::status::end_of_file);
}

TEST_F(TableWriter, SaysWhereItStopped) {
  FileSpecification spec;
  spec.record_length = 8;
  spec.segments.push_back(KeySegment{1, 2, 0x04});
  struct Case {
    const char* what;
    FileSpecification spec;
    std::vector<Bytes> records;
    TableProtection protection;
    recman::Status status;
    TableStep step;
    std::size_t record;
  };
  FileSpecification too_wide = spec;
  too_wide.record_length = 5000;  // no page size takes it
  const Case cases[] = {
      {"a specification no page size takes", too_wide, {}, protection,
       recman::status::bad_record_length, TableStep::create, 0},
      {"a duplicate key", spec, {Bytes(8, 1), Bytes(8, 2), Bytes(8, 1)}, protection,
       recman::status::duplicate_key, TableStep::insert, 3},
      {"an owner name too long to pass", spec, {}, {"123456789", 2, 0},
       recman::status::bad_owner, TableStep::set_owner, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableStep step = TableStep::close;
    std::size_t record = 0;
    EXPECT_EQ(write_table(caller, dir.file("T.DAT"), c.spec, c.protection, c.records, &step,
                          &record),
              c.status);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(record, c.record);
  }
  // Nothing is left open after a failure: a create that may not replace the
  // file finds it there, not in use.
  FileSpecification again = spec;
  EXPECT_EQ(recman::KeyedFile::create(caller, dir.file("T.DAT"), *again.encode(), -1),
            recman::status::file_exists);
}

TEST_F(TableWriter, CreatesATableFromItsDescription) {
  recman::KeyedFile file(caller);
  const std::string path = dir.file("ATTRIB.DDF");
  ASSERT_EQ(create_table(file, path, table_definition(Table::attrib), protection),
            recman::status::ok);
  EXPECT_TRUE(file.is_open());
  EXPECT_EQ(file.insert(AttributeRecord::make(7, AttributeKind::heading, "Name").encode()),
            recman::status::ok);
  EXPECT_EQ(file.close(), recman::status::ok);
  EXPECT_EQ(page_size_of(caller, path, "Own3r"),
            file_specification(table_definition(Table::attrib)).page_size);
}

}  // namespace
}  // namespace lorvik::dictionary
