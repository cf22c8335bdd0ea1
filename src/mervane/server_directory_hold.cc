// One run at a time on a directory across every machine that uses the
// server (UPGRADE on a dictionary): a session advisory lock of a class of
// its own, on a connection kept for it, so that it goes with the process
// (or with the connection, should that be lost).
#include <cstdint>
#include <string>
#include <string_view>

#include "mervane/server_file.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

// The class of the directories' locks ("MRVD"); the keyed files' locks are
// of another class and of one-key locks (server_locks.h).
constexpr std::int64_t kDirectoryClass = 1297241668;

// The second key of a directory's lock: the FNV-1a hash of its catalog
// name, the same on every machine whatever the server's own hashes.  Two
// directories whose hashes agree share a lock: a run on one then waits for
// a run on the other to end, and nothing worse.
std::int64_t directory_key(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<std::int32_t>(h);
}

constexpr std::size_t kHold = 300;
constexpr std::size_t kLetGo = 301;
// A hold waits this long for the lock: a run just killed leaves its lock
// until its server process has seen the connection close, which takes a
// moment; a holder that lives keeps it past the wait.
constexpr const char* kHoldWait = "SET LOCAL lock_timeout = '3s'";
constexpr const char* kHoldText =
    "SELECT pg_advisory_lock(CAST($1::bigint AS integer), CAST($2::bigint AS integer))";
constexpr const char* kLetGoText =
    "SELECT pg_advisory_unlock(CAST($1::bigint AS integer), CAST($2::bigint AS integer))";
constexpr std::string_view kLockNotAvailable = "55P03";

}  // namespace

recman::Status ServerStore::hold_directory(const std::string& canonical_file, bool hold) {
  const std::string file = catalog_name(canonical_file);
  const std::size_t slash = file.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : file.substr(0, slash);
  const bool held = held_.count(directory) != 0;
  if (hold == held) return status::ok;
  if (!hold) {
    if (hold_connection_) {
      hold_connection_->run(kLetGo, kLetGoText,
                            PgParams().add(kDirectoryClass).add(directory_key(directory)));
    }
    held_.erase(directory);
    if (held_.empty() && hold_connection_) give_back(std::move(hold_connection_));
    return status::ok;
  }
  if (!hold_connection_) hold_connection_ = take_connection();
  if (!hold_connection_) return status::io_error;
  PgConnection& conn = *hold_connection_;
  // The lock is the session's: it stays once the transaction of its wait
  // has ended.
  recman::Status s = status::io_error;
  if (conn.exec("BEGIN").ok() && conn.exec(kHoldWait).ok()) {
    const PgResult r =
        conn.run(kHold, kHoldText, PgParams().add(kDirectoryClass).add(directory_key(directory)));
    if (r.ok()) {
      s = status::ok;
    } else if (r.sqlstate() == kLockNotAvailable) {
      s = status::file_in_use;
    }
  }
  if (!conn.exec(s.ok() ? "COMMIT" : "ROLLBACK").ok() && s.ok()) s = status::io_error;
  if (!s.ok()) {
    if (held_.empty()) {
      if (s == status::file_in_use) {
        give_back(std::move(hold_connection_));
      } else {
        hold_connection_.reset();
      }
    }
    return s;
  }
  held_.insert(directory);
  return status::ok;
}

}  // namespace lorvik::mervane
