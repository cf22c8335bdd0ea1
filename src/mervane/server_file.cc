// A keyed file on the server: its statements, the reads and the close.
#include "mervane/server_file.h"

#include <algorithm>
#include <utility>

#include "mervane/server_locks.h"
#include "mervane/server_statements.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

// The first fetch of a search reads one row (most searches want one); the
// first step past it reads a batch of 16, every later one of 512
// (server_statements.h).
constexpr std::int64_t kFirstBatch = 16;
constexpr std::int64_t kLargestBatch = 512;

}  // namespace

// The answer of this close is dropped, so a caller that must learn of a lost batch has to call
// close itself; this one then finds no connection and does nothing.
ServerFile::~ServerFile() { close(); }

PgResult ServerFile::run(std::size_t id, const PgParams& params) {
  PgResult r = conn_->run(id, statement_text(id), params);
  // A statement can fail on a connection that still works, and the file stays usable. Once the
  // connection is lost, first_row and read_record answer io_error without asking the server.
  if (!r.ok() && !conn_->healthy()) dead_ = true;
  return r;
}

Answer ServerFile::failure(const PgResult& result) {
  // Tested first, so that a lost connection is not answered as busy.
  if (dead_) return status::io_error;
  return pg_failure(result, status::io_error);
}

Answer ServerFile::begin_read() { return dead_ ? Answer(status::io_error) : Answer(status::ok); }

void ServerFile::release_rows() {
  rows_.result = PgResult();
  rows_.active = false;
}

void ServerFile::end_read() { drop_cursor(); }

void ServerFile::end_read_if_older(std::chrono::milliseconds age) {
  // Rows fetched ahead are as fresh as a shared read snapshot may be.
  if (rows_.active && std::chrono::steady_clock::now() - rows_.fetched >= age) drop_cursor();
}

// The limit is not sent as a parameter: for above and below it picks the statement, so it has to
// be 1, 16 or 512. The other queries are asked with a limit of 1.
Answer ServerFile::fetch(Query query, int key, std::string_view bound, std::int64_t limit) {
  std::size_t id = kRowsFirst;
  switch (query) {
    case Query::first: id = kRowsFirst; break;
    case Query::last: id = kRowsLast; break;
    case Query::at_least: id = kRowsAtLeast; break;
    case Query::above:
      id = limit == 1 ? kRowsAbove : limit == kFirstBatch ? kRowsAbove16 : kRowsAbove512;
      break;
    case Query::below:
      id = limit == 1 ? kRowsBelow : limit == kFirstBatch ? kRowsBelow16 : kRowsBelow512;
      break;
  }
  PgParams params;
  params.add(id_).add(static_cast<std::int64_t>(key));
  if (query != Query::first && query != Query::last) params.add(bound);
  PgResult r = run(id, params);
  if (!r.ok()) {
    // With the rows gone, a following next_row answers end_of_file instead of going on from rows
    // of an earlier fetch.
    release_rows();
    return failure(r);
  }
  // A full batch may have rows after it, a short one cannot: 9 rows of 16 end the search. If
  // exactly 16 were left, the next fetch returns none and row_at answers end_of_file.
  rows_.more = r.rows() == limit;
  rows_.result = std::move(r);
  rows_.at = 0;
  rows_.key = key;
  rows_.fetched = std::chrono::steady_clock::now();
  rows_.active = true;
  return status::ok;
}

Answer ServerFile::row_at(int index, Row* row) {
  if (index >= rows_.result.rows()) {
    release_rows();
    return status::end_of_file;
  }
  rows_.at = index;
  row->entry = rows_.result.bytes(index, 0);
  const std::int64_t address = rows_.result.integer(index, 1);
  // Checked while still 64 bits wide, since the cast below would turn 4294967297 into 1.
  if (address <= 0 || static_cast<std::uint64_t>(address) > kMaxRecordAddress) {
    release_rows();
    return status::not_a_keyed_file;
  }
  row->address = static_cast<std::uint32_t>(address);
  row->record = rows_.result.bytes(index, 2);
  return status::ok;
}

Answer ServerFile::first_row(Query query, int key, std::string_view bound, Row* row) {
  if (dead_) return status::io_error;
  const Answer s = fetch(query, key, bound, 1);
  if (s != status::ok) return s;
  rows_.forward = query != Query::last && query != Query::below;
  rows_.next_limit = kFirstBatch;
  return row_at(0, row);
}

// Serves the rows in hand before asking for more. In a long search first_row brings row 1, the
// first fetch here rows 2 to 17 and the next one rows 18 to 529.
Answer ServerFile::next_row(Row* row) {
  if (!rows_.active) return status::end_of_file;
  if (rows_.at + 1 < rows_.result.rows()) return row_at(rows_.at + 1, row);
  if (!rows_.more) {
    release_rows();
    return status::end_of_file;
  }
  // On from the last row fetched, in the search's direction.
  const auto last = rows_.result.bytes(rows_.at, 0);
  const std::string from(reinterpret_cast<const char*>(last.data()), last.size());
  const std::int64_t limit = rows_.next_limit;
  const Answer s = fetch(rows_.forward ? Query::above : Query::below, rows_.key, from, limit);
  if (s != status::ok) return s;
  rows_.next_limit = kLargestBatch;
  return row_at(0, row);
}

Answer ServerFile::read_record(std::uint32_t address, std::vector<std::uint8_t>* record,
                               bool* found) {
  if (dead_) return status::io_error;
  const PgResult r = run(kRecord, PgParams().add(id_).add(static_cast<std::int64_t>(address)));
  if (!r.ok()) return failure(r);
  *found = r.rows() == 1;
  // A missing record is no error: the answer is ok, and the caller has to look at *found.
  if (!*found) return status::ok;
  const auto data = r.bytes(0, 0);
  record->assign(data.begin(), data.end());
  if (!record_is_sound(*record)) return status::not_a_keyed_file;
  return status::ok;
}

Answer ServerFile::count_records(std::uint64_t* n) {
  const PgResult r = run(kCountRecords, PgParams().add(id_));
  // A successful result without exactly one row also lands in failure, where the missing SQLSTATE
  // makes it io_error.
  if (!r.ok() || r.rows() != 1) return failure(r);
  *n = static_cast<std::uint64_t>(r.integer(0, 0));
  return status::ok;
}

Answer ServerFile::count_entries(int key, bool distinct, std::uint64_t* n) {
  const PgResult r =
      run(distinct ? kCountDistinct : kCountKeys, PgParams().add(id_).add(std::int64_t{key}));
  if (!r.ok() || r.rows() != 1) return failure(r);
  *n = static_cast<std::uint64_t>(r.integer(0, 0));
  return status::ok;
}

recman::Status ServerFile::close() {
  if (!conn_) return status::ok;
  // A batch lost earlier is reported once, here, and then forgotten.
  recman::Status result = lost_batch_;
  lost_batch_ = status::ok;
  drop_cursor();
  // Whatever lost the batch at close, the close answers io_error.
  if (!close_batch().ok()) result = status::io_error;
  // Tested after the cursor and the batch are ended, so a loss noticed during those steps counts
  // too.
  if (dead_) result = status::io_error;
  if (locked_ && !dead_) {
    // The kind of lock released has to match the mode the file was opened in.
    release_file_lock(*conn_, mode_ == OpenMode::exclusive ? FileLock::open_exclusive
                                                           : FileLock::open_shared,
                      id_);
  }
  locked_ = false;
  store_->give_back(std::move(conn_));
  // Leaves conn_ null, which is how a second close knows there is nothing to do.
  conn_.reset();
  return result;
}

}  // namespace lorvik::mervane
