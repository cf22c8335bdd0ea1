// Record addresses: handed out by the engine from the file's mark, never used
// again, and still given by SQLite in files of the first layout.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "engine_client.h"
#include "mervane/status_codes.h"
#include "recman/recman.h"
#include "mervane/engine.h"
#include "support/temp_dir.h"

namespace lorvik::mervane {
namespace {

using testing::Block;
using testing::Bytes;
using testing::bytes;
using testing::cat;
using testing::Client;
using testing::le32;
using testing::spec_bytes;

// Four bytes of n and four of text make 8 bytes, the record length given to spec_bytes. The key is
// the leading n, so equal numbers mean a duplicate key.
Bytes rec(std::uint32_t n) { return cat({le32(n), bytes("body")}); }

// Works on a connection of its own, past the engine. sqlite3_exec stops at the first statement
// that fails, so SQLITE_OK means the whole script ran. The handle is closed on failure too, as
// sqlite3_open can leave one even then.
int raw_exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open(path.c_str(), &db);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc;
}

class RecordAddress : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(client.create(file, spec_bytes(8, 512, {{1, 4, 0x04}})), 0); }

  // The address of the record numbered n (0 when it is not found).
  std::uint32_t address_of(Block& pos, std::uint32_t n) {
    return client.address_of(pos, le32(n));
  }

  // Hands the status back unasserted, since one test expects a failure. The report is cut to the
  // reply's data_length, so the buffer's zero padding stays out of comparisons.
  std::int16_t verify(Block& pos, std::string* report) {
    Bytes data(256, 0);
    Bytes key(1, 0);
    const Reply r = client.call(recman::op::verify, pos, data, 256, key, 0);
    report->assign(data.begin(), data.begin() + r.data_length);
    return r.status;
  }

  lorvik::testing::TempDir dir;
  std::string file = dir.file("addr.dat");
  Engine engine;
  Client client{engine};
};

