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

// Record addresses are unsigned 32-bit values, while the statements cast them to bigint, which
// holds the whole range without a change of sign.
std::int64_t wide(std::uint32_t v) { return static_cast<std::int64_t>(v); }

}  // namespace

// Takes the catalog row and hands back in *mark the highest address in use. Any failure after
// BEGIN returns with the transaction still open; rollback_transaction is what ends it.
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
  // The greater of the catalog's mark and the highest address among the stored records: with a
  // mark of 40 and a record at 42 the result is 42, so numbering goes on above both. A file with
  // no records gives 0 for the second.
  const std::int64_t highest = std::max(locked.integer(0, 0), locked.integer(0, 1));
  // Checked while still 64 bits wide, since the cast below would silently cut a larger value down
  // to some other address.
  if (highest < 0 || static_cast<std::uint64_t>(highest) > kMaxRecordAddress) {
    return status::not_a_keyed_file;
  }
  *mark = static_cast<std::uint32_t>(highest);
  return status::ok;
}

Answer ServerFile::commit_transaction(bool* /*again*/) {
  // A failed commit ends the transaction: nothing is left to try again.
  if (last_address_raised_) {
    // Written inside the transaction, so the new mark and the records that raised it are committed
    // together or not at all.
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
  // libpq answers this from its own state, without asking the server. A transaction in error is
  // not idle either, so it too gets its ROLLBACK; after a COMMIT that already ended the
  // transaction, nothing is sent.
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
  // The insert says ON CONFLICT DO NOTHING, so a duplicate key is no error: it changes 0 rows and
  // the transaction stays usable, where a unique violation would have aborted it.
  if (!r.ok()) return failure(r);
  *clashed = r.changed() == 0;
  return status::ok;
}

Answer ServerFile::remove_entry(int key, std::string_view entry) {
  const PgResult r = run(kDeleteKey, PgParams().add(id_).add(std::int64_t{key}).add(entry));
  return r.ok() ? Answer(status::ok) : failure(r);
}

Answer ServerFile::entry_address(int key, std::string_view entry, std::int64_t* address,
                                 bool* found) {
  const PgResult r = run(kEntryAddress, PgParams().add(id_).add(std::int64_t{key}).add(entry));
  if (!r.ok()) return failure(r);
  *found = r.rows() == 1;
  // When no entry matches, *address keeps what the caller had in it; only *found tells.
  if (*found) *address = r.integer(0, 0);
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
    // Without a hash both columns become null and mode is ignored; read_owner tells an owner by
    // the hash column alone.
    params.add_null().add_null();
  }
  const PgResult r = run(kSetOwner, params);
  return r.ok() ? Answer(status::ok) : failure(r);
}

namespace {

// verify reads the records in batches of this many.
constexpr std::int64_t kWalkBatch = 512;

}  // namespace

Answer ServerFile::fetch_records(std::int64_t after, RecordRow* row) {
  walk_.batch = run(kRecordsFrom, PgParams().add(id_).add(after).add(kWalkBatch));
  walk_.at = 0;
  if (!walk_.batch.ok()) return failure(walk_.batch);
  if (walk_.batch.rows() == 0) return status::end_of_file;
  row->address = walk_.batch.integer(0, 0);
  row->data = walk_.batch.bytes(0, 1);
  return status::ok;
}

// The statement looks for addresses strictly above its bound, so 0 lets the walk begin at address
// 1.
Answer ServerFile::first_record(RecordRow* row) { return fetch_records(0, row); }

Answer ServerFile::next_record(RecordRow* row) {
  if (walk_.at + 1 < walk_.batch.rows()) {
    ++walk_.at;
    row->address = walk_.batch.integer(walk_.at, 0);
    row->data = walk_.batch.bytes(walk_.at, 1);
    return status::ok;
  }
  // A full batch may have more after it.
  if (walk_.batch.rows() < kWalkBatch) return status::end_of_file;
  // Goes on from the last address handed out, not from a row count, so gaps left by removed
  // records do no harm. For 1000 records the batches are 512 and 488, and the short one ends the
  // walk; for 1024, a third, empty fetch ends it.
  return fetch_records(walk_.batch.integer(walk_.at, 0), row);
}

void ServerFile::end_records() { walk_ = Walk(); }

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
  // Ends only a transaction begun here; an accelerated batch's own must stay open for its later
  // writes.
  const auto end = [&](Answer a) {
    if (own) conn_->exec("COMMIT");
    return a;
  };
  const PgResult mark = run(kMark, PgParams().add(id_));
  if (!mark.ok() || mark.rows() != 1) return end(failure(mark));
  std::int64_t highest = mark.integer(0, 0);
  // The catalog's mark is written only at commit, so inside a batch it can lag: with 40 in the
  // catalog and inserts up to 45, the check must allow 45.
  if (batch_open_) highest = std::max<std::int64_t>(highest, last_address_);
  // Two results: checked tells whether the check could be carried out, verdict what it found. A
  // bad verdict still fills the reply with the problem's text.
  const Answer checked = check_records(highest, &verdict, &problem);
  if (checked != status::ok) return end(checked);
  end(status::ok);
  put_answer({reinterpret_cast<const std::uint8_t*>(problem.data()), problem.size()}, request,
             reply);
  return verdict;
}

}  // namespace lorvik::mervane
