/*
 * Maps SQLite result codes to the engine's answers. Where busy can be answered, the lock test
 * comes before any other mapping; host_cause has no busy answer and weighs the system error
 * instead.
 */
#include "mervane/sqlite_status.h"

#include <cerrno>

#include "mervane/sqlite_db.h"

namespace lorvik::mervane {

namespace status = recman::status;

Answer status_of(int rc) {
  if (is_busy(rc)) return kBusy;
  // The low byte is the primary code: an extended code such as 266 (SQLITE_IOERR_READ) masks to
  // 10, SQLITE_IOERR, and so ends in io_error.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return status::ok;
    case SQLITE_FULL:
      return status::disk_full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
      return status::not_a_keyed_file;
    case SQLITE_READONLY:
      return status::read_only;
    default:
      return status::io_error;
  }
}

recman::Status host_cause(int rc, int system_errno) {
  const int primary = rc & 0xFF;
  if (primary == SQLITE_FULL) return status::disk_full;
  // For other results the system error may be left over from an unrelated call, so it is not
  // consulted.
  if (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR && primary != SQLITE_READONLY) {
    return status::ok;
  }
  switch (system_errno) {
    case ENOSPC:
    case EDQUOT:
      return status::disk_full;
    case EACCES:
    case EPERM:
      return status::no_write_permission;
    case EROFS:
      return status::read_only_medium;
    default:
      return status::ok;
  }
}

Answer busy_or(int rc, recman::Status otherwise) { return is_busy(rc) ? kBusy : otherwise; }

}  // namespace lorvik::mervane
