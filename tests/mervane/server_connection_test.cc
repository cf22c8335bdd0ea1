// A keyed file on the server whose connection is cut (the server ends its
// backend) in the middle of a walk along a key: the request answers a clear
// status, the close too, and the next open works and finds every record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "backend_fixture.h"
#include "engine_client.h"
#include "server_admin.h"
#include "mervane/engine.h"
#include "mervane/status_codes.h"
#include "recman/recman.h"

namespace lorvik::mervane {
namespace {

using testing::Block;
using testing::Bytes;
using testing::cat;
using testing::Client;
using testing::le32;
using testing::spec_bytes;

TEST(ServerConnection, ACutConnectionAnswersAStatusAndTheNextOpenWorks) {
  MERVANE_SKIP_WITHOUT_BACKEND(testing::Backend::server);
  ServerSettings settings = testing::test_server_settings();
  // The engine's connections carry a name of this test, so that only they
  // are cut.
  const std::string name = "mervane_cut_" + std::to_string(::getpid());
  settings.server += " application_name=" + name;
  lorvik::testing::TempDir dir(settings.root);
  const std::string file = dir.file("CUT.DAT");
  Engine engine(platform::Env::host(), KeyedFileHooks::none(), settings);
  Client client(engine);
  ASSERT_EQ(client.create(file, spec_bytes(8, 512, {{1, 4, 0x04}})), 0);
  Block pos{};
  for (std::int8_t mode : {std::int8_t{0}, std::int8_t{-1}}) {
    SCOPED_TRACE("open mode " + std::to_string(mode));
    ASSERT_EQ(client.open(pos, file, mode), 0);
    if (mode == 0) {
      for (std::uint32_t n = 1; n <= 100; ++n) {
        ASSERT_EQ(client.insert(pos, cat({le32(n), le32(n)})), 0);
      }
    }
    ASSERT_EQ(client.get(recman::op::get_first, pos, 0).status, st::ok);
    ASSERT_EQ(client.get(recman::op::get_next, pos, 0).status, st::ok);

    EXPECT_EQ(testing::AdminSession().value(
                  "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                  "WHERE application_name = '" + name + "'"),
              "1");

    // The walk goes on past the rows fetched ahead: the cut is met.
    std::int16_t status = st::ok;
    for (int i = 0; i < 200 && status == st::ok; ++i) {
      status = client.get(recman::op::get_next, pos, 0).status;
    }
    EXPECT_EQ(status, st::io_error);
    EXPECT_EQ(client.insert(pos, cat({le32(500), le32(500)})), st::io_error);
    EXPECT_EQ(client.close(pos), st::io_error);
  }
  ASSERT_EQ(client.open(pos, file), 0);
  std::uint32_t records = 0;
  for (auto g = client.get(recman::op::get_first, pos, 0); g.status == 0;
       g = client.get(recman::op::get_next, pos, 0)) {
    ++records;
  }
  EXPECT_EQ(records, 100u);
  EXPECT_EQ(client.close(pos), 0);
}

// Programs that each create a keyed file at once, on a database that has no
// schema yet: one of them makes it, the others wait for it and use it.
TEST(ServerSchema, CreatesAtOnceOnADatabaseWithoutTheSchemaAllSucceed) {
  MERVANE_SKIP_WITHOUT_BACKEND(testing::Backend::server);
  const std::string database = "mervane_fresh_" + std::to_string(::getpid());
  ASSERT_TRUE(testing::AdminSession().exec("CREATE DATABASE " + database));
  ServerSettings settings = testing::test_server_settings();
  settings.server += " dbname=" + database;  // the later keyword counts
  lorvik::testing::TempDir dir(settings.root);
  constexpr int kPrograms = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kPrograms; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Engine engine(platform::Env::host(), KeyedFileHooks::none(), settings);
      Client client(engine);
      const std::int16_t s =
          client.create(dir.file("F" + std::to_string(i) + ".DAT"), spec_bytes(8, 512, {{1, 4, 0x04}}));
      ::_exit(s == 0 ? 0 : 100 + s % 100);
    }
    children.push_back(pid);
  }
  for (int i = 0; i < kPrograms; ++i) {
    int status = 0;
    ::waitpid(children[static_cast<std::size_t>(i)], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "program " << i << " ended with " << status;
  }
  Engine engine(platform::Env::host(), KeyedFileHooks::none(), settings);
  Client client(engine);
  Block pos{};
  for (int i = 0; i < kPrograms; ++i) {
    EXPECT_EQ(client.open(pos, dir.file("F" + std::to_string(i) + ".DAT")), 0) << i;
    EXPECT_EQ(client.close(pos), 0);
  }
  EXPECT_TRUE(testing::AdminSession().exec("DROP DATABASE " + database + " WITH (FORCE)"));
}

}  // namespace
}  // namespace lorvik::mervane
