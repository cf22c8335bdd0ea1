// The advisory locks by which the server's clients see each other's opens of
// a keyed file: shared for every open, exclusive for an exclusive open and
// for a create while it replaces the file.  Each file's lock is its own,
// whatever its catalog id.
#pragma once

#include <cstdint>

#include "mervane/pg_connection.h"

namespace lorvik::mervane {

// What a file's lock is taken for.
enum class FileLock {
  open_shared,     // an open, for as long as it is open
  open_exclusive,  // an exclusive open, likewise
  replace,         // a create replacing the file, until its transaction ends
};

// Tries to take the lock of the file whose catalog id is `id`, waiting for
// it no longer than the connection's lock_timeout: true when it was taken.
bool try_file_lock(PgConnection& conn, FileLock lock, std::int64_t id);

// Gives back an open's lock (open_shared or open_exclusive).
void release_file_lock(PgConnection& conn, FileLock lock, std::int64_t id);

}  // namespace lorvik::mervane
