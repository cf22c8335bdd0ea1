// Many inserts in one request (mvutil load's): each record answered as its
// own insert would be, on either kind of keyed file: the count of those that
// went in, the status of the first refused, and the addresses inserts give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend_fixture.h"
#include "recman/interface.h"

namespace lorvik::mervane {
namespace {

using testing::Block;
using testing::Bytes;
using testing::bytes;
using testing::cat;
using testing::le32;
using testing::spec_bytes;

Bytes rec(std::uint32_t n) { return cat({le32(n), bytes("body")}); }

// Four bytes for the count, then each record its length (two bytes, low
// first) and its bytes.
Bytes batch_of(const std::vector<Bytes>& records) {
  Bytes out(4, 0);
  for (const Bytes& r : records) {
    out.push_back(static_cast<std::uint8_t>(r.size()));
    out.push_back(static_cast<std::uint8_t>(r.size() >> 8));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

class InsertBatch : public testing::BackendTest {
 protected:
  // The status, and the count that came back.
  std::pair<std::int16_t, std::uint32_t> send(Block& pos, Bytes data) {
    Bytes key(255, 0);
    const Reply r = client.call(recman::op::insert_batch, pos, data,
                                static_cast<std::uint16_t>(data.size()), key, 0);
    if (data.size() < 4) return {r.status, 0};
    return {r.status, static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                 data[3] << 24)};
  }

  // The address of the record numbered n (0 when it is not there).
  std::uint32_t address_of(Block& pos, std::uint32_t n) {
    return client.address_of(pos, le32(n));
  }
};

TEST_P(InsertBatch, EachRecordIsAnsweredAsItsOwnInsert) {
  const std::string file = dir.file("BATCH.DAT");
  struct Sent {
    std::vector<std::uint32_t> records;
    std::int16_t status;
    std::uint32_t count;
  };
  // Record 2 is there before the batches; a refused record takes no
  // address, and those after it are not sent.
  const Sent sent[] = {
      {{1, 3, 2, 4}, 5, 2},
      {{4, 5}, 0, 2},
      {{}, 0, 0},
      {{6, 6}, 5, 1},
  };
  const std::uint32_t addresses[][2] = {{2, 1}, {1, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
  for (const std::int8_t mode : {recman::open_mode::normal, recman::open_mode::accelerated}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ASSERT_EQ(client.create(file, spec_bytes(8, 512, {{1, 4, 0x04}})), 0);
    Block pos{};
    ASSERT_EQ(client.open(pos, file, mode), 0);
    ASSERT_EQ(client.insert(pos, rec(2)), 0);
    for (const Sent& s : sent) {
      std::vector<Bytes> records;
      for (const std::uint32_t n : s.records) records.push_back(rec(n));
      const auto [status, count] = send(pos, batch_of(records));
      EXPECT_EQ(status, s.status) << s.records.size();
      EXPECT_EQ(count, s.count) << s.records.size();
    }
    ASSERT_EQ(client.close(pos), 0);
    ASSERT_EQ(client.open(pos, file, recman::open_mode::read_only), 0);
    for (const auto& [n, address] : addresses) EXPECT_EQ(address_of(pos, n), address) << n;
    ASSERT_EQ(client.close(pos), 0);
  }
}

TEST_P(InsertBatch, ABatchThatDoesNotHoldItsRecordsInsertsNone) {
  const std::string file = dir.file("BATCH.DAT");
  ASSERT_EQ(client.create(file, spec_bytes(8, 512, {{1, 4, 0x04}})), 0);
  Block pos{};
  ASSERT_EQ(client.open(pos, file, recman::open_mode::accelerated), 0);
  Bytes cut = batch_of({rec(1), rec(2)});
  cut.pop_back();  // the second record's length runs past the data
  const Bytes cases[] = {cut, Bytes{0, 0, 0}, cat({Bytes(4, 0), Bytes{8}})};
  for (const Bytes& data : cases) {
    const auto [status, count] = send(pos, data);
    EXPECT_EQ(status, 32) << data.size();  // bad_data_length
    EXPECT_EQ(count, 0u);
  }
  EXPECT_EQ(address_of(pos, 1), 0u);
  ASSERT_EQ(client.close(pos), 0);
}

MERVANE_BOTH_BACKENDS(InsertBatch);

}  // namespace
}  // namespace lorvik::mervane