TEST_F(RecordAddress, AnAddressIsNeverUsedAgainAfterItsRecordIsDeleted) {
  for (const std::int8_t mode : {std::int8_t{0}, std::int8_t{-1}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Replaces the file of SetUp or of the previous mode, so each pass counts from address 1
    // again.
    ASSERT_EQ(client.create(file, spec_bytes(8, 512, {{1, 4, 0x04}})), 0);
    Block pos{};
    ASSERT_EQ(client.open(pos, file, mode), 0);
    for (std::uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(client.insert(pos, rec(n)), 0);
    EXPECT_EQ(address_of(pos, 3), 3u);
    // The erase names no key: it removes the record pos stands on, here record 3.
    ASSERT_EQ(client.erase(pos), 0);
    // Within the same transaction or batch, and after the highest is gone.
    ASSERT_EQ(client.insert(pos, rec(4)), 0);
    // Records 1 and 2 are left, so the highest address in use plus one would give 3 again; 4 shows
    // that the mark decides.
    EXPECT_EQ(address_of(pos, 4), 4u);
    ASSERT_EQ(client.erase(pos), 0);
    ASSERT_EQ(client.close(pos), 0);
    // In a later open, and in another engine (another connection).
    Engine other;
    Client second{other};
    ASSERT_EQ(second.open(pos, file, mode), 0);
    ASSERT_EQ(second.insert(pos, rec(5)), 0);
    ASSERT_EQ(second.close(pos), 0);
    ASSERT_EQ(client.open(pos, file, mode), 0);
    // Address 4 was freed before the close, so 5 shows that the mark outlives both the open and
    // the engine.
    EXPECT_EQ(address_of(pos, 5), 5u);
    ASSERT_EQ(client.insert(pos, rec(6)), 0);
    EXPECT_EQ(address_of(pos, 6), 6u);
    // A duplicate key takes no address.
    EXPECT_EQ(client.insert(pos, rec(6)), 5);
    ASSERT_EQ(client.insert(pos, rec(7)), 0);
    // Had the refused duplicate used up an address, this would be 8.
    EXPECT_EQ(address_of(pos, 7), 7u);
    std::string report;
    EXPECT_EQ(verify(pos, &report), 0) << report;
    ASSERT_EQ(client.close(pos), 0);
  }
}

TEST_F(RecordAddress, VerifyFindsARecordAboveTheMarkAndInsertsStillGoAboveIt) {
  Block pos{};
  ASSERT_EQ(client.open(pos, file), 0);
  for (std::uint32_t n = 1; n <= 5; ++n) ASSERT_EQ(client.insert(pos, rec(n)), 0);
  ASSERT_EQ(client.close(pos), 0);
  // Sets the mark back while the file is closed: records 4 and 5 now lie above it, and the next
  // open meets the changed value.
  ASSERT_EQ(raw_exec(file, "UPDATE mervane_file SET last_address = 3"), SQLITE_OK);
  ASSERT_EQ(client.open(pos, file), 0);
  std::string report;
  EXPECT_EQ(verify(pos, &report), 44);
  // Only the first offender is named, though record 5 is above the mark as well; 8 is the record's
  // length.
  EXPECT_EQ(report, "record 4: bad address or length 8");
  // No record is overwritten: the next address is above every one in use.
  ASSERT_EQ(client.insert(pos, rec(6)), 0);
  // The mark plus one would be 4, which is taken; the highest address in use is 5, so 6 follows.
  // The insert also lifts the mark past records 4 and 5, which is why verify then passes.
  EXPECT_EQ(address_of(pos, 6), 6u);
  EXPECT_EQ(verify(pos, &report), 0) << report;
  ASSERT_EQ(client.close(pos), 0);
}

TEST_F(RecordAddress, FilesOfTheFirstLayoutOpenAndKeepTheirAddresses) {
  // The first layout, built beside a new file and given its specification.
  const std::string old = dir.file("old.dat");
  // Here mervane_file has no last_address column, and AUTOINCREMENT hands out the addresses. The
  // journal mode is set before BEGIN because SQLite cannot switch to WAL inside a transaction.
  // Inserting and deleting address 0 leaves a sequence entry at 0, so the first real record gets
  // 1.
  const std::string build =
      "PRAGMA application_id = 1297241678; PRAGMA user_version = 1; "
      "PRAGMA journal_mode = WAL; ATTACH '" + file + "' AS n; BEGIN; "
      "CREATE TABLE mervane_file(id INTEGER PRIMARY KEY CHECK (id = 1), spec BLOB NOT NULL, "
      "owner_hash TEXT, owner_mode INTEGER); "
      "CREATE TABLE mervane_segment(key_number INTEGER NOT NULL, segment INTEGER NOT NULL, "
      "position INTEGER NOT NULL, length INTEGER NOT NULL, flags INTEGER NOT NULL, "
      "extended_type INTEGER NOT NULL, null_value INTEGER NOT NULL, "
      "PRIMARY KEY (key_number, segment)) WITHOUT ROWID; "
      "CREATE TABLE mervane_record(address INTEGER PRIMARY KEY AUTOINCREMENT, "
      "data BLOB NOT NULL); "
      "CREATE TABLE mervane_key(key_number INTEGER NOT NULL, value BLOB NOT NULL, "
      "address INTEGER NOT NULL, PRIMARY KEY (key_number, value)) WITHOUT ROWID; "
      "INSERT INTO main.mervane_file SELECT id, spec, NULL, NULL FROM n.mervane_file; "
      "INSERT INTO main.mervane_segment SELECT * FROM n.mervane_segment; "
      "INSERT INTO main.mervane_record VALUES (0, x''); DELETE FROM main.mervane_record; "
      "COMMIT;";
  ASSERT_EQ(raw_exec(old, build), SQLITE_OK);
  struct Round {
    std::int8_t mode;
    std::uint32_t first;    // numbers first .. first + 3 go in
    std::uint32_t address;  // the address of the first of them
  };
  // Both rounds share one file. The first uses addresses 1 to 4, so the second starts at 5; its
  // numbers start at 11 to avoid duplicate keys.
  for (const Round& round : {Round{0, 1, 1}, Round{-1, 11, 5}}) {
    SCOPED_TRACE(static_cast<int>(round.mode));
    Block pos{};
    ASSERT_EQ(client.open(pos, old, round.mode), 0);
    for (std::uint32_t i = 0; i < 3; ++i) ASSERT_EQ(client.insert(pos, rec(round.first + i)), 0);
    EXPECT_EQ(address_of(pos, round.first + 2), round.address + 2);
    ASSERT_EQ(client.erase(pos), 0);
    ASSERT_EQ(client.close(pos), 0);
    ASSERT_EQ(client.open(pos, old, round.mode), 0);
    ASSERT_EQ(client.insert(pos, rec(round.first + 3)), 0);
    // In the first round record 3 held address 3 and was erased before the close; record 4 must
    // get 4, not the freed 3.
    EXPECT_EQ(address_of(pos, round.first + 3), round.address + 3);
    EXPECT_EQ(address_of(pos, round.first), round.address);
    std::string report;
    EXPECT_EQ(verify(pos, &report), 0) << report;
    ASSERT_EQ(client.close(pos), 0);
  }
}

}  // namespace
}  // namespace lorvik::mervane
