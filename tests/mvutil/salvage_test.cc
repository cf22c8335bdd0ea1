// mvutil salvage on sound, damaged, protected and foreign files, through the
// resident record manager (and SQLite itself to find and damage pages).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "mervane/resident.h"
#include "mvutil/mvutil.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "mvutil_runner.h"
#include "support/files.h"
#include "support/keyed_store.h"
#include "support/temp_dir.h"

namespace lorvik::mvutil {
namespace {

// Runs salvage against a keyed file of known contents and compares its exit status, its messages
// and the sequential file it writes with what the records must give. The fixture builds that file
// afresh for each test. The damage tests ask SQLite which pages a table occupies, overwrite some
// in a copy held in memory and write the copy back, so the loss is known before salvage runs. Exit
// status 0 means no record was lost, 2 that output was written but records are missing, and 1 that
// salvage refused or failed. The count below is also spelled out as 3000 in two expected messages.
constexpr std::uint32_t kRecords = 3000;

// Record k: its number as 4 bytes, least significant first (the binary key,
// so key order is insertion order is address order), then 60 bytes made
// from it.
std::string record(std::uint32_t k) {
  std::string r(64, '\0');
  // Number 300 is 0x12C, so its record starts with the bytes 2C 01 00 00. These bytes can
  // therefore be commas or line ends, and a reader of the sequential file must go by the length,
  // not search for a separator.
  for (std::size_t i = 0; i < 4; ++i) r[i] = static_cast<char>(k >> (8 * i));
  // The filler shifts with the record number, so bytes mixed from two records are likely to show.
  // Record 1 has (7 + 4) % 26 = 11 at offset 4, the letter L. Fillers repeat every 26 records;
  // only the first four bytes make a record unique.
  for (std::size_t i = 4; i < r.size(); ++i) r[i] = static_cast<char>('A' + (k * 7 + i) % 26);
  return r;
}

std::vector<std::string> all_records() {
  std::vector<std::string> out;
  for (std::uint32_t k = 0; k < kRecords; ++k) out.push_back(record(k));
  return out;
}

// The records of a sequential file, for comparing.
std::vector<std::string> records_in(const std::string& seq) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < seq.size()) {
    // The search starts at the length digits, so the comma found is the one that ends them, even
    // when the record itself contains commas.
    const std::size_t comma = seq.find(',', pos);
    const std::size_t n = std::stoul(seq.substr(pos, comma - pos));
    out.push_back(seq.substr(comma + 1, n));
    // Steps over the comma, the data and the two bytes that end the record. For a first record of
    // 64 bytes the comma is at 2, the data at 3 to 66, and the next length at 69.
    pos = comma + 1 + n + 2;
  }
  return out;
}

struct Page {
  std::int64_t number;
  // Cells on a leaf, which the tests take as the number of records lost when that page is
  // overwritten.
  std::int64_t cells;
};

// The leaf pages of one table, as SQLite's dbstat tells them, read without
// touching the file.
std::vector<Page> leaf_pages(const std::string& path, const std::string& table,
                             std::int64_t* page_size) {
  sqlite3* db = nullptr;
  // With immutable=1 SQLite takes no locks and does not look for changes, so nothing may be
  // writing the file meanwhile.
  const std::string uri = "file:" + path + "?immutable=1";
  EXPECT_EQ(sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr),
            SQLITE_OK);
  std::vector<Page> pages;
  sqlite3_stmt* q = nullptr;
  // dbstat is an optional virtual table: with an SQLite built without it the prepare below fails.
  // Ordering by page number lets callers choose pages by their position in the file.
  const std::string sql = "SELECT pageno, ncell FROM dbstat WHERE name = '" + table +
                          "' AND pagetype = 'leaf' ORDER BY pageno";
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), SQLITE_OK);
  while (sqlite3_step(q) == SQLITE_ROW) pages.push_back({sqlite3_column_int64(q, 0), sqlite3_column_int64(q, 1)});
  sqlite3_finalize(q);
  EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &q, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(q), SQLITE_ROW);
  *page_size = sqlite3_column_int64(q, 0);
  sqlite3_finalize(q);
  sqlite3_close(db);
  return pages;
}

