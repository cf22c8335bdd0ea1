// Thin owners of an SQLite connection and its prepared statements.  Every
// statement text is a constant of the engine; values only ever go in through
// bound parameters.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lorvik::mervane {

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  // Prepares `sql` once, to be reused (SQLITE_PREPARE_PERSISTENT).
  int prepare(sqlite3* db, std::string_view sql);
  void finalize() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  sqlite3_stmt* get() const { return stmt_; }

  // Resets it and clears its bindings.
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // Resets it and keeps its bindings: for a statement whose every
  // parameter is bound again before each step.
  void rewind() { sqlite3_reset(stmt_); }
  int bind(int index, std::int64_t v) { return sqlite3_bind_int64(stmt_, index, v); }
  // The bytes must stay unchanged until the statement is reset.
  int bind_static(int index, std::span<const std::uint8_t> b) {
    return sqlite3_bind_blob(stmt_, index, b.empty() ? "" : static_cast<const void*>(b.data()),
                             static_cast<int>(b.size()), SQLITE_STATIC);
  }
  // An empty view is an empty BLOB, never NULL, whatever its data pointer.
  int bind_static(int index, std::string_view b) {
    return sqlite3_bind_blob(stmt_, index, b.empty() ? "" : b.data(), static_cast<int>(b.size()),
                             SQLITE_STATIC);
  }
  int bind_text(int index, std::string_view t) {
    return sqlite3_bind_text(stmt_, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  int bind_null(int index) { return sqlite3_bind_null(stmt_, index); }
  int step() { return sqlite3_step(stmt_); }

  std::int64_t column_int(int i) const { return sqlite3_column_int64(stmt_, i); }
  std::span<const std::uint8_t> column_blob(int i) const {
    const void* p = sqlite3_column_blob(stmt_, i);
    const int n = sqlite3_column_bytes(stmt_, i);
    if (!p || n <= 0) return {};
    return {static_cast<const std::uint8_t*>(p), static_cast<std::size_t>(n)};
  }
  std::string_view column_text(int i) const {
    const unsigned char* p = sqlite3_column_text(stmt_, i);
    const int n = sqlite3_column_bytes(stmt_, i);
    if (!p || n <= 0) return {};
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)};
  }
  bool column_is_null(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() { close(); }

  // Opens an existing file (create=false) or makes one through the VFS of
  // that name (nullptr: SQLite's default), by the name of
  // through_real_directories; returns the SQLite result code.
  int open(const std::string& host_path, bool create, const char* vfs = nullptr);
  // Opens an existing file for reading only, by a URI whose parameters say
  // how (see file_uri).
  int open_read_only(const std::string& uri, const char* vfs);
  void close();
  sqlite3* get() const { return db_; }
  // Runs a constant statement (no parameters, no result rows wanted).
  int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

 private:
  int open_with(const std::string& name, int flags, const char* vfs);
  sqlite3* db_ = nullptr;
};

// host_path with its directories resolved (symbolic links followed, "." and
// ".." taken away) and its last name as it stands: SQLite's connections
// refuse a name any part of which is a link, so a keyed file reached through
// a linked directory is opened by this name, while a keyed file that is
// itself a link is still refused.  As it stands when the directories cannot
// be resolved (the open then says why).
std::string through_real_directories(const std::string& host_path);

// The URI of a host path for sqlite3_open_v2, with `parameters` ("a=1&b=2")
// after it, its directories resolved as above; every byte of the path that a
// URI would read otherwise is escaped.
std::string file_uri(const std::string& host_path, std::string_view parameters);

// Settings SQLite takes only before it starts: made once, before the first
// connection or VFS.
void configure_sqlite_once();

// One use of a prepared statement: what is bound for it holds until the use
// ends, and the statement is reset then, however the use ends (`keep_bindings`
// for a statement whose every parameter is bound again before each step).
class StatementUse {
 public:
  explicit StatementUse(Statement& stmt, bool keep_bindings = false)
      : stmt_(stmt), keep_bindings_(keep_bindings) {}
  ~StatementUse() { keep_bindings_ ? stmt_.rewind() : stmt_.reset(); }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

  StatementUse& bind(int index, std::int64_t v) {
    stmt_.bind(index, v);
    return *this;
  }
  StatementUse& bind_static(int index, std::span<const std::uint8_t> b) {
    stmt_.bind_static(index, b);
    return *this;
  }
  StatementUse& bind_static(int index, std::string_view b) {
    stmt_.bind_static(index, b);
    return *this;
  }
  StatementUse& bind_text(int index, std::string_view t) {
    stmt_.bind_text(index, t);
    return *this;
  }
  StatementUse& bind_null(int index) {
    stmt_.bind_null(index);
    return *this;
  }
  int step() { return stmt_.step(); }
  const Statement& row() const { return stmt_; }

 private:
  Statement& stmt_;
  bool keep_bindings_;
};

// True for the result codes that mean another connection holds a lock.
inline bool is_busy(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace lorvik::mervane
