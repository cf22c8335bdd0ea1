// The whole call path on a real keyed file: the call routine, far memory,
// the request block, the resident entry and the engine.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "mervane/resident.h"
#include "recman/recman.h"
#include "support/temp_dir.h"

namespace lorvik::recman {
namespace {

std::vector<std::uint8_t> zero_terminated(const std::string& s) {
  std::vector<std::uint8_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A variable-length file (fixed part 8 bytes) keyed on its first 4 bytes.
std::vector<std::uint8_t> specification() {
  std::vector<std::uint8_t> spec;
  put16(spec, 8);     // record length
  put16(spec, 1024);  // page size
  put16(spec, 1);     // keys
  spec.insert(spec.end(), 4, 0);
  put16(spec, 1);  // variable-length records
  spec.insert(spec.end(), 4, 0);
  put16(spec, 1);  // position
  put16(spec, 4);  // length
  put16(spec, 0);  // flags
  spec.insert(spec.end(), 10, 0);
  return spec;
}

class CallPath : public ::testing::Test {
 protected:
  void SetUp() override {
    PositionBlock none{};
    std::vector<std::uint8_t> spec = specification();
    std::vector<std::uint8_t> path = zero_terminated(name);
    std::uint16_t length = static_cast<std::uint16_t>(spec.size());
    ASSERT_EQ(rm.record_manager_call(op::create, none, spec, length, path, 0), status::ok);
    std::array<std::uint8_t, 1> owner{};
    length = 0;
    ASSERT_EQ(rm.record_manager_call(op::open, pos, owner, length, path, 0), status::ok);
  }
  void TearDown() override {
    std::uint16_t length = 0;
    EXPECT_EQ(rm.record_manager_call(op::close, pos, {}, length, key, 0), status::ok);
  }

  testing::TempDir dir;
  std::string name = dir.file("PATH.DAT");
  Caller rm{kDeftransPolicy, mervane::resident_machine()};
  PositionBlock pos{};
  std::array<std::uint8_t, 255> key{};
};

TEST_F(CallPath, TheHostRecordManagerIsTheMultiUserVariant) {
  EXPECT_TRUE(rm.multi_user_checked());
  EXPECT_TRUE(rm.multi_user());
  EXPECT_NE(rm.process_id(), 0);
}

TEST_F(CallPath, ALongRecordComesBackCutToTheBufferWithStatus22) {
  std::vector<std::uint8_t> record(300);
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i);
  std::uint16_t length = 300;
  ASSERT_EQ(rm.record_manager_call(op::insert, pos, record, length, key, 0), status::ok);

  // The caller's buffer is the first 40 bytes of a larger area.
  std::array<std::uint8_t, 64> area{};
  area.fill(0xEE);
  std::span<std::uint8_t> buffer(area.data(), 40);
  std::array<std::uint8_t, 255> wanted{0, 1, 2, 3};
  length = 40;
  EXPECT_EQ(rm.record_manager_call(op::get_equal, pos, buffer, length, wanted, 0), status::data_buffer_short);
  EXPECT_EQ(length, 40);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(area[i], i) << i;
  for (std::size_t i = 40; i < area.size(); ++i) EXPECT_EQ(area[i], 0xEE) << i;
}

TEST_F(CallPath, ADataLengthBeyondTheBufferTouchesNothingPastIt) {
  std::array<std::uint8_t, 64> area{};
  area.fill(0xEE);
  std::span<std::uint8_t> buffer(area.data(), 16);
  for (std::size_t i = 0; i < 16; ++i) area[i] = static_cast<std::uint8_t>('a' + i);

  // An insert that claims more bytes than the buffer holds is refused.
  std::uint16_t length = 4096;
  const Status refused = rm.record_manager_call(op::insert, pos, buffer, length, key, 0);
  EXPECT_EQ(refused, status::data_beyond_buffer);
  length = 16;
  EXPECT_EQ(rm.record_manager_call(op::get_first, pos, buffer, length, key, 0), status::end_of_file);

  // A get through the fixed length (4090) into a 16-byte buffer.
  std::vector<std::uint8_t> record(100, 0x41);
  length = 100;
  ASSERT_EQ(rm.record_manager_call(op::insert, pos, record, length, key, 0), status::ok);
  EXPECT_EQ(rm.record_manager_call_fixed(op::get_first, pos, buffer, key, 0),
            status::data_beyond_buffer);
  for (std::size_t i = 16; i < area.size(); ++i) EXPECT_EQ(area[i], 0xEE) << i;
}

}  // namespace
}  // namespace lorvik::recman
