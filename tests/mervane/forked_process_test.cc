// A process forked from one whose engine has spoken to the server: what the
// child does through the engine it inherited (its own connections, made
// afresh) leaves the parent's sessions on the server as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "backend_fixture.h"

namespace lorvik::mervane {
namespace {

using testing::Block;
using testing::bytes;

class ForkedProcess : public testing::BackendTest {};

TEST_P(ForkedProcess, AChildLeavesTheParentsConnectionsAlone) {
  const testing::Bytes spec = testing::spec_bytes(8, 512, {{1, 8, 0}});
  const std::string file = dir.file("SHARED.DAT");
  ASSERT_EQ(client.create(file, spec), 0);
  Block pos{};
  ASSERT_EQ(client.open(pos, file), 0);
  ASSERT_EQ(client.close(pos), 0);  // its connection waits, idle, for the next open
  // The child writes first: what it asks of the server is asked on
  // connections of its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Block p{};
    const bool done = client.open(p, file) == 0 && client.insert(p, bytes("BBBBBBBB")) == 0 &&
                      client.get(12, p, 0).status == 0 && client.close(p) == 0;
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(client.open(pos, file), 0);
  EXPECT_EQ(client.insert(pos, bytes("CCCCCCCC")), 0);
  const auto first = client.get(12, pos, 0);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(std::string(first.record.begin(), first.record.end()), "BBBBBBBB");
  EXPECT_EQ(client.close(pos), 0);
}

MERVANE_BOTH_BACKENDS(ForkedProcess);

}  // namespace
}  // namespace lorvik::mervane
