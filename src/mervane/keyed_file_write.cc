// The writes, for every kind of keyed file: the transaction around each and
// an accelerated open's batch, insert, update, delete, set and clear owner,
// over the rows each kind adds and removes.
#include <string>
#include <utility>
#include <vector>

#include "mervane/keyed_file.h"

namespace lorvik::mervane {

namespace status = recman::status;

// Joins the open batch or starts a new transaction. On ok the caller must finish through
// end_write, abort_write or refuse_write.
Answer KeyedFile::begin_write() {
  if (lost()) return status::io_error;
  if (read_only_) return read_only_status_;
  if (!lost_batch_.ok()) {
    // Writes acknowledged earlier were lost: this write is refused with
    // the failure, and the next one goes ahead.
    const recman::Status lost = lost_batch_;
    lost_batch_ = status::ok;
    return lost;
  }
  end_read();
  // A later write of a batch shares its transaction and goes on counting from last_address_ in
  // memory, so the mark is not read again.
  if (mode_ == OpenMode::accelerated && batch_open_) return status::ok;
  std::uint32_t mark = 0;
  const Answer s = start_transaction(&mark);
  if (s != status::ok) return abort_write(s);
  last_address_ = mark;
  last_address_raised_ = false;
  if (mode_ == OpenMode::accelerated) {
    batch_open_ = true;
    batch_started_ = std::chrono::steady_clock::now();
  }
  return status::ok;
}

Answer KeyedFile::commit_write(bool* again) {
  *again = false;
  // After a failed commit last_address_raised_ stays set, because a batch that stays open commits
  // the same raised address later.
  const Answer s = commit_transaction(again);
  if (s == status::ok) last_address_raised_ = false;
  return s;
}

Answer KeyedFile::end_write() {
  if (mode_ == OpenMode::accelerated) {
    // A failed commit both stores its status in lost_batch_ and returns it here. Left stored, it
    // would make begin_write refuse the next write for the same loss.
    const recman::Status s = commit_batch_if_older(kBatchAge);
    lost_batch_ = status::ok;  // this write answers it
    return s;
  }
  bool again = false;
  const Answer s = commit_write(&again);
  if (s == status::ok) return s;
  return abort_write(s);
}

// Rolls back the whole open transaction, which in a batch includes the earlier writes, and hands
// the answer back so that callers can return through it. last_address_ may be too high afterwards,
// but with batch_open_ false the next begin_write loads it again.
Answer KeyedFile::abort_write(Answer answer) {
  drop_cursor();
  rollback_transaction();
  batch_open_ = false;
  last_address_raised_ = false;
  return answer;
}

// For a refusal found before this write has changed a row: a batch stays open with its earlier
// writes intact. After a row has changed it must not be used, since the half-done change would be
// committed with the batch.
Answer KeyedFile::refuse_write(Answer answer) {
  if (mode_ != OpenMode::accelerated) abort_write(status::ok);
  return answer;
}

recman::Status KeyedFile::commit_batch_if_older(std::chrono::milliseconds age) {
  if (!batch_open_) return status::ok;
  // An age of zero skips the clock and commits at once.
  if (age.count() > 0 && std::chrono::steady_clock::now() - batch_started_ < age) return status::ok;
  drop_cursor();
  bool again = false;
  const Answer s = commit_write(&again);
  if (s == status::ok) {
    batch_open_ = false;
    return status::ok;
  }
  // batch_started_ is left alone, so the batch is still over its age and the next call tries the
  // commit again without waiting.
  if (s.busy() && again) return status::ok;  // still open; tried again later
  lost_batch_ = s.busy() ? status::io_error : s.status();
  // The answer passed is of no use here, as the loss is reported through lost_batch_, which
  // abort_write leaves as it is.
  abort_write(status::ok);
  return lost_batch_;
}

// Commits whatever the batch's age. A failure is only returned, not put in lost_batch_, which
// begin_write would hand to a later write.
recman::Status KeyedFile::close_batch() {
  if (!batch_open_) return status::ok;
  bool again = false;
  const Answer s = commit_write(&again);
  batch_open_ = false;
  if (s == status::ok) return status::ok;
  // A close cannot be tried again: a commit that met another process's
  // lock loses the batch like any other failure.
  rollback_transaction();
  last_address_raised_ = false;
  return s.busy() ? status::io_error : s.status();
}

// Undoes an insert that clashed, with keys the number of entries already added: a clash at key 2
// removes the entries of keys 0 and 1, then the record. The entries are built again from the same
// record and address, so they match those added.
Answer KeyedFile::take_back(std::span<const std::uint8_t> record, std::uint32_t address,
                            std::size_t keys) {
  std::string entry;
  for (std::size_t k = 0; k < keys; ++k) {
    codecs_[k].entry_for_record(record, address, &entry);
    const Answer s = remove_entry(static_cast<int>(k), entry);
    if (s != status::ok) return s;
  }
  return remove_record(address);
}

Answer KeyedFile::insert(const Request& request, Position& pos) {
  std::span<const std::uint8_t> record;
  Answer s = record_from_data(request, &record);
  if (s != status::ok) return s;
  s = begin_write();
  if (s != status::ok) return s;
  // Addresses only go up from last_address_, so there is none left to give.
  if (last_address_ == kMaxRecordAddress) return abort_write(status::disk_full);
  std::uint32_t addr = 0;
  s = add_record(record, last_address_ + 1, &addr);
  if (s != status::ok) return abort_write(s);
  std::string entry;
  std::string current;
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    codecs_[k].entry_for_record(record, addr, &entry);
    bool clashed = false;
    s = add_entry(static_cast<int>(k), entry, addr, &clashed);
    if (s != status::ok) return abort_write(s);
    if (clashed) {
      // Outside a batch the transaction holds this insert alone, so a rollback is enough.
      if (mode_ != OpenMode::accelerated) return abort_write(status::duplicate_key);
      // Inside a batch: take back this insert's own rows only.
      s = take_back(record, addr, k);
      if (s != status::ok) return abort_write(s);
      // The batch stays open and last_address_ has not moved: if it was 7, this insert asked for 8
      // and the next one asks for 8 again.
      return status::duplicate_key;
    }
    if (static_cast<int>(k) == request.key_number) current = entry;
  }
  last_address_ = addr;
  // Set before end_write, which may commit at once and clears the flag when it does.
  last_address_raised_ = true;
  s = end_write();
  if (s != status::ok) return s;
  // The position moves only after end_write succeeds, so a failed insert leaves it where it was.
  stand_after_insert(pos, request.key_number, addr, std::move(current));
  return status::ok;
}

