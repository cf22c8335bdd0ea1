// The main of a test program's server run: the same tests, with every keyed
// file they make under the root of the throw-away server that scripts/test.sh
// starts (MERVANE_TEST_SERVER, MERVANE_TEST_ROOT), so that the record manager
// serves them from the server.  Without that server every test is skipped
// with a message, unless MERVANE_TEST_REQUIRE_SERVER is set, when the run
// fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace {

class NoServer : public ::testing::Environment {
 public:
  void SetUp() override {
    GTEST_SKIP() << "no database server for the server runs: scripts/test.sh starts one";
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* server = std::getenv("MERVANE_TEST_SERVER");
  const char* root = std::getenv("MERVANE_TEST_ROOT");
  if (!server || !*server || !root || !*root) {
    const char* required = std::getenv("MERVANE_TEST_REQUIRE_SERVER");
    if (required && *required && !::testing::GTEST_FLAG(list_tests)) {
      std::fprintf(stderr, "no test server: MERVANE_TEST_SERVER and MERVANE_TEST_ROOT are not set\n");
      return 1;
    }
    ::testing::AddGlobalTestEnvironment(new NoServer);
    return RUN_ALL_TESTS();
  }
  // The record manager of this process and of every program it starts.
  setenv("MERVANE_SERVER", server, 1);
  setenv("MERVANE_ROOT", root, 1);
  lorvik::testing::TempDir::set_default_parent(root);
  return RUN_ALL_TESTS();
}
