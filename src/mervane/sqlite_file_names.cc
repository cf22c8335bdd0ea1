// Renames, copies and removals of the keyed files that are SQLite databases
// on the host: the database file and the files SQLite keeps beside it, each
// step through the Env.
#include <memory>
#include <string>
#include <vector>

#include "mervane/open_mark.h"
#include "mervane/sqlite_db.h"
#include "mervane/sqlite_file.h"
#include "recman/companion_files.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

// Removes each of `names` that is there; false when one stays.
bool remove_present(platform::Env& env, const std::vector<std::string>& names) {
  bool removed = true;
  for (const std::string& name : names) {
    if (env.file_exists(name) && !env.remove_host_file(name).is_ok()) removed = false;
  }
  return removed;
}

// Copies the host file `from` to `to` whole (synced), through the Env.
bool copy_host_file(platform::Env& env, const std::string& from, const std::string& to) {
  std::unique_ptr<platform::ReadableFile> in;
  std::unique_ptr<platform::WritableFile> out;
  if (!env.open_read(from, &in).is_ok() || !env.create(to, &out).is_ok()) return false;
  std::vector<char> buffer(64 * 1024);
  bool copied = true;
  for (;;) {
    std::size_t got = 0;
    if (!in->read(buffer.data(), buffer.size(), &got).is_ok()) copied = false;
    if (!copied || got == 0) break;
    if (!out->write(std::string_view(buffer.data(), got)).is_ok()) copied = false;
  }
  copied = copied && out->sync().is_ok();
  return out->close().is_ok() && copied;
}

// Puts into the database file itself what it keeps beside it: the
// write-ahead log a writer killed before its checkpoint left, or the
// rollback journal of a write cut short (rolled back at the first read).
// Then the database file alone is the whole keyed file and can move on its
// own: moving it and its log one after the other, a cut in between would
// part them.  A file that is not a sound database is not moved
// (not_a_keyed_file): what belongs to it cannot be told.
recman::Status settle(const EnvVfs& vfs, const std::string& host_path) {
  Database db;
  int rc = db.open(host_path, false, vfs.name());
  if (rc == SQLITE_OK) rc = db.exec("SELECT count(*) FROM sqlite_schema");
  if (rc == SQLITE_OK) {
    rc = sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                   nullptr);
  }
  switch (rc & 0xFF) {
    case SQLITE_OK: return status::ok;
    case SQLITE_FULL: return status::disk_full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return status::file_in_use;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return status::not_a_keyed_file;
    default: return status::io_error;
  }
}

// Where rename and copy begin: a keyed file at the old name and none at the
// new, no process with it open (its connection would go on under the old
// name, or write while it is read) for as long as `held` is, the file
// settled, and no journal left at the new name by a file that is gone,
// which would be taken for this file's own.
recman::Status to_new_name(const EnvVfs& vfs, std::string_view from_dos,
                           const std::string& from_host, std::string_view to_dos,
                           const std::string& to_host, ReplaceLock& held) {
  platform::Env& env = vfs.env();
  if (!env.file_exists(from_dos)) return status::file_not_found;
  if (env.file_exists(to_dos)) return status::file_exists;
  if (const recman::Status s = held.take(from_host); !s.ok()) return s;
  if (const recman::Status s = settle(vfs, from_host); !s.ok()) return s;
  if (!remove_present(env, recman::journal_files(to_host))) return status::io_error;
  return status::ok;
}

}  // namespace

recman::Status SqliteStore::copy(std::string_view from_dos, const std::string& from_host,
                                 std::string_view to_dos, const std::string& to_host) {
  platform::Env& env = vfs_.env();
  ReplaceLock held;
  if (const recman::Status s = to_new_name(vfs_, from_dos, from_host, to_dos, to_host, held);
      !s.ok()) {
    return s;
  }
  // Built under the create's temporary name; it takes the new one only when
  // whole.
  const std::string temporary = to_host + std::string(recman::kCreateSuffix);
  if (!copy_host_file(env, from_host, temporary) ||
      !env.rename_host_file(temporary, to_host).is_ok()) {
    remove_present(env, {temporary});
    return status::io_error;
  }
  return status::ok;
}

recman::Status SqliteStore::rename(std::string_view from_dos, const std::string& from_host,
                                   std::string_view to_dos, const std::string& to_host) {
  platform::Env& env = vfs_.env();
  ReplaceLock held;
  if (const recman::Status s = to_new_name(vfs_, from_dos, from_host, to_dos, to_host, held);
      !s.ok()) {
    return s;
  }
  if (!env.rename_host_file(from_host, to_host).is_ok()) return status::io_error;
  // What the settling connection left under the old name (an emptied log
  // and its index) belongs to no file now.
  remove_present(env, recman::journal_files(from_host));
  return status::ok;
}

recman::Status SqliteStore::remove(std::string_view dos_name, const std::string& host_path) {
  platform::Env& env = vfs_.env();
  if (!env.file_exists(dos_name)) return status::file_not_found;
  ReplaceLock held;
  if (const recman::Status s = held.take(host_path); !s.ok()) return s;
  // The companions first: a removal cut short leaves the file, which the
  // next one removes, never a journal that a new file of the name would
  // take for its own.
  if (!remove_present(env, recman::companion_files(host_path))) return status::io_error;
  if (!env.remove_host_file(host_path).is_ok()) return status::io_error;
  return status::ok;
}

}  // namespace lorvik::mervane
