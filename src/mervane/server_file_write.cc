// A keyed file on the server: the rows of the writes (the write
// transaction, the records, their key entries and the owner setting) and
// verify.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mervane/server_file.h"
#include "mervane/server_statements.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

std::int64_t wide(std::uint32_t v) { return static_cast<std::int64_t>(v); }

}  // namespace

Answer ServerFile::start_transaction(std::uint32_t* mark) {
  const PgResult begun = conn_->exec("BEGIN");
  if (!begun.ok()) {
    if (!conn_->healthy()) dead_ = true;
    return failure(begun);
  }
  // The file's write lock: another client's write holds it until its
  // commit, and this request is then not taken.
  const PgResult locked = run(kLockFile, PgParams().add(id_));
  if (!locked.ok()) return failure(locked);
  if (locked.rows() != 1) return status::not_a_keyed_file;
  const std::int64_t highest = std::max(locked.integer(0, 0), locked.integer(0, 1));
  if (highest < 0 || static_cast<std::uint64_t>(highest) > kMaxRecordAddress) {
    return status::not_a_keyed_file;
  }
  *mark = static_cast<std::uint32_t>(highest);
  return status::ok;
}

Answer ServerFile::commit_transaction(bool* /*again*/) {
  // A failed commit ends the transaction: nothing is left to try again.
  if (last_address_raised_) {
    const PgResult r = run(kWriteMark, PgParams().add(id_).add(wide(last_address_)));
    if (!r.ok()) return failure(r);
  }
  const PgResult r = conn_->exec("COMMIT");
  // A transaction that had failed answers COMMIT with ROLLBACK.
  if (r.ok() && r.command() == "COMMIT") return status::ok;
  if (!conn_->healthy()) dead_ = true;
  return failure(r);
}

void ServerFile::rollback_transaction() {
  if (!dead_ && PQtransactionStatus(conn_->get()) != PQTRANS_IDLE) conn_->exec("ROLLBACK");
}

Answer ServerFile::add_record(std::span<const std::uint8_t> record, std::uint32_t next,
                              std::uint32_t* address) {
  const PgResult r = run(kInsertRecord, PgParams().add(id_).add(wide(next)).add(record));
  if (!r.ok()) return failure(r);
  *address = next;
  return status::ok;
}

Answer ServerFile::replace_record(std::uint32_t address, std::span<const std::uint8_t> record) {
  const PgResult r = run(kUpdateRecord, PgParams().add(id_).add(wide(address)).add(record));
  return r.ok() ? Answer(status::ok) : failure(r);
}

Answer ServerFile::remove_record(std::uint32_t address) {
  const PgResult r = run(kDeleteRecord, PgParams().add(id_).add(wide(address)));
  return r.ok() ? Answer(status::ok) : failure(r);
}

Answer ServerFile::add_entry(int key, std::string_view entry, std::uint32_t address,
                             bool* clashed) {
  const PgResult r = run(kInsertKey, PgParams().add(id_).add(std::int64_t{key}).add(entry).add(
                                         wide(address)));
  if (!r.ok()) return failure(r);
  *clashed = r.changed() == 0;
  return status::ok;
}

Answer ServerFile::remove_entry(int key, std::string_view entry) {
  const PgResult r = run(kDeleteKey, PgParams().add(id_).add(std::int64_t{key}).add(entry));
  return r.ok() ? Answer(status::ok) : failure(r);
}

Answer ServerFile::entry_taken(int key, std::string_view entry, bool* taken) {
  const PgResult r = run(kEntryAddress, PgParams().add(id_).add(std::int64_t{key}).add(entry));
  if (!r.ok()) return failure(r);
  *taken = r.rows() > 0;
  return status::ok;
}

Answer ServerFile::read_owner(bool* has_owner) {
  const PgResult r = run(kOwner, PgParams().add(id_));
  if (!r.ok() || r.rows() != 1) return failure(r);
  *has_owner = !r.is_null(0, 0);
  return status::ok;
}

Answer ServerFile::store_owner(const std::string* hash, std::int64_t mode) {
  PgParams params;
  params.add(id_);
  if (hash) {
    params.add(std::string_view(*hash)).add(mode);
  } else {
    params.add_null().add_null();
  }
  const PgResult r = run(kSetOwner, params);
  return r.ok() ? Answer(status::ok) : failure(r);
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
