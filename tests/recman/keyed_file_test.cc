// The keyed file client on real keyed files: what it asks of the record
// manager, what it refuses without asking, and that an open file is closed
// however its holder ends.
#include "recman/keyed_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mervane/engine.h"
#include "mervane/resident.h"
#include "platform/dos_machine.h"
#include "recman/file_specification.h"
#include "support/temp_dir.h"

namespace lorvik::recman {
namespace {

// Fixed-length records of 8 bytes keyed on their first 4 (binary, unique).
std::vector<std::uint8_t> specification() {
  FileSpecification spec;
  spec.record_length = 8;
  spec.segments.push_back(KeySegment{1, 4, 0x04});
  const auto bytes = spec.encode();
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::vector<std::uint8_t> record(std::uint8_t key, char fill) {
  std::vector<std::uint8_t> r(8, static_cast<std::uint8_t>(fill));
  r[0] = key;
  r[1] = r[2] = r[3] = 0;
  return r;
}

class KeyedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KeyedFile::create(caller, name, specification()), status::ok);
    KeyedFile file(caller);
    ASSERT_EQ(file.open(name, "", open_mode::normal), status::ok);
    for (std::uint8_t k : {std::uint8_t{3}, std::uint8_t{1}, std::uint8_t{2}}) ASSERT_EQ(file.insert(record(k, 'a')), status::ok);
    ASSERT_EQ(file.close(), status::ok);
  }

  testing::TempDir dir;
  std::string name = dir.file("CLIENT.DAT");
  Caller caller{kUpgradePolicy, mervane::resident_machine()};
};

TEST_F(KeyedFileTest, GetsWalkTheKeyFromTheKeyOfTheLastGet) {
  KeyedFile file(caller);
  ASSERT_EQ(file.open(name, "", open_mode::read_only), status::ok);
  std::vector<std::uint8_t> data(8);
  std::uint16_t length = 0;
  const std::vector<std::uint8_t> two = {2, 0, 0, 0};
  ASSERT_EQ(file.get(Get::equal, data, length, 0, two), status::ok);
  EXPECT_EQ(data, record(2, 'a'));
  EXPECT_EQ(length, 8);
  ASSERT_EQ(file.get(Get::next, data, length, 0), status::ok);
  EXPECT_EQ(data[0], 3);

  // A second position in the same file moves on its own.
  KeyedFile second = file.second_position();
  ASSERT_EQ(second.get(Get::first, data, length, 0), status::ok);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(file.get(Get::next, data, length, 0), status::end_of_file);
  EXPECT_EQ(second.get(Get::next, data, length, 0), status::ok);
  EXPECT_EQ(data[0], 2);

  // A buffer shorter than the record: the part that fits, and its length.
  std::vector<std::uint8_t> part(5);
  EXPECT_EQ(file.get(Get::last, part, length, 0), status::data_buffer_short);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(file.close(), status::ok);
}

TEST_F(KeyedFileTest, UpdatesAndDeletesTheRecordLastRead) {
  {
    KeyedFile file(caller);
    ASSERT_EQ(file.open(name, "", open_mode::normal), status::ok);
    std::vector<std::uint8_t> data(8);
    std::uint16_t length = 0;
    ASSERT_EQ(file.get(Get::first, data, length, 0), status::ok);
    EXPECT_EQ(file.update(record(1, 'z')), status::ok);
    ASSERT_EQ(file.get(Get::last, data, length, 0), status::ok);
    EXPECT_EQ(file.erase(), status::ok);
    EXPECT_EQ(file.insert(record(1, 'q')), status::duplicate_key);
    EXPECT_EQ(file.close(), status::ok);
    // The close request goes whether or not the file is open.
    EXPECT_EQ(file.close(), status::not_open);
  }
  KeyedFile file(caller);
  ASSERT_EQ(file.open(name, "", open_mode::read_only), status::ok);
  std::vector<std::uint8_t> data(8);
  std::uint16_t length = 0;
  ASSERT_EQ(file.get(Get::first, data, length, 0), status::ok);
  EXPECT_EQ(data, record(1, 'z'));
  ASSERT_EQ(file.get(Get::next, data, length, 0), status::ok);
  EXPECT_EQ(data, record(2, 'a'));
  EXPECT_EQ(file.get(Get::next, data, length, 0), status::end_of_file);
}

