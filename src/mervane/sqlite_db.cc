#include "mervane/sqlite_db.h"

#include <climits>
#include <cstdlib>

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

std::string through_real_directories(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return host_path;
  const std::string dir = slash == 0 ? "/" : host_path.substr(0, slash);
  char resolved[PATH_MAX];
  if (!::realpath(dir.c_str(), resolved)) return host_path;  // the open tells why
  std::string path = resolved;
  if (!path.ends_with('/')) path += '/';
  path.append(host_path, slash + 1);
  return path;
}

std::string file_uri(const std::string& host_path, std::string_view parameters) {
  static const char digits[] = "0123456789ABCDEF";
  const std::string path = through_real_directories(host_path);
  // An absolute path after an empty authority, so that it may begin "//".
  std::string uri = path.starts_with('/') ? "file://" : "file:";
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += digits[b >> 4];
      uri += digits[b & 0xF];
    }
  }
  if (!parameters.empty()) {
    uri += '?';
    uri += parameters;
  }
  return uri;
}

int Database::open(const std::string& host_path, bool create, const char* vfs) {
  int flags = SQLITE_OPEN_READWRITE;
  if (create) flags |= SQLITE_OPEN_CREATE;
  return open_with(through_real_directories(host_path), flags, vfs);
}

int Database::open_read_only(const std::string& uri, const char* vfs) {
  return open_with(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, vfs);
}

int Database::open_with(const std::string& name, int flags, const char* vfs) {
  configure_sqlite_once();
  close();
  flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(name.c_str(), &db_, flags, vfs);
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
