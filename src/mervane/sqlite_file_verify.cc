// Verify: SQLite's integrity check, the segment rows against the stored
// specification, then every record against its key entries and every key's
// count against the records.
#include "mervane/sqlite_file.h"

#include <algorithm>
#include <string>

#include "mervane/sqlite_status.h"

namespace lorvik::mervane {

namespace {

bool same_segment(const Statement& row, std::size_t key, std::size_t segment, const Segment& g) {
  return row.column_int(0) == static_cast<std::int64_t>(key) &&
         row.column_int(1) == static_cast<std::int64_t>(segment) &&
         row.column_int(2) == g.position && row.column_int(3) == g.length &&
         row.column_int(4) == g.flags && row.column_int(5) == g.type &&
         row.column_int(6) == g.null_value;
}

}  // namespace

// The segment rows are there for reading the file from outside; the engine
// works from the stored specification.  They must say the same, row for row.
bool SqliteFile::segments_agree(std::string* problem) {
  Statement rows;
  int rc = rows.prepare(db_.get(),
                        "SELECT key_number, segment, position, length, flags, extended_type, "
                        "null_value FROM mervane_segment ORDER BY key_number, segment");
  std::size_t key = 0;
  std::size_t segment = 0;
  std::size_t expected = 0;
  for (const KeySpec& k : spec_->keys) expected += k.segments.size();
  std::size_t seen = 0;
  if (rc == SQLITE_OK) {
    while ((rc = rows.step()) == SQLITE_ROW) {
      while (key < spec_->keys.size() && segment >= spec_->keys[key].segments.size()) {
        ++key;
        segment = 0;
      }
      if (key >= spec_->keys.size() ||
          !same_segment(rows, key, segment, spec_->keys[key].segments[segment])) {
        *problem = "segment rows: key " + std::to_string(rows.column_int(0)) + " segment " +
                   std::to_string(rows.column_int(1)) +
                   " does not agree with the file specification";
        return false;
      }
      ++segment;
      ++seen;
    }
  }
  if (rc != SQLITE_DONE) {
    *problem = "segment rows: cannot be read";
    return false;
  }
  if (seen != expected) {
    *problem = "segment rows: " + std::to_string(seen) + " rows for the " +
               std::to_string(expected) + " segments of the file specification";
    return false;
  }
  return true;
}

namespace status = recman::status;

Answer SqliteFile::verify(const Request& request, Reply& reply) {
  drop_cursor();
  // One read transaction for the whole check, begun afresh (inside an
  // accelerated batch, the batch's own): the integrity check, the record
  // scan and the key counts all see one state of the file, however other
  // processes write meanwhile.
  if (!batch_open_) end_read();
  const Answer began = begin_read();
  if (began != status::ok) return began;
  std::string problem;
  recman::Status verdict = status::ok;
  {
    Statement check;
    int rc = check.prepare(db_.get(), "PRAGMA integrity_check");
    if (rc != SQLITE_OK) return status_of(rc);
    rc = check.step();
    if (rc != SQLITE_ROW) return busy_or(rc, status::not_a_keyed_file);
    if (check.column_text(0) != "ok") {
      problem = "database: " + std::string(check.column_text(0));
      verdict = status::not_a_keyed_file;
    }
  }
  if (verdict == status::ok && !segments_agree(&problem)) verdict = status::not_a_keyed_file;
  if (verdict == status::ok) {
    // No record may stand above the highest address handed out so far
    // (inside a batch, the mark it has not stored yet).
    std::int64_t highest = static_cast<std::int64_t>(kMaxRecordAddress);
    if (!sequence_layout_) {
      Statement mark;
      int rc = mark.prepare(db_.get(), "SELECT last_address FROM mervane_file WHERE id = 1");
      if (rc != SQLITE_OK) return status_of(rc);
      rc = mark.step();
      if (rc != SQLITE_ROW) return busy_or(rc, status::not_a_keyed_file);
      highest = mark.column_int(0);
      if (batch_open_) highest = std::max<std::int64_t>(highest, last_address_);
    }
    const Answer checked = check_records(highest, &verdict, &problem);
    if (checked != status::ok) return checked;
  }
  put_answer({reinterpret_cast<const std::uint8_t*>(problem.data()), problem.size()}, request,
             reply);
  return verdict;
}

}  // namespace lorvik::mervane
