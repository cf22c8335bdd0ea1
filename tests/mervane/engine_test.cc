/*
 * Checks the keyed-file engine by what a caller sees: status codes, record bytes, key buffers and
 * the 128-byte position block. A test builds a specification, creates a file from it, opens it
 * into a block and then passes that block to the inserts, reads, updates and deletes that follow.
 * The block carries the current key and place from call to call, so the order of the reads is part
 * of what is tested. A read or search must have found a record before an update or delete can work
 * on it. The tests run on both backends, except for one group that needs real host files.
 */
#include "mervane/engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "backend_fixture.h"
#include "engine_client.h"
#include "mervane/status_codes.h"
#include "recman/recman.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::mervane {
namespace {

using testing::Block;
using testing::Bytes;
using testing::bytes;
using testing::cat;
using testing::Client;
using testing::le16;
using testing::le32;
using testing::SegmentDef;
using testing::spec_bytes;

// A 12-byte record: a 4-byte binary number (key 0, unique) and an 8-byte
// name (key 1, duplicates, modifiable).
Bytes numbered(std::uint32_t n, std::string_view name) {
  Bytes name_bytes = bytes(name);
  // Pads or cuts the name to exactly 8 bytes, so the record is always 12 bytes long: "fig" becomes
  // "fig" and five spaces. Key values passed to a search on key 1 need the same padding to match.
  name_bytes.resize(8, ' ');
  return cat({le32(n), name_bytes});
}

// Reads the first four bytes as a little-endian number, the reverse of le32: 70 11 01 00 gives
// 0x11170, which is 70000. The record must hold at least four bytes.
std::uint32_t number_of(const Bytes& record) {
  return static_cast<std::uint32_t>(record[0] | (record[1] << 8) | (record[2] << 16) |
                                    (record[3] << 24));
}

class EngineTest : public testing::BackendTest {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }

  // Creates and opens the numbered file.
  void make_numbered(Block& pos, std::int8_t mode = 0) {
    // Segment positions count from 1, so {1, 4} covers bytes 0 to 3 and {5, 8} covers bytes 4 to
    // 11, which fills the 12-byte record. This helper returns void because the ASSERT macros need
    // it; a failure here leaves the helper, not the test that called it.
    ASSERT_EQ(client.create(path("num.dat"),
                            spec_bytes(12, 512, {{1, 4, 0x04}, {5, 8, 0x03}})),
              0);
    ASSERT_EQ(client.open(pos, path("num.dat"), mode), 0);
  }

  // The records along a key, walking from first with next.
  std::vector<Bytes> walk(Block& pos, std::int8_t key, bool backward = false) {
    std::vector<Bytes> out;
    // Operations 12 and 6 are first and next; 13 and 7 are last and previous. The walk moves the
    // position in the caller's block, so a test that still needs its old place must search again.
    Client::Got g = client.get(backward ? 13 : 12, pos, key);
    while (g.status == 0) {
      out.push_back(g.record);
      g = client.get(backward ? 7 : 6, pos, key);
    }
    // The loop stops on any status but 0, so this check tells a proper end from an error halfway.
    // It is an EXPECT because ASSERT cannot be used in a function that returns a value. An empty
    // file gives an empty list and passes.
    EXPECT_EQ(g.status, st::end_of_file);
    return out;
  }

};

MERVANE_BOTH_BACKENDS(EngineTest);

// What only a host file can be: a file of another kind under a keyed file's
// name.
class EngineHostFileTest : public EngineTest {};
// A TEST_P belongs to the suite it names, so this derived suite runs just its own tests, on the
// sqlite backend, and does not repeat those of EngineTest.
INSTANTIATE_TEST_SUITE_P(Host, EngineHostFileTest, ::testing::Values(testing::Backend::sqlite),
                         testing::backend_name);

