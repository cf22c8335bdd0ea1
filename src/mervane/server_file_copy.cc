// A keyed file on the server: a batch of inserts through COPY, in the binary
// form of COPY's rows (every value its length and bytes, never text).
#include <span>
#include <string>
#include <vector>

#include "mervane/server_file.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

// COPY's binary rows: a signature, flags and header extension, then each row
// its field count and each field its length and bytes (numbers in network
// order), and -1 at the end.
class CopyRows {
 public:
  CopyRows() {
    static constexpr char kSignature[] = "PGCOPY\n\377\r\n";
    rows_.append(kSignature, sizeof kSignature);  // its closing NUL included
    put32(0);
    put32(0);
  }
  void begin_row(std::uint16_t fields) { put16(fields); }
  void add(std::int64_t v) {
    put32(8);
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 7; i >= 0; --i) rows_.push_back(static_cast<char>(u >> (8 * i)));
  }
  void add(std::string_view bytes) {
    put32(static_cast<std::uint32_t>(bytes.size()));
    rows_.append(bytes);
  }
  const std::string& finish() {
    put16(0xFFFF);
    return rows_;
  }

 private:
  void put16(std::uint16_t v) {
    rows_.push_back(static_cast<char>(v >> 8));
    rows_.push_back(static_cast<char>(v));
  }
  void put32(std::uint32_t v) {
    for (int i = 3; i >= 0; --i) rows_.push_back(static_cast<char>(v >> (8 * i)));
  }
  std::string rows_;
};

std::string_view as_text(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

constexpr char kCopyRecords[] =
    "COPY mervane.record(file_id, address, data) FROM STDIN (FORMAT binary)";
constexpr char kCopyKeys[] =
    "COPY mervane.key(file_id, key_number, value, address) FROM STDIN (FORMAT binary)";
constexpr std::string_view kUniqueViolation = "23505";

}  // namespace

Answer ServerFile::copy_records(const Request& request,
                                std::span<const std::span<std::uint8_t>> records, Position& pos,
                                bool* clashed) {
  if (kMaxRecordAddress - last_address_ < records.size()) {
    *clashed = true;  // the inserts tell which one finds no address left
    return status::ok;
  }
  CopyRows record_rows;
  CopyRows key_rows;
  std::string entry;
  std::string current;
  std::uint32_t addr = last_address_;
  for (const std::span<std::uint8_t> record : records) {
    ++addr;
    record_rows.begin_row(3);
    record_rows.add(id_);
    record_rows.add(static_cast<std::int64_t>(addr));
    record_rows.add(as_text(record));
    for (std::size_t k = 0; k < codecs_.size(); ++k) {
      codecs_[k].entry_for_record(record, addr, &entry);
      key_rows.begin_row(4);
      key_rows.add(id_);
      key_rows.add(static_cast<std::int64_t>(k));
      key_rows.add(entry);
      key_rows.add(static_cast<std::int64_t>(addr));
      if (static_cast<int>(k) == request.key_number) current = entry;
    }
  }
  const PgResult saved = conn_->exec("SAVEPOINT mervane_copy");
  if (!saved.ok()) return abort_write(failure(saved));
  PgResult copied = conn_->copy_in(kCopyRecords, record_rows.finish());
  if (copied.ok()) copied = conn_->copy_in(kCopyKeys, key_rows.finish());
  if (!copied.ok()) {
    if (!conn_->healthy()) dead_ = true;
    if (dead_ || copied.sqlstate() != kUniqueViolation) return abort_write(failure(copied));
    const PgResult back = conn_->exec("ROLLBACK TO SAVEPOINT mervane_copy");
    if (!back.ok()) return abort_write(failure(back));
    *clashed = true;
    return status::ok;
  }
  const PgResult released = conn_->exec("RELEASE SAVEPOINT mervane_copy");
  if (!released.ok()) return abort_write(failure(released));
  last_address_ = addr;
  last_address_raised_ = true;
  stand_after_insert(pos, request.key_number, addr, std::move(current));
  return status::ok;
}

Answer ServerFile::insert_batch(const Request& request, Position& pos, Reply& reply) {
  std::vector<std::span<std::uint8_t>> records;
  const recman::Status parsed = batch_records(request, &records);
  if (!parsed.ok()) return parsed;
  std::uint32_t inserted = 0;
  bool whole = mode_ == OpenMode::accelerated && !records.empty();
  // Each record as an insert stores it; a record an insert would refuse is
  // refused by the inserts, in its turn.
  std::vector<std::span<std::uint8_t>> stored;
  for (std::size_t i = 0; whole && i < records.size(); ++i) {
    Request one = request;
    one.data = records[i];
    one.data_length = static_cast<std::uint16_t>(records[i].size());
    std::span<const std::uint8_t> record;
    whole = record_from_data(one, &record).ok();
    stored.push_back(records[i].first(record.size()));
  }
  if (whole) {
    Answer s = begin_write();
    if (s != status::ok) return batch_answer(s, 0, request, reply);
    bool clashed = false;
    s = copy_records(request, stored, pos, &clashed);
    if (s != status::ok) return batch_answer(s, 0, request, reply);
    if (!clashed) {
      // A batch whose commit failed is lost whole.
      s = end_write();
      inserted = s == status::ok ? static_cast<std::uint32_t>(records.size()) : 0;
      return batch_answer(s, inserted, request, reply);
    }
  }
  const Answer s = insert_each(request, records, pos, &inserted);
  return batch_answer(s, inserted, request, reply);
}

}  // namespace lorvik::mervane
