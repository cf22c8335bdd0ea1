#include "mervane/sqlite_db.h"

namespace lorvik::mervane {

int Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                            SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
}

void configure_sqlite_once() {
  // The engine reads no memory statistics: without them SQLite's allocations
  // take no global lock.  Only possible before SQLite starts, so once, before
  // the first connection (later it is refused and changes nothing).
  static const bool quiet_memory = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)quiet_memory;
}

int Database::open(const std::string& host_path, bool create, const char* vfs) {
  configure_sqlite_once();
  close();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW |
              SQLITE_OPEN_EXRESCODE;
  if (create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(host_path.c_str(), &db_, flags, vfs);
  if (rc != SQLITE_OK) {
    close();
    return rc;
  }
  // A file from elsewhere is data, not code: no schema-defined functions,
  // triggers or views run with the engine's rights, and nothing may write
  // the schema behind SQLite's back.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_busy_timeout(db_, 0);
  return SQLITE_OK;
}

void Database::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

}  // namespace lorvik::mervane