TEST_P(EngineTest, KeysOrderRecordsAndDuplicatesKeepInsertionOrder) {
  Block pos{};
  make_numbered(pos);
  // The numbers are chosen to tell numeric order from byte order: 256 is stored as 00 01 00 00, so
  // a plain byte comparison would put it before 1. The names repeat so that key 1 has duplicates
  // to order.
  const std::vector<std::pair<std::uint32_t, std::string>> rows = {
      {300, "pear"}, {2, "apple"}, {70000, "pear"}, {1, "fig"}, {256, "apple"}, {5, "pear"}};
  for (const auto& [n, name] : rows) ASSERT_EQ(client.insert(pos, numbered(n, name)), 0);

  std::vector<std::uint32_t> by_number;
  for (const Bytes& r : walk(pos, 0)) by_number.push_back(number_of(r));
  EXPECT_EQ(by_number, (std::vector<std::uint32_t>{1, 2, 5, 256, 300, 70000}));

  std::vector<std::uint32_t> by_name;
  for (const Bytes& r : walk(pos, 1)) by_name.push_back(number_of(r));
  // Within "pear" the order is 300, 70000, 5, as inserted; neither the number nor key 0 has a say
  // in it.
  EXPECT_EQ(by_name, (std::vector<std::uint32_t>{2, 256, 1, 300, 70000, 5}));

  std::vector<std::uint32_t> backward;
  for (const Bytes& r : walk(pos, 1, true)) backward.push_back(number_of(r));
  // Walking back is the exact reverse, duplicates included, so the last "pear" inserted comes
  // first.
  EXPECT_EQ(backward, (std::vector<std::uint32_t>{5, 70000, 300, 1, 256, 2}));
  EXPECT_EQ(client.close(pos), 0);
}

TEST_P(EngineTest, CaseInsensitiveAndDescendingTypedKeysOrderTheRecords) {
  // A view-table-like file: a 20-byte name compared through the upper-case
  // table (duplicates, modifiable), then a descending signed 2-byte INTEGER.
  Block pos{};
  // In the flags, 0x20 asks for the collating table, 0x40 for descending order and 0x100 for a
  // typed key, whose type 1 is INTEGER. The second key does not allow duplicates, so the rows
  // below need different numbers.
  ASSERT_EQ(client.create(path("view.ddf"),
                          spec_bytes(22, 512, {{1, 20, 0x23}, {21, 2, 0x140, 1}}, 0,
                                     testing::upper_collating())),
            0);
  ASSERT_EQ(client.open(pos, path("view.ddf")), 0);
  auto row = [](std::string_view name, std::int16_t n) {
    Bytes r = bytes(name);
    r.resize(20, ' ');
    // The cast keeps the two's complement bits: -5 becomes 0xFFFB, stored as FB FF.
    const Bytes v = le16(static_cast<std::uint16_t>(n));
    r.insert(r.end(), v.begin(), v.end());
    return r;
  };
  ASSERT_EQ(client.insert(pos, row("sales", 1)), 0);
  ASSERT_EQ(client.insert(pos, row("Orders", -5)), 0);
  ASSERT_EQ(client.insert(pos, row("SALES", 300)), 0);
  ASSERT_EQ(client.insert(pos, row("zeta", 0)), 0);
  // "sales" and "SALES" are equal under the table, so they stand in insertion order; by plain
  // bytes "SALES" would come first. The stored records keep their own case.
  EXPECT_EQ(walk(pos, 0), (std::vector<Bytes>{row("Orders", -5), row("sales", 1),
                                               row("SALES", 300), row("zeta", 0)}));
  // Descending gives 300, 1, 0, -5. Read as unsigned, -5 would be 65531 and would come first.
  EXPECT_EQ(walk(pos, 1), (std::vector<Bytes>{row("SALES", 300), row("sales", 1), row("zeta", 0),
                                               row("Orders", -5)}));
  Bytes wanted = bytes("SaLeS");
  wanted.resize(20, ' ');
  // Among equal keys get equal lands on the first one inserted, which lets the get next below
  // reach the second.
  const Client::Got g = client.get(recman::op::get_equal, pos, 0, wanted);
  ASSERT_EQ(g.status, st::ok);
  EXPECT_EQ(g.record, row("sales", 1));
  // The key buffer gets the record's own key value, not the one asked for.
  EXPECT_EQ(testing::text(g.key, 5), "sales");
  EXPECT_EQ(client.get(recman::op::get_next, pos, 0).record, row("SALES", 300));
}

