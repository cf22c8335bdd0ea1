#include "mervane/sqlite_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "mervane/owner_hash.h"
#include "mervane/sqlite_status.h"
#include "platform/bytes.h"
#include "recman/interface.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

namespace op = recman::op;

constexpr char kRowColumns[] =
    "SELECT k.value, k.address, r.data FROM mervane_key AS k "
    "JOIN mervane_record AS r ON r.address = k.address WHERE k.key_number = ?1 ";

// No memory mapping: a mapped file would count in the resident size of every
// program in proportion to the file, and the page cache is enough.
constexpr char kReadPragmas[] = "PRAGMA mmap_size = 0; PRAGMA cache_size = -4096";

// Whether this user may write the file at host_path and make files beside
// it: ok, no_write_permission or read_only_medium.
recman::Status write_access(const std::string& host_path) {
  const auto refused = [](int err) -> recman::Status {
    if (err == EROFS) return status::read_only_medium;
    if (err == EACCES || err == EPERM) return status::no_write_permission;
    return status::ok;  // anything else is met, and told, by the open itself
  };
  if (::faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) != 0) return refused(errno);
  const std::size_t slash = host_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return refused(errno);
  return status::ok;
}

bool host_file_exists(const std::string& host_path) {
  struct stat info{};
  return ::lstat(host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

SqliteFile::~SqliteFile() { close(); }

bool SqliteStore::exists(std::string_view dos_name, const std::string& /*host_path*/) {
  return vfs_.env().file_exists(dos_name);
}

recman::Status SqliteStore::create(const std::string& host_path, const FileSpec& spec) {
  // Another process (or engine) that has the file open keeps it: replacing
  // it would take its data away under it.
  ReplaceLock replacing;
  const recman::Status s = replacing.take(host_path);
  if (!s.ok()) return s;
  return SqliteFile::create(vfs_, host_path, spec);
}

Answer SqliteStore::open(const OpenRequest& request, std::unique_ptr<KeyedFile>* file) {
  std::unique_ptr<SqliteFile> opened;
  const Answer s = SqliteFile::open(vfs_, request, &opened);
  if (s == recman::status::ok) *file = std::move(opened);
  return s;
}

Answer SqliteFile::load_spec() {
  Statement q;
  int rc = q.prepare(db_.get(), "SELECT spec FROM mervane_file WHERE id = 1");
  if (rc != SQLITE_OK) return status::not_a_keyed_file;
  rc = q.step();
  if (rc != SQLITE_ROW) return busy_or(rc, status::not_a_keyed_file);
  auto spec = std::make_unique<FileSpec>();
  if (!parse_file_spec(q.column_blob(0), spec.get()).ok()) return status::not_a_keyed_file;
  take_spec(std::move(spec));
  return status::ok;
}

Answer SqliteFile::prepare_statements() {
  const std::string rows = kRowColumns;
  std::vector<std::pair<Statement*, std::string>> all = {
      {&q_->first, rows + "ORDER BY k.value"},
      {&q_->last, rows + "ORDER BY k.value DESC"},
      {&q_->ge, rows + "AND k.value >= ?2 ORDER BY k.value"},
      {&q_->gt, rows + "AND k.value > ?2 ORDER BY k.value"},
      {&q_->lt, rows + "AND k.value < ?2 ORDER BY k.value DESC"},
      {&q_->record, "SELECT data FROM mervane_record WHERE address = ?1"},
      {&q_->exists, "SELECT address FROM mervane_key WHERE key_number = ?1 AND value = ?2"},
      {&q_->insert_record, sequence_layout_
                               ? "INSERT INTO mervane_record(data) VALUES (?1)"
                               : "INSERT INTO mervane_record(address, data) VALUES (?2, ?1)"},
      {&q_->insert_key, "INSERT INTO mervane_key(key_number, value, address) VALUES (?1, ?2, ?3)"},
      {&q_->delete_key, "DELETE FROM mervane_key WHERE key_number = ?1 AND value = ?2"},
      {&q_->delete_record, "DELETE FROM mervane_record WHERE address = ?1"},
      {&q_->update_record, "UPDATE mervane_record SET data = ?2 WHERE address = ?1"},
      {&q_->begin, "BEGIN IMMEDIATE"},
      {&q_->begin_read, "BEGIN"},
      {&q_->commit, "COMMIT"},
      {&q_->rollback, "ROLLBACK"},
      {&q_->count_records, "SELECT count(*) FROM mervane_record"},
      {&q_->all_records, "SELECT address, data FROM mervane_record ORDER BY address"},
      {&q_->count_keys, "SELECT count(*) FROM mervane_key WHERE key_number = ?1"},
      {&q_->count_distinct,
       "SELECT count(DISTINCT substr(value, 1, length(value) - 4)) FROM mervane_key "
       "WHERE key_number = ?1"},
      {&q_->owner, "SELECT owner_hash, owner_mode FROM mervane_file WHERE id = 1"},
      {&q_->set_owner, "UPDATE mervane_file SET owner_hash = ?1, owner_mode = ?2 WHERE id = 1"},
  };
  if (!sequence_layout_) {
    // The highest address so far: never below an address in use, whatever
    // the stored mark says.  (Files of the first layout have no mark.)
    all.emplace_back(&q_->read_mark,
                     "SELECT max(last_address, (SELECT coalesce(max(address), 0) FROM "
                     "mervane_record)) FROM mervane_file WHERE id = 1");
    all.emplace_back(&q_->write_mark, "UPDATE mervane_file SET last_address = ?1 WHERE id = 1");
  }
  for (const auto& [stmt, sql] : all) {
    const int rc = stmt->prepare(db_.get(), sql);
    if (rc != SQLITE_OK) return busy_or(rc, status::not_a_keyed_file);
  }
  return status::ok;
}

Answer SqliteFile::connect(const char* vfs, const OpenRequest& request) {
  int rc = db_.open(request.host_path, false, vfs);
  if (rc != SQLITE_OK) return open_failure(rc);
  if (request.mode == OpenMode::exclusive) {
    rc = db_.exec("PRAGMA locking_mode = EXCLUSIVE");
    if (rc != SQLITE_OK) return busy_or(rc, status::not_a_keyed_file);
  }
  // A lock met while opening is held by an exclusive open elsewhere (other
  // writers never keep a reader out), or for a moment by another opener
  // making SQLite's index: the file is in use, or the open is tried again.
  // An exclusive open that meets any lock meets another open of the file.
  const Answer s = check_schema();
  if (s.busy()) {
    if (request.mode == OpenMode::exclusive || mark_->exclusive_elsewhere()) {
      return status::file_in_use;
    }
    return kBusy;
  }
  if (s != status::ok) return s;
  return load_spec();
}

Answer SqliteFile::connect_read_only(const char* vfs, const OpenRequest& request) {
  // With a writer's log and index beside it, through them, read-only: the
  // file as the writers see it.
  if (host_file_exists(request.host_path + "-wal") &&
      host_file_exists(request.host_path + "-shm")) {
    int rc = db_.open_read_only(file_uri(request.host_path, "readonly_shm=1"), vfs);
    const Answer s = rc == SQLITE_OK ? check_schema() : open_failure(rc);
    if (s == status::ok) return load_spec();
    if (s.busy()) return status::file_in_use;
    db_.close();
    // (Gone in the meantime, with the last writer: read as below.)
  }
  // Without them the database file holds every commit: read it alone,
  // without locks, and keep other processes' checkpoints from writing it
  // meanwhile.
  if (!mark_->enter_lockless_read()) return kBusy;
  lockless_ = true;
  int rc = db_.open_read_only(file_uri(request.host_path, "immutable=1"), vfs);
  const Answer s = rc == SQLITE_OK ? check_schema() : open_failure(rc);
  if (s.busy()) return status::file_in_use;
  if (s != status::ok) return s;
  return load_spec();
}

Answer SqliteFile::open_failure(int rc) const {
  if (is_busy(rc)) return kBusy;
  const recman::Status cause = host_cause(rc, sqlite3_system_errno(db_.get()));
  if (cause != status::ok) return cause;
  const int primary = rc & 0xFF;
  return primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR ? status::io_error
                                                                 : status::not_a_keyed_file;
}

Answer SqliteFile::open(const EnvVfs& vfs, const OpenRequest& request,
                        std::unique_ptr<SqliteFile>* out) {
  std::unique_ptr<SqliteFile> f(new SqliteFile);
  f->host_path_ = request.host_path;
  f->mode_ = request.mode;
  f->read_only_ = request.mode == OpenMode::read_only;
  const recman::Status marked = OpenMark::take(request.host_path, &f->mark_);
  if (!marked.ok()) return marked;
  // A file this user may not write, on a read-only medium or a full disk
  // still opens for reading, and creates nothing beside it: no log or index
  // of this user's that would keep the file's owner from writing.
  recman::Status cause = write_access(request.host_path);
  Answer s = status::ok;
  if (cause.ok()) {
    s = f->connect(vfs.name(), request);
    if (s == status::disk_full || s == status::no_write_permission ||
        s == status::read_only_medium) {
      cause = s.status();
      f->db_.close();
    } else if (s != status::ok) {
      return s;
    }
  }
  if (!cause.ok()) {
    // The exclusive open's write lock cannot be had.
    if (request.mode == OpenMode::exclusive) return cause;
    s = f->connect_read_only(vfs.name(), request);
    if (s != status::ok) return s;
    f->read_only_ = true;
    if (request.mode != OpenMode::read_only) f->read_only_status_ = cause;
  }
  // Normal opens make every write durable at its commit; accelerated ones
  // leave that to the checkpoint (commits stay atomic) and sync at close.
  int rc = f->db_.exec(request.mode == OpenMode::accelerated ? "PRAGMA synchronous = NORMAL"
                                                          : "PRAGMA synchronous = FULL");
  if (rc != SQLITE_OK) return status_of(rc);
  // Reads go through a page cache of a few megabytes, without a memory map.
  rc = f->db_.exec(kReadPragmas);
  if (rc != SQLITE_OK) return status_of(rc);
  s = f->prepare_statements();
  if (s != status::ok) return s;

  // The owner name.
  std::optional<std::string> hash;
  std::int64_t access = 0;
  {
    StatementUse use(f->q_->owner);
    rc = use.step();
    if (rc != SQLITE_ROW) return busy_or(rc, status::not_a_keyed_file);
    if (!use.row().column_is_null(0)) hash = std::string(use.row().column_text(0));
    access = use.row().column_int(1);
  }
  const recman::Status owned = check_open_owner(hash, access, request.owner, &f->read_only_);
  if (!owned.ok()) return owned;
  if (f->read_only_) f->db_.exec("PRAGMA query_only = 1");
  if (request.mode == OpenMode::exclusive) {
    // Take the lock now and keep it until close.
    if (!f->mark_->take_exclusive()) return status::io_error;
    f->holds_exclusive_ = true;
    rc = f->db_.exec("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = f->db_.exec("COMMIT");
    // A writer of another process is in the middle of a transaction: the
    // open is not taken and will be tried again.
    if (rc != SQLITE_OK) return status_of(rc);
  }
  *out = std::move(f);
  return status::ok;
}

recman::Status SqliteFile::close() {
  recman::Status result = lost_batch_;
  lost_batch_ = status::ok;
  end_read();
  if (batch_open_) db_.exec("PRAGMA synchronous = FULL");
  const recman::Status closed = close_batch();
  if (!closed.ok()) result = closed;
  // Statements go before the connection.
  q_.reset();
  db_.close();
  if (lockless_ && mark_) mark_->leave_lockless_read();
  if (holds_exclusive_ && mark_) mark_->release_exclusive();
  holds_exclusive_ = false;
  lockless_ = false;
  mark_.reset();
  return result;
}

void SqliteFile::release_rows() {
  if (rows_) rows_->reset();
  rows_ = nullptr;
}

Answer SqliteFile::row_of(int rc, Row* row) {
  if (rc == SQLITE_ROW) {
    row->entry = rows_->column_blob(0);
    row->address = static_cast<std::uint32_t>(rows_->column_int(1));
    row->record = rows_->column_blob(2);
    return status::ok;
  }
  release_rows();
  if (rc == SQLITE_DONE) return status::end_of_file;
  return status_of(rc);
}

Answer SqliteFile::first_row(Query query, int key, std::string_view bound, Row* row) {
  release_rows();
  Statement* stmt = nullptr;
  switch (query) {
    case Query::first: stmt = &q_->first; break;
    case Query::last: stmt = &q_->last; break;
    case Query::at_least: stmt = &q_->ge; break;
    case Query::above: stmt = &q_->gt; break;
    case Query::below: stmt = &q_->lt; break;
  }
  stmt->reset();
  stmt->bind(1, key);
  if (query != Query::first && query != Query::last) stmt->bind_static(2, bound);
  rows_ = stmt;
  return row_of(stmt->step(), row);
}

Answer SqliteFile::next_row(Row* row) {
  if (!rows_) return status::end_of_file;
  return row_of(rows_->step(), row);
}

Answer SqliteFile::read_record(std::uint32_t address, std::vector<std::uint8_t>* record,
                              bool* found) {
  int rc;
  {
    StatementUse use(q_->record);
    rc = use.bind(1, address).step();
    *found = rc == SQLITE_ROW;
    if (*found) {
      const auto data = use.row().column_blob(0);
      record->assign(data.begin(), data.end());
    }
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return status_of(rc);
  if (*found && !record_is_sound(*record)) return status::not_a_keyed_file;
  return status::ok;
}

namespace {

// The one number a count answers.
Answer count_of(Statement& stmt, std::int64_t key, std::uint64_t* n) {
  StatementUse use(stmt);
  if (key >= 0) use.bind(1, key);
  const int rc = use.step();
  if (rc == SQLITE_DONE) return status::not_a_keyed_file;
  if (rc != SQLITE_ROW) return status_of(rc);
  *n = static_cast<std::uint64_t>(use.row().column_int(0));
  return status::ok;
}

}  // namespace

Answer SqliteFile::count_records(std::uint64_t* n) { return count_of(q_->count_records, -1, n); }

Answer SqliteFile::count_entries(int key, bool distinct, std::uint64_t* n) {
  return count_of(distinct ? q_->count_distinct : q_->count_keys, key, n);
}

Answer SqliteFile::record_row(int rc, RecordRow* row) {
  if (rc == SQLITE_ROW) {
    row->address = q_->all_records.column_int(0);
    row->data = q_->all_records.column_blob(1);
    return status::ok;
  }
  return rc == SQLITE_DONE ? Answer(status::end_of_file) : status_of(rc);
}

Answer SqliteFile::first_record(RecordRow* row) {
  q_->all_records.reset();
  return record_row(q_->all_records.step(), row);
}

Answer SqliteFile::next_record(RecordRow* row) { return record_row(q_->all_records.step(), row); }

void SqliteFile::end_records() { q_->all_records.reset(); }

}  // namespace lorvik::mervane
