// The read snapshot, and the rows of the writes: the write transaction, the
// records, their key entries and the owner setting.
#include "mervane/sqlite_file.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mervane/owner_hash.h"
#include "mervane/sqlite_status.h"
#include "platform/bytes.h"

namespace lorvik::mervane {

namespace status = recman::status;

// Turns SQLite's step results into the engine's answers, for the read snapshot and for the rows a
// write changes. A write runs between start_transaction, which takes the write transaction and
// reads the highest address handed out, and commit_transaction, which stores that mark when it was
// raised. Record, entry and owner changes in between each run one prepared statement. Reads share
// one snapshot, which begin_read opens once and end_read closes; inside a batch the batch's own
// transaction serves instead.
int SqliteFile::run(Statement& stmt) { return StatementUse(stmt).step(); }

namespace {

// A statement that changes rows has run.
Answer done(int rc) { return rc == SQLITE_DONE ? Answer(status::ok) : status_of(rc); }

}  // namespace

Answer SqliteFile::begin_read() {
  if (read_open_ || batch_open_) return status::ok;
  const int rc = run(q_->begin_read);
  if (rc != SQLITE_DONE) return status_of(rc);
  read_open_ = true;
  read_started_ = std::chrono::steady_clock::now();
  return status::ok;
}

// A SELECT still standing on a row would hold SQLite's snapshot past the commit, so the cursor is
// dropped first, even when no read is open.
void SqliteFile::end_read() {
  drop_cursor();
  if (!read_open_) return;
  read_open_ = false;
  const int rc = run(q_->commit);
  if (rc != SQLITE_DONE && !sqlite3_get_autocommit(db_.get())) {
    run(q_->rollback);
  }
}

void SqliteFile::end_read_if_older(std::chrono::milliseconds age) {
  if (read_open_ && std::chrono::steady_clock::now() - read_started_ >= age) end_read();
}

// A failure after the begin leaves the transaction open, for rollback_transaction to end. In the
// first layout *mark is left untouched.
Answer SqliteFile::start_transaction(std::uint32_t* mark) {
  int rc = run(q_->begin);
  if (rc != SQLITE_DONE) return status_of(rc);
  if (sequence_layout_) return status::ok;  // SQLite hands out the addresses
  std::int64_t highest = -1;
  {
    StatementUse use(q_->read_mark);
    rc = use.step();
    if (rc == SQLITE_ROW) highest = use.row().column_int(0);
  }
  // SQLITE_DONE means the row is absent; status_of would turn it into ok, so it is passed on as
  // corruption.
  if (rc != SQLITE_ROW) return status_of(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  if (highest < 0 || static_cast<std::uint64_t>(highest) > kMaxRecordAddress) {
    return status::not_a_keyed_file;
  }
  *mark = static_cast<std::uint32_t>(highest);
  return status::ok;
}

Answer SqliteFile::commit_transaction(bool* again) {
  int rc = SQLITE_DONE;
  // Written inside the same transaction as the records, so mark and records are stored together or
  // not at all. If this step fails, the commit is not tried.
  if (last_address_raised_ && !sequence_layout_) {
    rc = StatementUse(q_->write_mark).bind(1, last_address_).step();
  }
  if (rc == SQLITE_DONE) rc = run(q_->commit);
  // A step that met another process's lock leaves the transaction open.
  *again = is_busy(rc);
  return done(rc);
}

void SqliteFile::rollback_transaction() {
  // SQLite rolls back by itself after some errors; autocommit is then on again and a second
  // rollback would fail.
  if (!sqlite3_get_autocommit(db_.get())) run(q_->rollback);
}

Answer SqliteFile::add_record(std::span<const std::uint8_t> record, std::uint32_t next,
                              std::uint32_t* address) {
  int rc;
  {
    StatementUse use(q_->insert_record, true);
    use.bind_static(1, record);
    if (!sequence_layout_) use.bind(2, next);
    rc = use.step();
  }
  if (rc != SQLITE_DONE) return status_of(rc);
  const sqlite3_int64 added =
      sequence_layout_ ? sqlite3_last_insert_rowid(db_.get()) : sqlite3_int64{next};
  // Checked after the insert because in the first layout the address is known only then. On
  // disk_full the row stays in the transaction until it is rolled back.
  if (added <= 0 || static_cast<std::uint64_t>(added) > kMaxRecordAddress) {
    return status::disk_full;
  }
  *address = static_cast<std::uint32_t>(added);
  return status::ok;
}

Answer SqliteFile::replace_record(std::uint32_t address, std::span<const std::uint8_t> record) {
  return done(StatementUse(q_->update_record).bind(1, address).bind_static(2, record).step());
}

Answer SqliteFile::remove_record(std::uint32_t address) {
  return done(StatementUse(q_->delete_record).bind(1, address).step());
}

Answer SqliteFile::add_entry(int key, std::string_view entry, std::uint32_t address,
                             bool* clashed) {
  // Every parameter is bound on each use: no clearing of bindings on the way.
  const int rc =
      StatementUse(q_->insert_key, true).bind(1, key).bind_static(2, entry).bind(3, address).step();
  *clashed = (rc & 0xFF) == SQLITE_CONSTRAINT;
  // A clash answers ok, with *clashed set. The mask drops the extended code:
  // SQLITE_CONSTRAINT_UNIQUE, 2067, becomes 19, SQLITE_CONSTRAINT.
  return *clashed ? Answer(status::ok) : done(rc);
}

Answer SqliteFile::remove_entry(int key, std::string_view entry) {
  return done(StatementUse(q_->delete_key).bind(1, key).bind_static(2, entry).step());
}

Answer SqliteFile::entry_address(int key, std::string_view entry, std::int64_t* address,
                                 bool* found) {
  StatementUse use(q_->exists);
  const int rc = use.bind(1, key).bind_static(2, entry).step();
  *found = rc == SQLITE_ROW;
  // An absent entry answers ok with *found false and *address unset; a failure also clears *found,
  // so the answer must be looked at first.
  if (!*found) return done(rc);
  *address = use.row().column_int(0);
  return status::ok;
}

Answer SqliteFile::read_owner(bool* has_owner) {
  StatementUse use(q_->owner);
  const int rc = use.step();
  if (rc == SQLITE_DONE) return status::not_a_keyed_file;  // the file's row is gone
  if (rc != SQLITE_ROW) return status_of(rc);
  *has_owner = !use.row().column_is_null(0);
  return status::ok;
}

Answer SqliteFile::store_owner(const std::string* hash, std::int64_t mode) {
  StatementUse use(q_->set_owner);
  // Without a hash both columns become null and `mode` is ignored; read_owner tells an owner by
  // the first column.
  if (hash) {
    use.bind_text(1, *hash).bind(2, mode);
  } else {
    use.bind_null(1).bind_null(2);
  }
  return done(use.step());
}

}  // namespace lorvik::mervane