TEST_P(EngineTest, SearchOperationsFindTheRightRecord) {
  Block pos{};
  make_numbered(pos);
  for (std::uint32_t n : {10u, 20u, 30u}) ASSERT_EQ(client.insert(pos, numbered(n, "x")), 0);
  struct Case {
    std::int16_t op;
    std::uint32_t key;
    std::int16_t status;
    std::uint32_t found;
  };
  // Operations 5, 8, 9, 10 and 11 are equal, greater, greater or equal, less, and less or equal.
  // With 10, 20 and 30 in the file, key 21 under operation 9 finds 30, and key 19 under 11 finds
  // 10. A missing equal gives 4, while a range with nothing in it gives 9. The found column has no
  // meaning when the status is not 0.
  const Case cases[] = {
      {5, 20, 0, 20},  {5, 25, 4, 0},   {8, 20, 0, 30},  {8, 30, 9, 0},  {9, 20, 0, 20},
      {9, 21, 0, 30},  {9, 31, 9, 0},   {10, 20, 0, 10}, {10, 10, 9, 0}, {11, 20, 0, 20},
      {11, 19, 0, 10}, {11, 9, 9, 0},   {8, 0, 0, 10},   {10, 99, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op) + " key " + std::to_string(c.key));
    const Client::Got g = client.get(c.op, pos, 0, le32(c.key));
    ASSERT_EQ(g.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(number_of(g.record), c.found);
      // The key buffer holds the found record's key value.
      EXPECT_EQ(Bytes(g.key.begin(), g.key.begin() + 4), le32(c.found));
    } else {
      // A failed search leaves the key buffer as it was.
      EXPECT_EQ(Bytes(g.key.begin(), g.key.begin() + 4), le32(c.key));
    }
  }
}

// Uses one block throughout, so each expected number depends on the call before it, including the
// calls that fail.
TEST_P(EngineTest, NextAndPreviousGoOnFromWhereTheSearchStood) {
  Block pos{};
  make_numbered(pos);
  for (std::uint32_t n : {10u, 20u, 30u, 40u}) ASSERT_EQ(client.insert(pos, numbered(n, "x")), 0);
  ASSERT_EQ(client.get(recman::op::get_equal, pos, 0, le32(20)).status, st::ok);
  EXPECT_EQ(number_of(client.get(recman::op::get_next, pos, 0).record), 30u);
  EXPECT_EQ(number_of(client.get(recman::op::get_previous, pos, 0).record), 20u);
  EXPECT_EQ(number_of(client.get(recman::op::get_previous, pos, 0).record), 10u);
  EXPECT_EQ(client.get(recman::op::get_previous, pos, 0).status, st::end_of_file);
  // From before the first record, next finds the first again.
  EXPECT_EQ(number_of(client.get(recman::op::get_next, pos, 0).record), 10u);
  // A failed get equal leaves the position at the gap where the key would be.
  ASSERT_EQ(client.get(recman::op::get_equal, pos, 0, le32(25)).status, st::key_not_found);
  EXPECT_EQ(number_of(client.get(recman::op::get_next, pos, 0).record), 30u);
  // The search is repeated because the get next above moved on to 30. From 30, previous would give
  // 20 as well and would prove nothing about the gap.
  ASSERT_EQ(client.get(recman::op::get_equal, pos, 0, le32(25)).status, st::key_not_found);
  EXPECT_EQ(number_of(client.get(recman::op::get_previous, pos, 0).record), 20u);
  // After the end, previous finds the last.
  ASSERT_EQ(client.get(recman::op::get_last, pos, 0).status, st::ok);
  EXPECT_EQ(client.get(recman::op::get_next, pos, 0).status, st::end_of_file);
  EXPECT_EQ(number_of(client.get(recman::op::get_previous, pos, 0).record), 40u);
}

