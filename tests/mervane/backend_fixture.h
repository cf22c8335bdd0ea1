// The engine's tests run once for each kind of keyed file: SQLite files on
// the host, and keyed files on the database server that scripts/test.sh
// starts (its connection string in MERVANE_TEST_SERVER, its root directory
// in MERVANE_TEST_ROOT).  Without that server the server's runs are skipped
// with a message, unless MERVANE_TEST_REQUIRE_SERVER is set (as the test
// script sets it), when they fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine_client.h"
#include "mervane/engine.h"
#include "mervane/keyed_file_hooks.h"
#include "mervane/server_settings.h"
#include "platform/env.h"
#include "support/temp_dir.h"

namespace lorvik::mervane::testing {

enum class Backend { sqlite, server };

inline std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::sqlite ? "Sqlite" : "Server";
}

// The test server's settings; none in use when there is no test server.
inline ServerSettings test_server_settings() {
  ServerSettings s;
  const char* server = std::getenv("MERVANE_TEST_SERVER");
  const char* root = std::getenv("MERVANE_TEST_ROOT");
  if (server && *server && root && *root) {
    s.server = server;
    s.root = root;
  }
  return s;
}

inline ServerSettings settings_for(Backend backend) {
  return backend == Backend::server ? test_server_settings() : ServerSettings{};
}

// Whether a run on `backend` can be made; a server run without a test
// server fails where one is required.
inline bool backend_available(Backend backend) {
  if (backend == Backend::sqlite || test_server_settings().in_use()) return true;
  const char* required = std::getenv("MERVANE_TEST_REQUIRE_SERVER");
  if (required && *required) {
    ADD_FAILURE() << "no test server: MERVANE_TEST_SERVER and MERVANE_TEST_ROOT are not set";
  }
  return false;
}

// In a fixture's SetUp: skips a server run without a test server.
#define MERVANE_SKIP_WITHOUT_BACKEND(backend)                                              \
  do {                                                                                     \
    if (!::lorvik::mervane::testing::backend_available(backend) && !HasFailure()) {        \
      GTEST_SKIP() << "no database server for the server runs: scripts/test.sh starts one"; \
    }                                                                                      \
  } while (0)

// A test of the engine on one kind of keyed file: a fresh directory (under
// the server's root for the server) and an engine for it.
class BackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  BackendTest()
      : dir(settings_for(GetParam()).root),
        engine(platform::Env::host(), KeyedFileHooks::none(), settings_for(GetParam())) {}
  void SetUp() override { MERVANE_SKIP_WITHOUT_BACKEND(GetParam()); }
  bool on_server() const { return GetParam() == Backend::server; }

  lorvik::testing::TempDir dir;
  Engine engine;
  Client client{engine};
};

#define MERVANE_BOTH_BACKENDS(fixture)                                                 \
  INSTANTIATE_TEST_SUITE_P(Backends, fixture,                                          \
                           ::testing::Values(::lorvik::mervane::testing::Backend::sqlite, \
                                             ::lorvik::mervane::testing::Backend::server), \
                           ::lorvik::mervane::testing::backend_name)

}  // namespace lorvik::mervane::testing
