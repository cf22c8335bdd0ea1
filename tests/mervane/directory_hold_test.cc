// One run at a time on a directory across machines: a directory under the
// server's root is held by one engine (one process) at a time, for as long
// as it holds it; elsewhere the engine holds nothing and answers 0.
#include <gtest/gtest.h>

#include <string>

#include "backend_fixture.h"
#include "recman/interface.h"

namespace lorvik::mervane {
namespace {

using testing::Block;
using testing::Bytes;

class DirectoryHold : public testing::BackendTest {
 protected:
  std::int16_t hold(Engine& e, const std::string& path, std::int8_t how = 0) {
    testing::Client c(e);
    Block pos{};
    Bytes none;
    Bytes key = testing::bytes(path);
    key.push_back(0);
    return c.call(recman::op::hold_directory, pos, none, 0, key, how).status;
  }
  // Another process's engine on the same backend.
  Engine other{platform::Env::host(), KeyedFileHooks::none(), testing::settings_for(GetParam())};
};

TEST_P(DirectoryHold, OneProcessAtATimeHoldsADirectory) {
  lorvik::testing::TempDir elsewhere(testing::settings_for(GetParam()).root);
  const std::string file = dir.file("FILE.DDF");  // need not exist
  ASSERT_EQ(hold(engine, file), 0);
  // Held twice by its holder, it is still one hold, let go at once.
  EXPECT_EQ(hold(engine, dir.file("FIELD.DDF")), 0);
  // The host's directories are the host lock's: the engine holds nothing.
  EXPECT_EQ(hold(other, dir.file("file.ddf")), on_server() ? 85 : 0);
  EXPECT_EQ(hold(other, elsewhere.file("FILE.DDF")), 0);
  EXPECT_EQ(hold(engine, file, 1), 0);
  EXPECT_EQ(hold(other, file), 0);
  EXPECT_EQ(hold(engine, file), on_server() ? 85 : 0);
  // A holder that goes lets go.
  {
    Engine third{platform::Env::host(), KeyedFileHooks::none(), testing::settings_for(GetParam())};
    EXPECT_EQ(hold(third, file), on_server() ? 85 : 0);
    EXPECT_EQ(hold(other, file, 1), 0);
    EXPECT_EQ(hold(third, file), 0);
  }
  EXPECT_EQ(hold(other, file), 0);
  EXPECT_EQ(hold(engine, elsewhere.file("X")), on_server() ? 85 : 0);
  EXPECT_EQ(hold(engine, file, 2), 6);
  EXPECT_EQ(hold(engine, ""), 11);
}

MERVANE_BOTH_BACKENDS(DirectoryHold);

}  // namespace
}  // namespace lorvik::mervane
