// A keyed file on the server whose connection is cut (the server ends its
// backend) in the middle of a walk along a key: the request answers a clear
// status, the close too, and the next open works and finds every record.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <string>

#include "backend_fixture.h"
#include "engine_client.h"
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

    PGconn* admin = PQconnectdb(testing::test_server_settings().server.c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
    const std::string cut =
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = '" +
        name + "'";
    PGresult* r = PQexec(admin, cut.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), "1");
    PQclear(r);
    PQfinish(admin);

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

}  // namespace
}  // namespace lorvik::mervane
