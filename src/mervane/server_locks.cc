#include "mervane/server_locks.h"

#include <array>
#include <cstddef>
#include <limits>

namespace lorvik::mervane {

namespace {

// A file whose id an integer holds (every id the catalog has handed out
// below 2^31) is locked under the class 1297241678 ("MRVN"), the id the
// second key, as engines have always locked it; the class's key 0 is the
// lock of the schema's making.  Any other id takes the one-key lock of the
// id itself: the two key spaces never meet, so no two files share a lock.
bool in_class(std::int64_t id) { return id >= 1 && id <= std::numeric_limits<std::int32_t>::max(); }

struct LockText {
  const char* in_class;
  const char* own;
};

enum LockStatement : std::size_t {
  kTryShared,
  kTryExclusive,
  kTryForTransaction,
  kUnlockShared,
  kUnlockExclusive
};

// A lock is waited for as long as the connection's lock_timeout (100 ms):
// a client killed a moment ago holds its locks until its server process
// has seen the connection go, and a request then should not be refused.
constexpr std::array<LockText, 5> kText = {{
    {"SELECT pg_advisory_lock_shared(1297241678, CAST($1::bigint AS integer))",
     "SELECT pg_advisory_lock_shared($1::bigint)"},
    {"SELECT pg_advisory_lock(1297241678, CAST($1::bigint AS integer))",
     "SELECT pg_advisory_lock($1::bigint)"},
    {"SELECT pg_advisory_xact_lock(1297241678, CAST($1::bigint AS integer))",
     "SELECT pg_advisory_xact_lock($1::bigint)"},
    {"SELECT pg_advisory_unlock_shared(1297241678, CAST($1::bigint AS integer))",
     "SELECT pg_advisory_unlock_shared($1::bigint)"},
    {"SELECT pg_advisory_unlock(1297241678, CAST($1::bigint AS integer))",
     "SELECT pg_advisory_unlock($1::bigint)"},
}};

// Numbered after the statements of the file (from 0) and of the store (from
// 100) on the same connection: two a lock, one for each form.
constexpr std::size_t kFirstStatement = 200;

PgResult run_lock(PgConnection& conn, LockStatement which, std::int64_t id) {
  const bool classed = in_class(id);
  const LockText& text = kText[which];
  return conn.run(kFirstStatement + 2 * which + (classed ? 0 : 1),
                  classed ? text.in_class : text.own, PgParams().add(id));
}

}  // namespace

bool try_file_lock(PgConnection& conn, FileLock lock, std::int64_t id) {
  const LockStatement which = lock == FileLock::open_shared      ? kTryShared
                              : lock == FileLock::open_exclusive ? kTryExclusive
                                                                 : kTryForTransaction;
  // Not taken in time, the statement fails (lock_not_available), and with
  // it a transaction the replace lock was asked for in: its caller rolls
  // that back.
  return run_lock(conn, which, id).ok();
}

void release_file_lock(PgConnection& conn, FileLock lock, std::int64_t id) {
  run_lock(conn, lock == FileLock::open_exclusive ? kUnlockExclusive : kUnlockShared, id);
}

}  // namespace lorvik::mervane