TEST_P(EngineTest, UniqueKeyRefusesADuplicateAndChangesNothing) {
  Block pos{};
  make_numbered(pos);
  ASSERT_EQ(client.insert(pos, numbered(7, "a")), 0);
  // The number 7 clashes on key 0, while "b" is new to key 1. An insert that wrote its keys one by
  // one and stopped at the clash could leave "b" behind, which the checks on key 1 would show.
  EXPECT_EQ(client.insert(pos, numbered(7, "b")), 5);
  // Neither key holds a trace of the refused record.
  EXPECT_EQ(walk(pos, 0).size(), 1u);
  EXPECT_EQ(walk(pos, 1).size(), 1u);
  EXPECT_EQ(client.get(recman::op::get_equal, pos, 1, bytes("b       ")).status, st::key_not_found);
}

TEST_P(EngineTest, UpdateAndDeleteWorkOnTheRecordLastRead) {
  Block pos{};
  make_numbered(pos);
  for (std::uint32_t n : {1u, 2u, 3u}) ASSERT_EQ(client.insert(pos, numbered(n, "old")), 0);
  ASSERT_EQ(client.get(recman::op::get_equal, pos, 0, le32(2)).status, st::ok);
  // The update names no record: it replaces the one the block stands on, here number 2. The name
  // may change because key 1 is modifiable.
  ASSERT_EQ(client.update(pos, numbered(2, "new")), 0);
  EXPECT_EQ(client.get(recman::op::get_equal, pos, 1, bytes("new     ")).record, numbered(2, "new"));
  // Changing a key that is not modifiable is refused; the record stays.
  EXPECT_EQ(client.update(pos, numbered(9, "new")), 10);
  // Besides checking the record, this read makes number 2 current again for the update that
  // follows.
  EXPECT_EQ(client.get(recman::op::get_equal, pos, 0, le32(2)).record, numbered(2, "new"));
  // A unique key refuses an update that would duplicate it... (key 1 allows them)
  ASSERT_EQ(client.update(pos, numbered(2, "old")), 0);

  ASSERT_EQ(client.get(recman::op::get_equal, pos, 0, le32(2)).status, st::ok);
  ASSERT_EQ(client.erase(pos), 0);
  EXPECT_EQ(client.get(recman::op::get_equal, pos, 0, le32(2)).status, st::key_not_found);
  // Deleting again, or updating, finds no current record.
  ASSERT_EQ(client.get(recman::op::get_equal, pos, 0, le32(3)).status, st::ok);
  // The failed search for 2 left no current record, so 3 was read first. This delete then uses up
  // that record, and both calls below answer 8.
  ASSERT_EQ(client.erase(pos), 0);
  EXPECT_EQ(client.erase(pos), 8);
  EXPECT_EQ(client.update(pos, numbered(3, "x")), 8);
  // Next and previous go on from where the deleted record stood.
  EXPECT_EQ(client.get(recman::op::get_next, pos, 0).status, st::end_of_file);
  // Record 2 was deleted earlier, so going back from the place of 3 reaches 1.
  EXPECT_EQ(number_of(client.get(recman::op::get_previous, pos, 0).record), 1u);
}

// All four records share one name, so on key 1 just their insertion order tells them apart. The
// place of a deleted record must therefore be kept more finely than by key value, or next could
// start the duplicates again or skip them.
TEST_P(EngineTest, NextAfterDeletingTheCurrentRecordOfADuplicateKey) {
  Block pos{};
  make_numbered(pos);
  for (std::uint32_t n : {1u, 2u, 3u, 4u}) ASSERT_EQ(client.insert(pos, numbered(n, "same")), 0);
  ASSERT_EQ(client.get(recman::op::get_first, pos, 1).status, st::ok);
  ASSERT_EQ(number_of(client.get(recman::op::get_next, pos, 1).record), 2u);
  ASSERT_EQ(client.erase(pos), 0);
  EXPECT_EQ(number_of(client.get(recman::op::get_next, pos, 1).record), 3u);
  ASSERT_EQ(client.erase(pos), 0);
  // Both 2 and 3 are gone by now, so previous from the place of 3 passes over the gap to 1.
  EXPECT_EQ(number_of(client.get(recman::op::get_previous, pos, 1).record), 1u);
}