void overwrite_page(std::string& bytes, std::int64_t page, std::int64_t page_size) {
  // SQLite numbers pages from 1, so page 3 of 4096-byte pages starts at offset 8192. The buffer
  // must hold the whole page; nothing here checks that.
  const auto start = static_cast<std::size_t>((page - 1) * page_size);
  for (std::size_t i = 0; i < static_cast<std::size_t>(page_size); ++i) {
    // The bytes run from FF down to F9 and repeat. The first byte of an ordinary b-tree page gives
    // its type, and FF is none of the valid ones, so the page reads as corrupt and not as empty.
    bytes[start + i] = static_cast<char>(0xFF - (i % 7));
  }
}

class SalvageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name = dir.file("DATA.DAT");
    // The key segment covers bytes 1 to 4, the number that record() puts first; the two must
    // change together.
    ASSERT_EQ(mvutil({"create", name, "--record-length", "64", "--segment", "1:4:0x4"}).status, 0);
    ASSERT_EQ(mvutil({"load", name, "-"}, platform::Env::host(), seq(all_records())).output,
              std::to_string(kRecords) + " records loaded\n");
  }

  testing::TempDir dir;
  std::string name;
};

TEST_F(SalvageTest, ASoundFileGivesWhatSaveGivesAndLoadsBack) {
  const Outcome salvaged = mvutil({"salvage", name, dir.file("OUT.SEQ")});
  EXPECT_EQ(salvaged.status, 0);
  EXPECT_EQ(salvaged.output, "3000 records salvaged, 0 could not be read\n");
  EXPECT_EQ(salvaged.errors, "");
  EXPECT_EQ(testing::read_file(dir.file("OUT.SEQ")), seq(all_records()));

  // To the standard output: the records alone.
  const Outcome to_console = mvutil({"salvage", name, "-"});
  EXPECT_EQ(to_console.status, 0);
  EXPECT_EQ(to_console.output, seq(all_records()));
  EXPECT_EQ(to_console.errors, "");
}

TEST_F(SalvageTest, DamagedPagesArePassedOverAndTheRestLoadsIntoANewFile) {
  std::int64_t page_size = 0;
  const std::vector<Page> leaves = leaf_pages(name, "mervane_record", &page_size);
  // The page choice below needs distinct leaves, as a leaf picked twice would be counted twice in
  // the loss. With 21 leaves the indexes are 7, 8, 10 and 20.
  ASSERT_GT(leaves.size(), 20u);
  const std::string before = testing::read_file(name);
  std::string bytes = before;
  // Two runs of records in the middle, and the last leaf.
  std::int64_t lost = 0;
  for (const std::size_t i : {leaves.size() / 3, leaves.size() / 3 + 1, leaves.size() / 2,
                              leaves.size() - 1}) {
    overwrite_page(bytes, leaves[i].number, page_size);
    lost += leaves[i].cells;
  }
  testing::write_file(name, bytes);
  // Confirms that the damage is visible to the record manager before salvage is tried on it.
  EXPECT_EQ(mvutil({"verify", name}).status, 1);

  const Outcome salvaged = mvutil({"salvage", name, dir.file("OUT.SEQ")});
  EXPECT_EQ(salvaged.status, 2);
  // The expected loss comes from the cell counts taken before the damage, independently of what
  // salvage reports.
  const std::int64_t kept = kRecords - lost;
  EXPECT_EQ(salvaged.output, std::to_string(kept) + " records salvaged, " + std::to_string(lost) +
                                 " could not be read\n");
  EXPECT_EQ(testing::read_file(name), bytes) << "salvage changed the damaged file";

  // Every record salvaged is one of the originals, whole, in address order.
  const std::vector<std::string> got = records_in(testing::read_file(dir.file("OUT.SEQ")));
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kept));
  const std::vector<std::string> originals = all_records();
  // The position only moves forward. If records 0, 1 and 4 were salvaged, it passes over 2 and 3
  // to find 4.
  std::size_t at = 0;
  for (const std::string& r : got) {
    while (at < originals.size() && originals[at] != r) ++at;
    ASSERT_LT(at, originals.size()) << "a salvaged record is not an original one, or out of order";
    // Moving past the match makes a record salvaged twice fail as well, since its second copy is
    // no longer ahead.
    ++at;
  }

  const std::string fresh = dir.file("NEW.DAT");
  ASSERT_EQ(mvutil({"create", fresh, "--record-length", "64", "--segment", "1:4:0x4"}).status, 0);
  EXPECT_EQ(mvutil({"load", fresh, dir.file("OUT.SEQ")}).output,
            std::to_string(kept) + " records loaded\n");
  EXPECT_EQ(mvutil({"verify", fresh}).output,
            fresh + ": sound, " + std::to_string(kept) + " records\n");
}

