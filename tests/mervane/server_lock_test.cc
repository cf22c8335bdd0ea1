// Keyed files on the server each have a lock of their own, whatever their
// catalog ids: two ids that agree in their low 32 bits keep each other out
// of nothing, and an id past what an integer holds opens like any other.
// The ids are forced through the catalog of a database of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "backend_fixture.h"
#include "engine_client.h"
#include "mervane/engine.h"
#include "mervane/keyed_file_hooks.h"
#include "mervane/status_codes.h"
#include "platform/env.h"
#include "server_admin.h"
#include "support/temp_dir.h"

namespace lorvik::mervane {
namespace {

using testing::AdminSession;
using testing::Block;
using testing::cat;
using testing::Client;
using testing::le32;
using testing::spec_bytes;

class ServerLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    MERVANE_SKIP_WITHOUT_BACKEND(testing::Backend::server);
    ASSERT_TRUE(made_ = AdminSession().exec("CREATE DATABASE " + database_));
    ServerSettings settings = testing::test_server_settings();
    settings.server += options_;
    dir_.emplace(settings.root);
    engine_.emplace(platform::Env::host(), KeyedFileHooks::none(), settings);
    client_.emplace(*engine_);
    holder_engine_.emplace(platform::Env::host(), KeyedFileHooks::none(), settings);
    holder_.emplace(*holder_engine_);
    ASSERT_EQ(client_->create(low(), spec_bytes(8, 512, {{1, 4, 0x04}})), 0);
    // HIGH.DAT: LOW.DAT's catalog row again, under an id 2^32 above its
    // own.
    AdminSession catalog(options_);
    ASSERT_TRUE(catalog.exec(
        "INSERT INTO mervane.keyed_file(id, path, spec, last_address) OVERRIDING SYSTEM VALUE "
        "SELECT id + 4294967296, left(path, -7) || 'HIGH.DAT', spec, 0 "
        "FROM mervane.keyed_file WHERE path LIKE '%/LOW.DAT'"));
    low_id_ = catalog.value("SELECT id FROM mervane.keyed_file WHERE path LIKE '%/LOW.DAT'");
    high_id_ = catalog.value("SELECT id FROM mervane.keyed_file WHERE path LIKE '%/HIGH.DAT'");
    ASSERT_EQ(std::stoll(high_id_) - std::stoll(low_id_), 4294967296LL);
  }
  void TearDown() override {
    holder_.reset();
    holder_engine_.reset();
    client_.reset();
    engine_.reset();
    if (made_) {
      EXPECT_TRUE(AdminSession().exec("DROP DATABASE " + database_ + " WITH (FORCE)"));
    }
  }

  std::string low() const { return dir_->file("LOW.DAT"); }
  std::string high() const { return dir_->file("HIGH.DAT"); }

  const std::string database_ = "mervane_locks_" + std::to_string(::getpid());
  const std::string options_ = " dbname=" + database_;  // the later keyword counts
  bool made_ = false;
  std::optional<lorvik::testing::TempDir> dir_;
  std::optional<Engine> engine_;
  std::optional<Client> client_;
  // Another program's engine, whose opens this one meets only on the
  // server.
  std::optional<Engine> holder_engine_;
  std::optional<Client> holder_;
  std::string low_id_;
  std::string high_id_;
};

TEST_F(ServerLocks, EachFileIsOpenedAndKeptOutByItsOwnLockAlone) {
  struct Case {
    bool held_high;  // the file opened first
    std::int8_t held_mode;
    bool opened_high;  // the file opened next
    std::int8_t mode;
    std::int16_t status;
  };
  const Case cases[] = {
      {false, -4, true, 0, st::ok},            {true, -4, false, 0, st::ok},
      {false, 0, true, -4, st::ok},            {true, 0, false, -4, st::ok},
      {false, -4, false, 0, st::file_in_use},  {true, -4, true, 0, st::file_in_use},
      {true, 0, true, -4, st::file_in_use},    {true, 0, true, 0, st::ok},
  };
  std::uint32_t inserted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held_high ? "HIGH" : "LOW") + " open in mode " +
                 std::to_string(c.held_mode) + ", " + (c.opened_high ? "HIGH" : "LOW") +
                 " in mode " + std::to_string(c.mode));
    Block held{};
    Block opened{};
    ASSERT_EQ(holder_->open(held, c.held_high ? high() : low(), c.held_mode), st::ok);
    EXPECT_EQ(client_->open(opened, c.opened_high ? high() : low(), c.mode), c.status);
    if (c.status == st::ok) {
      EXPECT_EQ(client_->insert(opened, cat({le32(++inserted), le32(7)})), st::ok);
      EXPECT_EQ(client_->close(opened), st::ok);
    }
    EXPECT_EQ(holder_->close(held), st::ok);
  }
}

TEST_F(ServerLocks, CreateReplacesAFileOnlyWhenThatFileIsNotOpen) {
  Block pos{};
  ASSERT_EQ(holder_->open(pos, high()), st::ok);
  EXPECT_EQ(client_->create(high(), spec_bytes(8, 512, {{1, 4, 0x04}})), st::file_in_use);
  EXPECT_EQ(client_->create(low(), spec_bytes(8, 512, {{1, 4, 0x04}})), st::ok);
  EXPECT_EQ(holder_->close(pos), st::ok);
}

// Another client that takes a file's lock in its documented form keeps the
// engine's opens out of that file: the file of an id an integer holds is
// (1297241678, id), any other the one-key lock of its id.
TEST_F(ServerLocks, TheLocksAreTheDocumentedOnes) {
  AdminSession other(options_);
  ASSERT_TRUE(other.exec("SELECT pg_advisory_lock(1297241678, " + low_id_ + ")"));
  ASSERT_TRUE(other.exec("SELECT pg_advisory_lock(" + high_id_ + ")"));
  Block pos{};
  EXPECT_EQ(client_->open(pos, low()), st::file_in_use);
  EXPECT_EQ(client_->open(pos, high()), st::file_in_use);
  ASSERT_TRUE(other.exec("SELECT pg_advisory_unlock(1297241678, " + low_id_ + ")"));
  ASSERT_EQ(client_->open(pos, low()), st::ok);
  EXPECT_EQ(client_->close(pos), st::ok);
  EXPECT_EQ(client_->open(pos, high()), st::file_in_use);
  ASSERT_TRUE(other.exec("SELECT pg_advisory_unlock(" + high_id_ + ")"));
  ASSERT_EQ(client_->open(pos, high()), st::ok);
  EXPECT_EQ(client_->close(pos), st::ok);
}

}  // namespace
}  // namespace lorvik::mervane
