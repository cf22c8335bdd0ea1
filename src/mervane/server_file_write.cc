// A keyed file on the server: transactions, accelerated batches, the writes
// and verify.
#include <string>
#include <utility>
#include <vector>

#include "mervane/owner_hash.h"
#include "mervane/server_file.h"
#include "mervane/server_statements.h"
#include "platform/bytes.h"

namespace lorvik::mervane {

namespace status = recman::status;

Answer ServerFile::begin_write() {
  if (dead_) return status::io_error;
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
  PgResult begun = conn_->exec("BEGIN");
  if (!begun.ok()) {
    if (!conn_->healthy()) dead_ = true;
    return failure(begun);
  }
  // The file's write lock: another client's write holds it until its
  // commit, and this request is then not taken.
  const PgResult mark = run(kLockFile, PgParams().add(id_));
  if (!mark.ok()) return abort_write(failure(mark));
  if (mark.rows() != 1) return abort_write(status::not_a_keyed_file);
  const std::int64_t highest = std::max(mark.integer(0, 0), mark.integer(0, 1));
  if (highest < 0 || static_cast<std::uint64_t>(highest) > kMaxRecordAddress) {
    return abort_write(status::not_a_keyed_file);
  }
  last_address_ = static_cast<std::uint32_t>(highest);
  last_address_raised_ = false;
  if (mode_ == OpenMode::accelerated) {
    batch_open_ = true;
    batch_started_ = std::chrono::steady_clock::now();
  }
  return status::ok;
}

bool ServerFile::commit_write(PgResult* failed) {
  if (last_address_raised_) {
    PgResult r = run(kWriteMark, PgParams().add(id_).add(static_cast<std::int64_t>(last_address_)));
    if (!r.ok()) {
      *failed = std::move(r);
      return false;
    }
  }
  PgResult r = conn_->exec("COMMIT");
  // A transaction that had failed answers COMMIT with ROLLBACK.
  if (!r.ok() || r.command() != "COMMIT") {
    if (!conn_->healthy()) dead_ = true;
    *failed = std::move(r);
    return false;
  }
  last_address_raised_ = false;
  return true;
}

Answer ServerFile::end_write() {
  if (mode_ == OpenMode::accelerated) {
    const recman::Status s = commit_batch_if_older(kBatchAge);
    lost_batch_ = status::ok;  // this write answers it
    return s;
  }
  PgResult failed;
  if (commit_write(&failed)) return status::ok;
  return abort_write(failure(failed));
}

// Gives up the whole transaction (an accelerated open's batch goes with it:
// its writes were never durable).
Answer ServerFile::abort_write(Answer answer) {
  drop_cursor();
  if (!dead_ && PQtransactionStatus(conn_->get()) != PQTRANS_IDLE) conn_->exec("ROLLBACK");
  batch_open_ = false;
  last_address_raised_ = false;
  return answer;
}

Answer ServerFile::refuse_write(Answer answer) {
  if (mode_ != OpenMode::accelerated) abort_write(status::ok);
  return answer;
}

recman::Status ServerFile::commit_batch_if_older(std::chrono::milliseconds age) {
  if (!batch_open_) return status::ok;
  if (age.count() > 0 && std::chrono::steady_clock::now() - batch_started_ < age) return status::ok;
  drop_cursor();
  PgResult failed;
  if (commit_write(&failed)) {
    batch_open_ = false;
    return status::ok;
  }
  const Answer a = failure(failed);
  lost_batch_ = a.busy() ? status::io_error : a.status();
  abort_write(status::ok);
  return lost_batch_;
}

Answer ServerFile::begin_own_change(const Position& pos, std::vector<std::uint8_t>* old) {
  return begin_change(
      pos, old, [this] { return begin_write(); },
      [this](Answer refused) { return refuse_write(refused); });
}

Answer ServerFile::put_key(std::int64_t key, std::string_view entry, std::uint32_t address,
                           bool* clashed) {
  const PgResult r = run(kInsertKey, PgParams()
                                         .add(id_)
                                         .add(key)
                                         .add(entry)
                                         .add(static_cast<std::int64_t>(address)));
  if (!r.ok()) return failure(r);
  *clashed = r.changed() == 0;
  return status::ok;
}

Answer ServerFile::remove_key(std::int64_t key, std::string_view entry) {
  const PgResult r = run(kDeleteKey, PgParams().add(id_).add(key).add(entry));
  return r.ok() ? Answer(status::ok) : failure(r);
}

Answer ServerFile::insert(const Request& request, Position& pos) {
  std::span<const std::uint8_t> record;
  Answer s = record_from_data(request, &record);
  if (s != status::ok) return s;
  s = begin_write();
  if (s != status::ok) return s;
  if (last_address_ == kMaxRecordAddress) return abort_write(status::disk_full);
  const std::uint32_t addr = last_address_ + 1;
  const PgResult put =
      run(kInsertRecord, PgParams().add(id_).add(static_cast<std::int64_t>(addr)).add(record));
  if (!put.ok()) return abort_write(failure(put));
  std::string entry;
  std::string current;
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    codecs_[k].entry_for_record(record, addr, &entry);
    bool clashed = false;
    s = put_key(static_cast<std::int64_t>(k), entry, addr, &clashed);
    if (s != status::ok) return abort_write(s);
    if (clashed) {
      if (mode_ != OpenMode::accelerated) return abort_write(status::duplicate_key);
      // Inside a batch: take back this insert's own rows only.
      for (std::size_t j = 0; j < k; ++j) {
        codecs_[j].entry_for_record(record, addr, &entry);
        s = remove_key(static_cast<std::int64_t>(j), entry);
        if (s != status::ok) return abort_write(s);
      }
      const PgResult gone =
          run(kDeleteRecord, PgParams().add(id_).add(static_cast<std::int64_t>(addr)));
      if (!gone.ok()) return abort_write(failure(gone));
      return status::duplicate_key;
    }
    if (static_cast<int>(k) == request.key_number) current = entry;
  }
  last_address_ = addr;
  last_address_raised_ = true;
  s = end_write();
  if (s != status::ok) return s;
  stand_after_insert(pos, request.key_number, addr, std::move(current));
  return status::ok;
}