TEST_F(KeyedFileTest, AFileStillOpenIsClosedWhenItsHolderGoes) {
  // The same file through an engine of its own whose requests are seen.
  mervane::Engine engine;
  platform::HostDosMachine machine;
  std::vector<std::int16_t> seen;
  mervane::install_resident(machine, [&](const mervane::Request& r) {
    seen.push_back(r.operation);
    return engine.execute(r);
  });
  Caller watched(kUpgradePolicy, machine);
  const auto closes = [&] { return std::count(seen.begin(), seen.end(), op::close); };
  {
    KeyedFile file(watched);
    ASSERT_EQ(file.open(name, "", open_mode::normal), status::ok);
    KeyedFile moved = std::move(file);  // the new holder closes it, the old one nothing
    EXPECT_FALSE(file.is_open());        // NOLINT: moved from on purpose
    EXPECT_TRUE(moved.is_open());
    { KeyedFile second = moved.second_position(); }  // a second position never closes
    EXPECT_EQ(closes(), 0);
  }
  EXPECT_EQ(closes(), 1);
  {
    KeyedFile file(watched);
    ASSERT_EQ(file.open(name, "", open_mode::normal), status::ok);
    EXPECT_EQ(file.close(), status::ok);  // closed by its holder: nothing more when it goes
  }
  EXPECT_EQ(closes(), 2);
}

TEST_F(KeyedFileTest, FilesAreRenamedAndRemovedByTheRecordManager) {
  const std::string old_name = dir.file("CLIENT.OLD");
  ASSERT_EQ(rename_keyed_file(caller, name, old_name), status::ok);
  EXPECT_FALSE(keyed_file_exists(caller, name));
  EXPECT_TRUE(keyed_file_exists(caller, dir.file("client.old")));
  KeyedFile file(caller);
  ASSERT_EQ(file.open(old_name, "", open_mode::read_only), status::ok);
  std::vector<std::uint8_t> data(8);
  std::uint16_t length = 0;
  EXPECT_EQ(file.get(Get::last, data, length, 0), status::ok);
  EXPECT_EQ(data, record(3, 'a'));
  EXPECT_EQ(remove_keyed_file(caller, old_name), status::file_in_use);
  ASSERT_EQ(file.close(), status::ok);
  EXPECT_EQ(remove_keyed_file(caller, old_name), status::ok);
  EXPECT_FALSE(keyed_file_exists(caller, old_name));
  EXPECT_EQ(remove_keyed_file(caller, old_name), status::file_not_found);
  EXPECT_EQ(rename_keyed_file(caller, old_name, name), status::file_not_found);
}

TEST(KeyedFileRefusals, WhatTheRecordManagerCannotTakeIsRefusedWithoutARequest) {
  // Nothing is resident: a request that were made would answer 20.
  platform::HostDosMachine bare;
  Caller caller(kUpgradePolicy, bare);
  KeyedFile file(caller);
  EXPECT_EQ(file.open(std::string(255, 'N'), "", open_mode::normal), status::bad_file_name);
  EXPECT_EQ(file.open(std::string("A\0B", 3), "", open_mode::normal), status::bad_file_name);
  EXPECT_EQ(KeyedFile::create(caller, std::string(255, 'N'), specification()),
            status::bad_file_name);
  EXPECT_EQ(file.set_owner("123456789", 1), status::bad_owner);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(rename_keyed_file(caller, "A.DAT", std::string(255, 'N')), status::bad_file_name);
  EXPECT_EQ(rename_keyed_file(caller, std::string(255, 'N'), "A.DAT"), status::bad_file_name);
  EXPECT_EQ(remove_keyed_file(caller, std::string("A\0B", 3)), status::bad_file_name);
  // What fits is asked for.
  EXPECT_EQ(file.open(std::string(254, 'N'), "", open_mode::normal), status::not_resident);
  EXPECT_EQ(file.set_owner("12345678", 1), status::not_resident);
}

}  // namespace
}  // namespace lorvik::recman
