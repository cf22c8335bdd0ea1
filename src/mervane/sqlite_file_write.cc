// Transactions, accelerated batches and the writes: insert, update, delete,
// set and clear owner.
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

int SqliteFile::run(Statement& stmt) { return StatementUse(stmt).step(); }

int SqliteFile::put_key(std::int64_t key, std::string_view entry, std::uint32_t address) {
  // Every parameter is bound on each use: no clearing of bindings on the way.
  return StatementUse(q_->insert_key, true).bind(1, key).bind_static(2, entry).bind(3, address).step();
}

int SqliteFile::remove_key(std::int64_t key, std::string_view entry) {
  return StatementUse(q_->delete_key).bind(1, key).bind_static(2, entry).step();
}

Answer SqliteFile::begin_read() {
  if (read_open_ || batch_open_) return status::ok;
  const int rc = run(q_->begin_read);
  if (rc != SQLITE_DONE) return status_of(rc);
  read_open_ = true;
  read_started_ = std::chrono::steady_clock::now();
  return status::ok;
}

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

Answer SqliteFile::begin_write() {
  if (read_only_) return read_only_status_;
  if (!lost_batch_.ok()) {
    // Writes acknowledged earlier were lost: this write is refused with
    // the failure, and the next one goes ahead.
    const recman::Status lost = lost_batch_;
    lost_batch_ = status::ok;
    return lost;
  }
  end_read();
  if (mode_ == OpenMode::accelerated && batch_open_) return status::ok;
  int rc = run(q_->begin);
  if (rc != SQLITE_DONE) return status_of(rc);
  last_address_raised_ = false;
  if (!sequence_layout_) {
    std::int64_t mark = -1;
    {
      StatementUse use(q_->read_mark);
      rc = use.step();
      if (rc == SQLITE_ROW) mark = use.row().column_int(0);
    }
    if (rc != SQLITE_ROW) return abort_write(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    if (mark < 0 || static_cast<std::uint64_t>(mark) > kMaxRecordAddress) {
      return abort_write(SQLITE_CORRUPT);
    }
    last_address_ = static_cast<std::uint32_t>(mark);
  }
  if (mode_ == OpenMode::accelerated) {
    batch_open_ = true;
    batch_started_ = std::chrono::steady_clock::now();
  }
  return status::ok;
}

Answer SqliteFile::end_write() {
  if (mode_ == OpenMode::accelerated) {
    const recman::Status s = commit_batch_if_older(kBatchAge);
    lost_batch_ = status::ok;  // this write answers it
    return s;
  }
  const int rc = commit_write();
  if (rc == SQLITE_DONE) return status::ok;
  run(q_->rollback);
  return status_of(rc);
}

// Gives up the whole transaction after a failure SQLite reported (an
// accelerated open's batch goes with it: its writes were never durable).
Answer SqliteFile::abort_write(int rc) {
  drop_cursor();
  if (!sqlite3_get_autocommit(db_.get())) {
    run(q_->rollback);
  }
  batch_open_ = false;
  last_address_raised_ = false;
  return status_of(rc);
}

Answer SqliteFile::refuse_write(Answer answer) {
  if (mode_ != OpenMode::accelerated) abort_write(SQLITE_OK);
  return answer;
}

int SqliteFile::commit_write() {
  if (last_address_raised_) {
    const int rc = StatementUse(q_->write_mark).bind(1, last_address_).step();
    if (rc != SQLITE_DONE) return rc;
  }
  const int rc = run(q_->commit);
  if (rc == SQLITE_DONE) last_address_raised_ = false;
  return rc;
}

recman::Status SqliteFile::commit_batch_if_older(std::chrono::milliseconds age) {
  if (!batch_open_) return status::ok;
  if (age.count() > 0 && std::chrono::steady_clock::now() - batch_started_ < age) return status::ok;
  drop_cursor();
  const int rc = commit_write();
  if (rc == SQLITE_DONE) {
    batch_open_ = false;
    return status::ok;
  }
  if (is_busy(rc)) return status::ok;  // still open; tried again later
  lost_batch_ = abort_write(rc).status();  // not busy: that was met above
  return lost_batch_;
}

Answer SqliteFile::insert(const Request& request, Position& pos) {
  std::span<const std::uint8_t> record;
  Answer s = record_from_data(request, &record);
  if (s != status::ok) return s;
  s = begin_write();
  if (s != status::ok) return s;
  if (!sequence_layout_ && last_address_ == kMaxRecordAddress) {
    abort_write(SQLITE_FULL);
    return status::disk_full;
  }
  int rc;
  {
    StatementUse use(q_->insert_record, true);
    use.bind_static(1, record);
    if (!sequence_layout_) use.bind(2, static_cast<std::int64_t>(last_address_) + 1);
    rc = use.step();
  }
  if (rc != SQLITE_DONE) return abort_write(rc);
  const sqlite3_int64 address = sequence_layout_ ? sqlite3_last_insert_rowid(db_.get())
                                                 : static_cast<sqlite3_int64>(last_address_) + 1;
  if (address <= 0 || static_cast<std::uint64_t>(address) > kMaxRecordAddress) {
    abort_write(SQLITE_FULL);
    return status::disk_full;
  }
  const auto addr = static_cast<std::uint32_t>(address);
  std::string entry;
  std::string current;
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    codecs_[k].entry_for_record(record, addr, &entry);
    rc = put_key(static_cast<std::int64_t>(k), entry, addr);
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
      if (mode_ != OpenMode::accelerated) {
        abort_write(rc);
        return status::duplicate_key;
      }
      // Inside a batch: take back this insert's own rows only.
      for (std::size_t j = 0; j < k; ++j) {
        codecs_[j].entry_for_record(record, addr, &entry);
        rc = remove_key(static_cast<std::int64_t>(j), entry);
        if (rc != SQLITE_DONE) return abort_write(rc);
      }
      rc = StatementUse(q_->delete_record).bind(1, addr).step();
      if (rc != SQLITE_DONE) return abort_write(rc);
      return status::duplicate_key;
    }
    if (rc != SQLITE_DONE) return abort_write(rc);
    if (static_cast<int>(k) == request.key_number) current = entry;
  }
  if (!sequence_layout_) {
    last_address_ = addr;
    last_address_raised_ = true;
  }
  s = end_write();
  if (s != status::ok) return s;
  stand_after_insert(pos, request.key_number, addr, std::move(current));
  return status::ok;
}