TEST_P(EngineTest, ACopiedPositionBlockKeepsItsOwnPosition) {
  Block pos{};
  make_numbered(pos);
  for (std::uint32_t n = 1; n <= 6; ++n) ASSERT_EQ(client.insert(pos, numbered(n, "x")), 0);
  ASSERT_EQ(client.get(recman::op::get_first, pos, 0).status, st::ok);
  // A plain copy of the bytes, taken while the block stands on record 1. The position lives in the
  // block, so the two move apart from here, while the open file behind them stays shared.
  Block copy = pos;
  ASSERT_EQ(client.get(recman::op::get_next, pos, 0).status, st::ok);  // pos at 2
  ASSERT_EQ(client.get(recman::op::get_next, pos, 0).status, st::ok);  // pos at 3
  EXPECT_EQ(number_of(client.get(recman::op::get_next, copy, 0).record), 2u);
  EXPECT_EQ(number_of(client.get(recman::op::get_next, pos, 0).record), 4u);
  EXPECT_EQ(number_of(client.get(recman::op::get_next, copy, 0).record), 3u);
  EXPECT_EQ(number_of(client.get(recman::op::get_previous, pos, 0).record), 3u);
  // The copy may walk another key.
  EXPECT_EQ(client.get(recman::op::get_last, copy, 1).status, st::ok);
  // The block was on 3 before the copy went to the last record of key 1; getting 4 shows that the
  // copy's change of key did not reach it.
  EXPECT_EQ(number_of(client.get(recman::op::get_next, pos, 0).record), 4u);
  // Closing through one ends both.
  EXPECT_EQ(client.close(copy), 0);
  EXPECT_EQ(client.get(recman::op::get_next, pos, 0).status, st::not_open);
}

TEST_P(EngineTest, APositionBlockChangedByTheCallerIsNoPosition) {
  Block pos{};
  make_numbered(pos);
  ASSERT_EQ(client.insert(pos, numbered(1, "a")), 0);
  ASSERT_EQ(client.get(recman::op::get_first, pos, 0).status, st::ok);
  Block bad = pos;
  // The file has keys 0 and 1 only, so 200 cannot be a key of it. The block still names an open
  // file, which is why the answer is a missing position and not a closed file.
  bad[3] = 200;  // the key number
  EXPECT_EQ(client.get(recman::op::get_next, bad, 0).status, st::no_current_record);
  EXPECT_EQ(client.erase(bad), 8);
  EXPECT_EQ(client.update(bad, numbered(1, "b")), 8);
  // Starts again from the good block, so that the next change is tested alone.
  bad = pos;
  // Flipping one bit makes the number differ whatever it was, and the block then matches no open
  // file.
  bad[8] ^= 1;  // the number of this run
  EXPECT_EQ(client.get(recman::op::get_next, bad, 0).status, st::not_open);
  // The good block still works, and the record shows that neither the delete nor the update
  // through the bad block took effect.
  EXPECT_EQ(client.get(recman::op::get_first, pos, 0).record, numbered(1, "a"));
}

TEST_P(EngineTest, FixedRecordsStoreTheRecordLength) {
  Block pos{};
  make_numbered(pos);
  Bytes longer = numbered(1, "abc");
  // Bytes past the 12-byte record length are ignored, so the Z filling must not come back in the
  // read below. A buffer one byte too short is refused with 32 instead of being padded.
  longer.resize(4096, 'Z');  // as UPGRADE passes
  ASSERT_EQ(client.insert(pos, longer), 0);
  EXPECT_EQ(client.get(recman::op::get_first, pos, 0).record, numbered(1, "abc"));
  EXPECT_EQ(client.insert(pos, Bytes(11, 1)), 32);
  // A buffer too short for the record: the part that fits, and status 22.
  const Client::Got part = client.get(recman::op::get_first, pos, 0, {}, 6);
  EXPECT_EQ(part.status, st::data_buffer_short);
  EXPECT_EQ(part.record, Bytes(longer.begin(), longer.begin() + 6));
}