// Reads the old record inside the write's own transaction, so the entries worked out from it
// belong to the row being changed. On ok the transaction is left open for the caller.
Answer KeyedFile::begin_change(const Position& pos, std::vector<std::uint8_t>* old) {
  if (pos.state != Position::State::on_record) return status::no_current_record;
  Answer s = begin_write();
  if (s != status::ok) return s;
  bool found = false;
  s = read_record(pos.address, old, &found);
  if (s != status::ok) return refuse_write(s);
  if (!found) return refuse_write(status::no_current_record);
  return status::ok;
}

Answer KeyedFile::update(const Request& request, Position& pos) {
  if (pos.state != Position::State::on_record) return status::no_current_record;
  std::span<const std::uint8_t> record;
  Answer s = record_from_data(request, &record);
  if (s != status::ok) return s;
  std::vector<std::uint8_t> old;
  s = begin_change(pos, &old);
  if (s != status::ok) return s;
  const std::size_t keys = codecs_.size();
  std::vector<std::string> before(keys), after(keys);
  // The first pass only looks, so a key that may not change or is taken can be refused without
  // undoing anything.
  for (std::size_t k = 0; k < keys; ++k) {
    codecs_[k].entry_for_record(old, pos.address, &before[k]);
    codecs_[k].entry_for_record(record, pos.address, &after[k]);
    // An unchanged entry needs no modifiable key, and looking it up would find this record's own
    // entry and call it a duplicate.
    if (before[k] == after[k]) continue;
    if (!codecs_[k].modifiable()) return refuse_write(status::key_not_modifiable);
    if (!codecs_[k].duplicates()) {
      std::int64_t holder = 0;
      bool taken = false;
      s = entry_address(static_cast<int>(k), after[k], &holder, &taken);
      if (s != status::ok) return abort_write(s);
      if (taken) return refuse_write(status::duplicate_key);
    }
  }
  for (std::size_t k = 0; k < keys; ++k) {
    if (before[k] == after[k]) continue;
    s = remove_entry(static_cast<int>(k), before[k]);
    if (s != status::ok) return abort_write(s);
    bool clashed = false;
    s = add_entry(static_cast<int>(k), after[k], pos.address, &clashed);
    if (s != status::ok) return abort_write(s);
    // Rows have changed by now, so refuse_write would not do.
    if (clashed) return abort_write(status::duplicate_key);
  }
  s = replace_record(pos.address, record);
  if (s != status::ok) return abort_write(s);
  s = end_write();
  if (s != status::ok) return s;
  stand_after_change(pos, std::move(after[static_cast<std::size_t>(pos.key)]));
  return status::ok;
}

Answer KeyedFile::erase(Position& pos) {
  std::vector<std::uint8_t> old;
  Answer s = begin_change(pos, &old);
  if (s != status::ok) return s;
  std::vector<std::string> entries(codecs_.size());
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    codecs_[k].entry_for_record(old, pos.address, &entries[k]);
    s = remove_entry(static_cast<int>(k), entries[k]);
    if (s != status::ok) return abort_write(s);
  }
  s = remove_record(pos.address);
  if (s != status::ok) return abort_write(s);
  s = end_write();
  if (s != status::ok) return s;
  // Copied, not moved, because remember_deleted takes the full list next.
  stand_after_change(pos, entries[static_cast<std::size_t>(pos.key)]);
  remember_deleted(pos.address, std::move(entries));
  return status::ok;
}

Answer KeyedFile::set_owner(const Request& request) {
  std::string hash;
  // The hash is made before the transaction starts, so its cost is not paid while the file is held
  // for writing.
  Answer s = owner_to_set(request, read_only_ ? read_only_status_ : status::ok, &hash);
  if (s != status::ok) return s;
  s = begin_write();
  if (s != status::ok) return s;
  bool has_owner = false;
  s = read_owner(&has_owner);
  if (s != status::ok) return abort_write(s);
  if (has_owner) return refuse_write(status::owner_already_set);
  s = store_owner(&hash, request.key_number);
  if (s != status::ok) return abort_write(s);
  return end_write();
}

Answer KeyedFile::clear_owner() {
  if (read_only_) return read_only_status_;
  Answer s = begin_write();
  if (s != status::ok) return s;
  // A null hash clears the owner, with no test that one was set.
  s = store_owner(nullptr, 0);
  if (s != status::ok) return abort_write(s);
  return end_write();
}

}  // namespace lorvik::mervane
