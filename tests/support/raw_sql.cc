/*
 * Runs SQL on an existing database only: without SQLITE_OPEN_CREATE a missing file gives false
 * instead of a new empty database.
 */
#include "support/raw_sql.h"

#include <sqlite3.h>

namespace lorvik::testing {

bool run_raw_sql(const std::string& host_path, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ran = sqlite3_open_v2(host_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
             sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // A failed open can still hand back a handle, so it is closed on both paths; closing null does
  // nothing.
  sqlite3_close(db);
  return ran;
}

}  // namespace lorvik::testing