TEST_F(SalvageTest, WhenTheKeysAreDamagedTooTheLossIsNotCounted) {
  std::int64_t page_size = 0;
  const std::vector<Page> records = leaf_pages(name, "mervane_record", &page_size);
  const std::vector<Page> keys = leaf_pages(name, "mervane_key", &page_size);
  ASSERT_GT(records.size(), 4u);
  ASSERT_GT(keys.size(), 2u);
  std::string bytes = testing::read_file(name);
  overwrite_page(bytes, records[records.size() / 2].number, page_size);
  overwrite_page(bytes, keys[keys.size() / 2].number, page_size);
  testing::write_file(name, bytes);

  const Outcome salvaged = mvutil({"salvage", name, dir.file("OUT.SEQ")});
  EXPECT_EQ(salvaged.status, 2);
  // Only the record leaf reduces the number salvaged. The overwritten key leaf costs no records,
  // but it takes away the means of counting the lost ones.
  const std::string kept =
      std::to_string(kRecords - static_cast<std::uint32_t>(records[records.size() / 2].cells));
  EXPECT_EQ(salvaged.output, kept + " records salvaged, an unknown number could not be read "
                                    "(the keys cannot count them)\n");
}

// The root page of one table.
std::int64_t root_page(const std::string& path, const std::string& table) {
  sqlite3* db = nullptr;
  const std::string uri = "file:" + path + "?immutable=1";
  EXPECT_EQ(sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr),
            SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  // A table's rows are reached from its root page, so overwriting that one page makes the whole
  // table unreadable, however many pages it has.
  const std::string sql = "SELECT rootpage FROM sqlite_schema WHERE name = '" + table + "'";
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(q), SQLITE_ROW);
  const std::int64_t page = sqlite3_column_int64(q, 0);
  sqlite3_finalize(q);
  sqlite3_close(db);
  return page;
}

TEST_F(SalvageTest, AnUnreadableOwnerSettingIsSaidAndTheRecordsAreRead) {
  // The file's settings row (specification, owner) is gone; the records are
  // whole.  There is no owner name to check a name against.
  ASSERT_EQ(mvutil({"owner", name, "Secret1"}).status, 0);
  std::int64_t page_size = 0;
  // Called for the page size alone; the list of leaves is not needed.
  leaf_pages(name, "mervane_record", &page_size);
  std::string bytes = testing::read_file(name);
  overwrite_page(bytes, root_page(name, "mervane_file"), page_size);
  testing::write_file(name, bytes);

  const Outcome salvaged = mvutil({"salvage", name, dir.file("OUT.SEQ")});
  // The status stays 0 because no record was lost; the unreadable setting is reported only at the
  // end of the count line.
  EXPECT_EQ(salvaged.status, 0);
  EXPECT_EQ(salvaged.output, "3000 records salvaged, 0 could not be read; the owner setting "
                             "could not be read\n");
  EXPECT_EQ(testing::read_file(dir.file("OUT.SEQ")), seq(all_records()));
}