Answer ServerFile::update(const Request& request, Position& pos) {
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
      const PgResult r =
          run(kEntryAddress, PgParams().add(id_).add(static_cast<std::int64_t>(k)).add(after[k]));
      if (!r.ok()) return abort_write(failure(r));
      if (r.rows() > 0) return refuse_write(status::duplicate_key);
    }
  }
  for (std::size_t k = 0; k < keys; ++k) {
    if (before[k] == after[k]) continue;
    s = remove_key(static_cast<std::int64_t>(k), before[k]);
    if (s != status::ok) return abort_write(s);
    bool clashed = false;
    s = put_key(static_cast<std::int64_t>(k), after[k], pos.address, &clashed);
    if (s != status::ok) return abort_write(s);
    if (clashed) return abort_write(status::duplicate_key);
  }
  const PgResult r = run(kUpdateRecord, PgParams()
                                            .add(id_)
                                            .add(static_cast<std::int64_t>(pos.address))
                                            .add(record));
  if (!r.ok()) return abort_write(failure(r));
  s = end_write();
  if (s != status::ok) return s;
  stand_after_change(pos, std::move(after[static_cast<std::size_t>(pos.key)]));
  return status::ok;
}

Answer ServerFile::erase(Position& pos) {
  std::vector<std::uint8_t> old;
  Answer s = begin_own_change(pos, &old);
  if (s != status::ok) return s;
  std::vector<std::string> entries(codecs_.size());
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    codecs_[k].entry_for_record(old, pos.address, &entries[k]);
    s = remove_key(static_cast<std::int64_t>(k), entries[k]);
    if (s != status::ok) return abort_write(s);
  }
  const PgResult r =
      run(kDeleteRecord, PgParams().add(id_).add(static_cast<std::int64_t>(pos.address)));
  if (!r.ok()) return abort_write(failure(r));
  s = end_write();
  if (s != status::ok) return s;
  stand_after_change(pos, entries[static_cast<std::size_t>(pos.key)]);
  remember_deleted(pos.address, std::move(entries));
  return status::ok;
}

