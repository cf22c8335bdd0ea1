// A batch of inserts in one request, as mvutil load sends them: the records
// one after another, inserted in order.
#include <span>
#include <vector>

#include "mervane/keyed_file.h"
#include "platform/bytes.h"
#include "recman/interface.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {
constexpr std::size_t kCountSize = 4;
}

// Each record is a two-byte length and then that many bytes, so a 3-byte record takes 5 and a data
// length of 9 holds just that one. The spans point into the caller's buffer and copy nothing. A
// data length of exactly 4 gives no records and ok.
recman::Status KeyedFile::batch_records(const Request& request,
                                        std::vector<std::span<std::uint8_t>>* records) {
  // Four bytes for the count that comes back, then the records.
  const std::span<std::uint8_t> data = request.data.first(request.data_length);
  if (data.size() < kCountSize) return status::bad_data_length;
  std::size_t at = kCountSize;
  while (at < data.size()) {
    if (data.size() - at < 2) return status::bad_data_length;
    const std::size_t length = platform::get_u16(data, at);
    at += 2;
    if (data.size() - at < length) return status::bad_data_length;
    records->push_back(data.subspan(at, length));
    at += length;
  }
  return status::ok;
}

// Adds to *inserted without clearing it, so the caller starts it at zero; the busy test in the
// loop relies on that.
Answer KeyedFile::insert_each(const Request& request,
                              std::span<const std::span<std::uint8_t>> records, Position& pos,
                              std::uint32_t* inserted) {
  Request one = request;
  one.operation = recman::op::insert;
  for (const std::span<std::uint8_t> record : records) {
    one.data = record;
    one.data_length = static_cast<std::uint16_t>(record.size());
    const Answer s = insert(one, pos);
    // Busy means that nothing was written, so when 3 of 5 are in and the fourth meets a lock, the
    // answer is ok with the count at 3.
    if (s.busy() && *inserted > 0) return status::ok;  // the rest are sent again
    if (s != status::ok) return s;
    ++*inserted;
  }
  return status::ok;
}

Answer KeyedFile::batch_answer(Answer answer, std::uint32_t inserted, const Request& request,
                               Reply& reply) {
  if (answer.busy()) return answer;
  // Also written when a record was refused, so the caller knows where to go on; a busy answer has
  // returned by now and leaves these bytes alone.
  platform::put_u32(request.data, 0, inserted);
  reply.data_length = static_cast<std::uint16_t>(kCountSize);
  return answer;
}

Answer KeyedFile::insert_batch(const Request& request, Position& pos, Reply& reply) {
  std::vector<std::span<std::uint8_t>> records;
  const recman::Status parsed = batch_records(request, &records);
  // The whole buffer is parsed first, so a bad length at its end refuses the batch before any
  // record goes in.
  if (!parsed.ok()) return parsed;
  std::uint32_t inserted = 0;
  const Answer s = insert_each(request, records, pos, &inserted);
  return batch_answer(s, inserted, request, reply);
}

}  // namespace lorvik::mervane