TEST_P(EngineTest, VariableRecordsKeepTheirLength) {
  Block pos{};
  // The last argument makes the records variable in length, and 4 is then the length of the fixed
  // part. A record may be just that part, as b is, but not shorter: 3 bytes give 32.
  ASSERT_EQ(client.create(path("var.dat"), spec_bytes(4, 512, {{1, 4, 0x04}}, 1)), 0);
  ASSERT_EQ(client.open(pos, path("var.dat")), 0);
  // 9004 bytes, far more than the 512-byte page, so the record cannot fit in one page. Reading it
  // whole needs the larger buffer length of 10000 given below.
  const Bytes a = cat({le32(1), Bytes(9000, 'a')});
  const Bytes b = le32(2);
  ASSERT_EQ(client.insert(pos, a), 0);
  ASSERT_EQ(client.insert(pos, b), 0);
  EXPECT_EQ(client.insert(pos, Bytes(3, 0)), 32);
  EXPECT_EQ(client.get(recman::op::get_equal, pos, 0, le32(1), 10000).record, a);
  EXPECT_EQ(client.get(recman::op::get_next, pos, 0).record, b);
  const Client::Got part = client.get(recman::op::get_equal, pos, 0, le32(1), 100);
  EXPECT_EQ(part.status, st::data_buffer_short);
  EXPECT_EQ(part.record, Bytes(a.begin(), a.begin() + 100));
}

TEST_P(EngineTest, StatGivesBackTheSpecificationWithCounts) {
  Block pos{};
  const Bytes coll = testing::upper_collating();
  // The 0x10 in the first segment's flags joins it to the next one, so the first two segments form
  // key 0 and the third is key 1. Stat answers in this same layout, which lets the expected bytes
  // start as a copy of the specification.
  const Bytes spec =
      spec_bytes(30, 1024, {{1, 2, 0x12}, {3, 4, 0x104, 1}, {7, 20, 0x23}}, 0, coll);
  ASSERT_EQ(client.create(path("stat.dat"), spec), 0);
  ASSERT_EQ(client.open(pos, path("stat.dat")), 0);
  for (int i = 0; i < 3; ++i) {
    // The first field runs 0, 1, 2, so key 0 has three values. Two records named "Same" and one
    // named "other" give key 1 two values.
    Bytes r = cat({le16(static_cast<std::uint16_t>(i)), le32(0), bytes(i < 2 ? "Same" : "other")});
    r.resize(30, ' ');
    ASSERT_EQ(client.insert(pos, r), 0);
  }
  const Client::Got g = client.get(recman::op::stat, pos, 0, {}, 665);
  ASSERT_EQ(g.status, st::ok);
  Bytes expected = spec;
  // Setting the low byte is enough for counts this small. The header takes 16 bytes and each
  // segment another 16, so the counts of the segments lie at 22, 38 and 54; both segments of key 0
  // carry that key's count.
  expected[6] = 3;                   // records
  expected[16 + 6] = 3;              // key 0: 3 distinct values
  expected[32 + 6] = 3;
  expected[48 + 6] = 2;              // key 1: "Same" twice
  EXPECT_EQ(g.record, expected);
  EXPECT_EQ(client.get(recman::op::stat, pos, 0, {}, 20).status, st::data_buffer_short);
}

