#include "mervane/sqlite_status.h"

#include "mervane/keyed_file.h"
#include "mervane/sqlite_db.h"
#include "mervane/status_codes.h"

namespace lorvik::mervane {

std::int16_t status_of(int rc) {
  if (is_busy(rc)) return kBusy;
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return st::ok;
    case SQLITE_FULL:
      return st::disk_full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
      return st::not_a_keyed_file;
    case SQLITE_READONLY:
      return st::read_only;
    default:
      return st::io_error;
  }
}

std::int16_t busy_or(int rc, std::int16_t otherwise) { return is_busy(rc) ? kBusy : otherwise; }

}  // namespace lorvik::mervane