TEST_F(SalvageTest, RefusesWhatItMustNotReadOrWrite) {
  ASSERT_EQ(mvutil({"owner", name, "Secret1"}).status, 0);
  const std::string text = dir.file("NOTES.TXT");
  testing::write_file(text, "not a keyed file\r\n");
  const std::string out = dir.file("OUT.SEQ");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"salvage", name, out},
       "cannot salvage " + name + ": status 51 (the owner name is wrong or missing, or set "
       "owner's data and key buffers differ or are empty)"},
      {{"salvage", name, out, "--owner", "Wrong"},
       "cannot salvage " + name + ": status 51 (the owner name is wrong or missing, or set "
       "owner's data and key buffers differ or are empty)"},
      {{"salvage", text, out}, "cannot salvage " + text +
           ": status 30 (the file is not a keyed file of this record manager, or it is damaged)"},
      {{"salvage", dir.file("NONE.DAT"), out},
       "cannot open " + dir.file("NONE.DAT") + ": status 12 (the file does not exist)"},
      {{"salvage", name, name, "--owner", "Secret1"},
       name + " is " + name + " itself (another name of it, or a link to it)"},
      {{"salvage", name}, "salvage takes FILE and SEQFILE"},
  };
  // The cases share one output path, and each checks that no file was left there, so a refusal has
  // to come without creating the output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome refused = mvutil(c.args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors, "mvutil: " + c.message + "\n");
    EXPECT_FALSE(testing::file_exists(out));
  }
  EXPECT_EQ(testing::read_file(text), "not a keyed file\r\n");

  // The right owner name still gives every record, which also shows that the case naming the keyed
  // file as its own output left it whole.
  const Outcome allowed = mvutil({"salvage", name, out, "--owner", "Secret1"});
  EXPECT_EQ(allowed.status, 0);
  EXPECT_EQ(testing::read_file(out), seq(all_records()));
}

// A file on the database server has no pages here to read: salvage says so
// and writes nothing, and save still copies every record.
TEST_F(SalvageTest, AFileOnTheServerIsRefusedWithItsReason) {
  if (!testing::keyed_files_on_server()) GTEST_SKIP() << "the server runs' own";
  const std::string out = dir.file("OUT.SEQ");
  // An existing file, its name in lower case and a name that was never created all get the same
  // refusal, so the answer does not depend on finding the file.
  for (const std::string& file : {name, dir.file("data.dat"), dir.file("NONE.DAT")}) {
    SCOPED_TRACE(file);
    const Outcome refused = mvutil({"salvage", file, out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors, "mvutil: cannot salvage " + file +
                                  ": the file is on the database server, and salvage reads only "
                                  "a keyed file's database on this host (verify and save work "
                                  "on the server)\n");
    EXPECT_FALSE(testing::file_exists(out));
  }
  EXPECT_EQ(mvutil({"save", name, out}).status, 0);
  EXPECT_EQ(testing::read_file(out), seq(all_records()));
}

TEST_F(SalvageTest, AnOutputThatCannotBeWrittenIsRemoved) {
  const std::string out = dir.file("OUT.SEQ");
  platform::FaultEnv full(platform::Env::host());
  // The limit has to stay below what salvaging all the records writes, or the failure would not
  // occur.
  full.fail_writes_after(1000);
  const Outcome failed = mvutil({"salvage", name, out}, full);
  // A failed write gives 1, not the 2 of damaged pages: here the partial output is removed, there
  // it is kept.
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.output, "");
  EXPECT_TRUE(failed.errors.starts_with("mvutil: cannot write " + out + ": ")) << failed.errors;
  EXPECT_FALSE(testing::file_exists(out));

  // A separate environment makes creating the output fail, not writing it, and the message must
  // tell the two apart. Only the start of it is compared, as the reason follows.
  platform::FaultEnv no_create(platform::Env::host());
  no_create.fail_create(out);
  const Outcome refused = mvutil({"salvage", name, out}, no_create);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.output, "");
  EXPECT_TRUE(refused.errors.starts_with("mvutil: cannot create " + out + ": ")) << refused.errors;
}

}  // namespace
}  // namespace lorvik::mvutil