TEST_P(EngineTest, CreateRefusesWhatItCannotHold) {
  struct Case {
    const char* what;
    Bytes spec;
    std::int16_t status;
  };
  // A row's status also shows which check comes first: with record length 0 the segment would lie
  // past the record too, yet the answer is 28 and not 29. The segment {9, 4} needs bytes 9 to 12
  // of a 10-byte record.
  const Case cases[] = {
      {"page size not a multiple of 512", spec_bytes(10, 1000, {{1, 2, 0}}), 24},
      {"page size beyond 4096", spec_bytes(10, 4608, {{1, 2, 0}}), 24},
      {"no keys", spec_bytes(10, 512, {}), 26},
      {"25 segments", spec_bytes(100, 512, std::vector<SegmentDef>(25, {1, 2, 0})), 26},
      {"record length 0", spec_bytes(0, 512, {{1, 2, 0}}), 28},
      {"1025 bytes in 512", spec_bytes(1025, 512, {{1, 2, 0}}), 28},
      {"1025 bytes in 1024", spec_bytes(1025, 1024, {{1, 2, 0}}), 28},
      {"segment past the record", spec_bytes(10, 512, {{9, 4, 0}}), 29},
      {"segment at position 0", spec_bytes(10, 512, {{0, 4, 0}}), 29},
      {"INTEGER of 3 bytes", spec_bytes(10, 512, {{1, 3, 0x100, 1}}), 29},
      {"unknown key type", spec_bytes(10, 512, {{1, 3, 0x100, 14}}), 49},
      {"collating sequence missing", spec_bytes(10, 512, {{1, 3, 0x20}}), 48},
      {"truncated", Bytes(10, 0), 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(client.create(path("bad.dat"), c.spec), c.status);
    // A refused create must leave nothing at the name; the rows share one name, so a leftover
    // would also stand in the way of the next row.
    EXPECT_FALSE(lorvik::testing::file_exists(path("bad.dat")));
  }
  // The growing page size of a dictionary create ends at a size that fits.
  EXPECT_EQ(client.create(path("big.dat"), spec_bytes(1025, 1536, {{1, 2, 0}})), 0);
}

TEST_P(EngineTest, CreateWithKeyNumberMinusOneKeepsAnExistingFile) {
  Block pos{};
  make_numbered(pos);
  ASSERT_EQ(client.insert(pos, numbered(1, "kept")), 0);
  // The file is closed first because a create over an open file is refused with 85, which would
  // hide the 59 tested here.
  ASSERT_EQ(client.close(pos), 0);
  EXPECT_EQ(client.create(path("num.dat"), spec_bytes(12, 512, {{1, 4, 0x04}}), -1), 59);
  ASSERT_EQ(client.open(pos, path("num.dat")), 0);
  EXPECT_EQ(client.get(recman::op::get_first, pos, 0).record, numbered(1, "kept"));
  ASSERT_EQ(client.close(pos), 0);
  // Any other key number replaces it.
  ASSERT_EQ(client.create(path("num.dat"), spec_bytes(12, 512, {{1, 4, 0x04}})), 0);
  ASSERT_EQ(client.open(pos, path("num.dat")), 0);
  EXPECT_EQ(client.get(recman::op::get_first, pos, 0).status, st::end_of_file);
}

TEST_P(EngineTest, NamesAreDosNamesFoundWithoutRegardToCase) {
  Block pos{};
  ASSERT_EQ(client.create(path("Help.HLP"), spec_bytes(4, 512, {{1, 4, 0x04}}, 1)), 0);
  EXPECT_EQ(client.open(pos, path("HELP.hlp")), 0);
  Block other{};
  EXPECT_EQ(client.open(other, path("missing.hlp")), 12);
  EXPECT_EQ(client.open(other, ""), 11);
}

TEST_P(EngineHostFileTest, FilesThatAreNotKeyedFilesAreRefused) {
  lorvik::testing::write_file(path("text.ddf"), "Just some text\r\nof a file\r\n");
  lorvik::testing::write_file(path("empty.ddf"), "");
  // The length 16 keeps the zero byte that ends the signature; without it the string would stop
  // there. With the 84 filler bytes this makes 100, the size of a SQLite header, with the right
  // signature and nonsense after it.
  lorvik::testing::write_file(path("half.ddf"), std::string("SQLite format 3\0", 16) + std::string(84, '\x01'));
  {
    // A sound SQLite database with a table of its own, so the refusal must come from looking at
    // the contents and not just at the signature.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path("other.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  for (const char* name : {"text.ddf", "empty.ddf", "half.ddf", "other.db"}) {
    SCOPED_TRACE(name);
    Block pos{};
    EXPECT_EQ(client.open(pos, path(name)), 30);
  }
  // And the file is left as it was.
  EXPECT_EQ(lorvik::testing::read_file(path("text.ddf")), "Just some text\r\nof a file\r\n");

  // A keyed file of a later schema, and one whose tables were changed.
  for (const char* change : {"PRAGMA user_version = 2", "ALTER TABLE mervane_record ADD x"}) {
    SCOPED_TRACE(change);
    // The default key number lets the second round replace the file changed in the first.
    ASSERT_EQ(client.create(path("later.dat"), spec_bytes(4, 512, {{1, 4, 0x04}})), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path("later.dat").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    Block pos{};
    EXPECT_EQ(client.open(pos, path("later.dat")), change[0] == 'P' ? 86 : 30);
  }
}

TEST_P(EngineTest, CreateRefusesToReplaceAFileOpenInThisProcess) {
  Block pos{};
  make_numbered(pos);
  ASSERT_EQ(client.insert(pos, numbered(1, "a")), 0);
  EXPECT_EQ(client.create(path("num.dat"), spec_bytes(12, 512, {{1, 4, 0x04}})), 85);
  // The refused create must leave both the open block and the record usable.
  EXPECT_EQ(client.get(recman::op::get_first, pos, 0).record, numbered(1, "a"));
  ASSERT_EQ(client.close(pos), 0);
  EXPECT_EQ(client.create(path("NUM.DAT"), spec_bytes(12, 512, {{1, 4, 0x04}})), 0);
}

TEST_P(EngineTest, RequestsOutsideTheirBuffersAreRefused) {
  Block pos{};
  make_numbered(pos);
  ASSERT_EQ(client.insert(pos, numbered(1, "a")), 0);
  // The buffer is exactly one record long, so a length of 13 is the smallest that goes beyond it.
  Bytes data(12, 0);
  Bytes key(255, 0);
  // A data length beyond the data buffer.
  EXPECT_EQ(client.call(recman::op::get_first, pos, data, 13, key, 0).status, st::data_beyond_buffer);
  EXPECT_EQ(client.call(recman::op::insert, pos, data, 100, key, 0).status, st::data_beyond_buffer);
  // A key buffer shorter than the key.
  Bytes short_key(3, 0);
  EXPECT_EQ(client.call(recman::op::get_equal, pos, data, 12, short_key, 0).status, st::key_buffer_short);
  // A position block shorter than 128 bytes.
  std::array<std::uint8_t, 64> small{};
  // The request is filled in by hand and given to the engine directly, because a 64-byte array is
  // not a Block and cannot go through the client.
  Request r;
  r.operation = 12;
  r.position = small;
  r.data = data;
  r.data_length = 12;
  r.key = key;
  EXPECT_EQ(engine.execute(r).status, st::position_block_short);
  // A block that was never opened, and an unknown operation.
  Block fresh{};
  EXPECT_EQ(client.call(recman::op::get_first, fresh, data, 12, key, 0).status, st::not_open);
  EXPECT_EQ(client.call(77, pos, data, 12, key, 0).status, st::bad_operation);
  EXPECT_EQ(client.call(recman::op::get_first, pos, data, 12, key, 5).status, st::bad_key_number);
}

TEST_P(EngineTest, VersionAnswersReleaseSixPointZero) {
  Block pos{};
  // The filling 0xEE differs from the whole answer, so a byte the engine failed to write would
  // show. The block is never opened, as this operation needs no file.
  Bytes data(5, 0xEE);
  Bytes key(1, 0);
  const Reply r = client.call(recman::op::version, pos, data, 5, key, 0);
  EXPECT_EQ(r.status, recman::status::ok.code());
  EXPECT_EQ(r.data_length, 5);
  // The major release word (UPGRADE needs 4 or more), the minor release
  // word, and 'L'.
  EXPECT_EQ(data, (Bytes{6, 0, 0, 0, 'L'}));
}

}  // namespace
}  // namespace lorvik::mervane