Answer ServerFile::set_owner(const Request& request) {
  std::string hash;
  Answer s = owner_to_set(request, read_only_ ? read_only_status_ : status::ok, &hash);
  if (s != status::ok) return s;
  s = begin_write();
  if (s != status::ok) return s;
  const PgResult owner = run(kOwner, PgParams().add(id_));
  if (!owner.ok() || owner.rows() != 1) return abort_write(failure(owner));
  if (!owner.is_null(0, 0)) return refuse_write(status::owner_already_set);
  const PgResult r = run(kSetOwner, PgParams().add(id_).add(std::string_view(hash)).add(
                                        static_cast<std::int64_t>(request.key_number)));
  if (!r.ok()) return abort_write(failure(r));
  return end_write();
}

Answer ServerFile::clear_owner() {
  if (read_only_) return read_only_status_;
  Answer s = begin_write();
  if (s != status::ok) return s;
  const PgResult r = run(kSetOwner, PgParams().add(id_).add_null().add_null());
  if (!r.ok()) return abort_write(failure(r));
  return end_write();
}

Answer ServerFile::verify(const Request& request, Reply& reply) {
  drop_cursor();
  if (dead_) return status::io_error;
  // One snapshot for the whole check (inside an accelerated batch, the
  // batch's own).
  const bool own = !batch_open_;
  if (own && !conn_->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY").ok()) {
    return status::io_error;
  }
  std::string problem;
  recman::Status verdict = status::ok;
  const auto end = [&](Answer a) {
    if (own) conn_->exec("COMMIT");
    return a;
  };
  const PgResult mark = run(kMark, PgParams().add(id_));
  if (!mark.ok() || mark.rows() != 1) return end(failure(mark));
  std::int64_t highest = mark.integer(0, 0);
  if (batch_open_) highest = std::max<std::int64_t>(highest, last_address_);
  std::uint64_t records = 0;
  std::int64_t from = 0;
  std::string entry;
  bool more = true;
  while (more && verdict == status::ok) {
    const PgResult batch = run(kRecordsFrom, PgParams().add(id_).add(from).add(std::int64_t{512}));
    if (!batch.ok()) return end(failure(batch));
    more = batch.rows() == 512;
    for (int i = 0; i < batch.rows() && verdict == status::ok; ++i) {
      ++records;
      const std::int64_t address = batch.integer(i, 0);
      const auto record = batch.bytes(i, 1);
      from = address;
      if (address <= 0 || address > highest || !record_is_sound(record)) {
        problem = "record " + std::to_string(address) + ": bad address or length " +
                  std::to_string(record.size());
        verdict = status::keys_disagree;
        break;
      }
      for (std::size_t k = 0; k < codecs_.size(); ++k) {
        codecs_[k].entry_for_record(record, static_cast<std::uint32_t>(address), &entry);
        const PgResult e = run(kEntryAddress,
                               PgParams().add(id_).add(static_cast<std::int64_t>(k)).add(entry));
        if (!e.ok()) return end(failure(e));
        if (e.rows() != 1 || e.integer(0, 0) != address) {
          problem = "record " + std::to_string(address) + ": no entry in key " + std::to_string(k);
          verdict = status::keys_disagree;
          break;
        }
      }
    }
  }
  for (std::size_t k = 0; verdict == status::ok && k < codecs_.size(); ++k) {
    const PgResult n = run(kCountKeys, PgParams().add(id_).add(static_cast<std::int64_t>(k)));
    if (!n.ok() || n.rows() != 1) return end(failure(n));
    if (static_cast<std::uint64_t>(n.integer(0, 0)) != records) {
      problem = "key " + std::to_string(k) + ": " + std::to_string(n.integer(0, 0)) +
                " entries for " + std::to_string(records) + " records";
      verdict = status::keys_disagree;
    }
  }
  end(status::ok);
  put_answer({reinterpret_cast<const std::uint8_t*>(problem.data()), problem.size()}, request,
             reply);
  return verdict;
}

}  // namespace lorvik::mervane
