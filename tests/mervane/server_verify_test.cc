// Verify of a keyed file on the server finds what is wrong with its rows,
// in the first batch of records it reads and in the batches after it.
#include <gtest/gtest.h>

#include <string>

#include "backend_fixture.h"
#include "engine_client.h"
#include "mervane/engine.h"
#include "mervane/keyed_file_hooks.h"
#include "mervane/status_codes.h"
#include "platform/env.h"
#include "recman/interface.h"
#include "server_admin.h"
#include "support/temp_dir.h"

namespace lorvik::mervane {
namespace {

using testing::AdminSession;
using testing::Block;
using testing::Bytes;
using testing::bytes;
using testing::cat;
using testing::Client;
using testing::le32;
using testing::spec_bytes;

// The damage cases are tied to this count: 1100 is also the last address filled, so deleting that
// record leaves 1100 entries for 1099 records. Change the two together.
constexpr std::uint32_t kRecords = 1100;  // two full batches and some

// Eight bytes, the record length the file is created with. The number fills key 0, and "body"
// fills key 1 the same way in each record, so key 1 has to allow duplicates.
Bytes rec(std::uint32_t n) { return cat({le32(n), bytes("body")}); }

TEST(ServerVerify, FindsRowsThatDisagreeWhereverTheyStand) {
  MERVANE_SKIP_WITHOUT_BACKEND(testing::Backend::server);
  const ServerSettings settings = testing::test_server_settings();
  lorvik::testing::TempDir dir(settings.root);
  Engine engine(platform::Env::host(), KeyedFileHooks::none(), settings);
  Client client(engine);
  struct Case {
    const char* what;
    const char* damage;  // $ID stands for the file's catalog id
    std::int16_t status;
    const char* report;
  };
  // The damage uses the record's insertion number as its address. '\\x00' reaches the server as
  // one byte, hence "length 1"; the record moved to 2000 keeps its proper length of 8, so there
  // the address alone is at fault.
  const Case cases[] = {
      {"no damage", "", st::ok, ""},
      {"a missing entry in the first batch",
       "DELETE FROM mervane.key WHERE file_id = $ID AND key_number = 1 AND address = 300",
       st::keys_disagree, "record 300: no entry in key 1"},
      {"a missing entry in a later batch",
       "DELETE FROM mervane.key WHERE file_id = $ID AND key_number = 0 AND address = 1025",
       st::keys_disagree, "record 1025: no entry in key 0"},
      {"an entry for no record",
       "DELETE FROM mervane.record WHERE file_id = $ID AND address = 1100", st::keys_disagree,
       "key 0: 1100 entries for 1099 records"},
      {"a record of the wrong length",
       "UPDATE mervane.record SET data = '\\x00' WHERE file_id = $ID AND address = 700",
       st::keys_disagree, "record 700: bad address or length 1"},
      {"a record above the address mark",
       "UPDATE mervane.record SET address = 2000 WHERE file_id = $ID AND address = 1100",
       st::keys_disagree, "record 2000: bad address or length 8"},
  };
  // Each round creates the same file anew over the damaged one, which works because the round
  // before closed it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.file("VERIFY.DAT");
    ASSERT_EQ(client.create(file, spec_bytes(8, 512, {{1, 4, 0x04}, {5, 4, 0x01}})), st::ok);
    Block pos{};
    ASSERT_EQ(client.open(pos, file, -1), st::ok);
    for (std::uint32_t n = 1; n <= kRecords; ++n) ASSERT_EQ(client.insert(pos, rec(n)), st::ok);
    // The file is closed before the damage, so the rows are changed beside the engine and not
    // under an open position.
    ASSERT_EQ(client.close(pos), st::ok);
    std::string damage = c.damage;
    if (!damage.empty()) {
      AdminSession admin;
      const std::string id = admin.file_id(file);
      ASSERT_FALSE(id.empty());
      // Replaces a single $ID, so a damage statement may name it just once.
      damage.replace(damage.find("$ID"), 3, id);
      ASSERT_TRUE(admin.exec(damage));
    }
    ASSERT_EQ(client.open(pos, file, -2), st::ok);
    Bytes report(256, 0);
    Bytes key(1, 0);
    const Reply r = client.call(recman::op::verify, pos, report, 256, key, 0);
    EXPECT_EQ(r.status, c.status);
    // Only the length the reply gives is compared; for a sound file that is 0, which matches the
    // empty report.
    EXPECT_EQ(testing::text(report, r.data_length), c.report);
    EXPECT_EQ(client.close(pos), st::ok);
  }
}

}  // namespace
}  // namespace lorvik::mervane