Answer SqliteFile::begin_own_change(const Position& pos, std::vector<std::uint8_t>* old) {
  return begin_change(
      pos, old, [this] { return begin_write(); },
      [this](Answer refused) { return refuse_write(refused); });
}

Answer SqliteFile::update(const Request& request, Position& pos) {
  if (pos.state != Position::State::on_record) return status::no_current_record;
  std::span<const std::uint8_t> record;
  Answer s = record_from_data(request, &record);
  if (s != status::ok) return s;
  std::vector<std::uint8_t> old;
  s = begin_own_change(pos, &old);
  if (s != status::ok) return s;
  const std::size_t keys = codecs_.size();
  std::vector<std::string> before(keys), after(keys);
  for (std::size_t k = 0; k < keys; ++k) {
    codecs_[k].entry_for_record(old, pos.address, &before[k]);
    codecs_[k].entry_for_record(record, pos.address, &after[k]);
    if (before[k] == after[k]) continue;
    if (!codecs_[k].modifiable()) return refuse_write(status::key_not_modifiable);
    if (!codecs_[k].duplicates()) {
      const int rc =
          StatementUse(q_->exists).bind(1, static_cast<std::int64_t>(k)).bind_static(2, after[k]).step();
      if (rc == SQLITE_ROW) return refuse_write(status::duplicate_key);
      if (rc != SQLITE_DONE) return abort_write(rc);
    }
  }
  for (std::size_t k = 0; k < keys; ++k) {
    if (before[k] == after[k]) continue;
    int rc = remove_key(static_cast<std::int64_t>(k), before[k]);
    if (rc != SQLITE_DONE) return abort_write(rc);
    rc = put_key(static_cast<std::int64_t>(k), after[k], pos.address);
    if (rc != SQLITE_DONE) return abort_write(rc);
  }
  const int rc = StatementUse(q_->update_record).bind(1, pos.address).bind_static(2, record).step();
  if (rc != SQLITE_DONE) return abort_write(rc);
  s = end_write();
  if (s != status::ok) return s;
  stand_after_change(pos, std::move(after[static_cast<std::size_t>(pos.key)]));
  return status::ok;
}

Answer SqliteFile::erase(Position& pos) {
  std::vector<std::uint8_t> old;
  Answer s = begin_own_change(pos, &old);
  if (s != status::ok) return s;
  std::vector<std::string> entries(codecs_.size());
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    codecs_[k].entry_for_record(old, pos.address, &entries[k]);
    const int rc = remove_key(static_cast<std::int64_t>(k), entries[k]);
    if (rc != SQLITE_DONE) return abort_write(rc);
  }
  const int rc = StatementUse(q_->delete_record).bind(1, pos.address).step();
  if (rc != SQLITE_DONE) return abort_write(rc);
  s = end_write();
  if (s != status::ok) return s;
  stand_after_change(pos, entries[static_cast<std::size_t>(pos.key)]);
  remember_deleted(pos.address, std::move(entries));
  return status::ok;
}

Answer SqliteFile::set_owner(const Request& request) {
  std::string hash;
  Answer s = owner_to_set(request, read_only_ ? read_only_status_ : status::ok, &hash);
  if (s != status::ok) return s;
  s = begin_write();
  if (s != status::ok) return s;
  int rc;
  bool has_owner = false;
  {
    StatementUse use(q_->owner);
    rc = use.step();
    has_owner = rc == SQLITE_ROW && !use.row().column_is_null(0);
  }
  if (rc != SQLITE_ROW) return abort_write(rc);
  if (has_owner) return refuse_write(status::owner_already_set);
  rc = StatementUse(q_->set_owner).bind_text(1, hash).bind(2, request.key_number).step();
  if (rc != SQLITE_DONE) return abort_write(rc);
  return end_write();
}

Answer SqliteFile::clear_owner() {
  if (read_only_) return read_only_status_;
  Answer s = begin_write();
  if (s != status::ok) return s;
  const int rc = StatementUse(q_->set_owner).bind_null(1).bind_null(2).step();
  if (rc != SQLITE_DONE) return abort_write(rc);
  return end_write();
}

}  // namespace lorvik::mervane
