/*
 * Packs records into one insert request and sends them from a chosen record on. starts_ remembers
 * where each begins in bytes_, so the caller can resend the rest after a refusal without packing
 * again.
 */
#include "mvutil/insert_batch.h"

#include <algorithm>

#include "platform/bytes.h"
#include "recman/interface.h"

namespace lorvik::mvutil {

void InsertBatch::add(std::span<const std::uint8_t> record) {
  starts_.push_back(bytes_.size());
  // Low byte first: 300 is stored as 0x2C, 0x01.
  bytes_.push_back(static_cast<std::uint8_t>(record.size()));
  bytes_.push_back(static_cast<std::uint8_t>(record.size() >> 8));
  bytes_.insert(bytes_.end(), record.begin(), record.end());
}

void InsertBatch::clear() {
  bytes_.clear();
  starts_.clear();
}

recman::Status InsertBatch::send(recman::KeyedFile& file, std::size_t from,
                                 std::size_t* inserted) {
  *inserted = 0;
  // The count's room, zero until an answer fills it, and the records.
  const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(starts_[from]);
  request_.assign(kCountSize, 0);
  request_.insert(request_.end(), begin, bytes_.end());
  // Cannot overflow while the caller checks fits() before each add().
  auto length = static_cast<std::uint16_t>(request_.size());
  const recman::Status st = file.request(recman::op::insert_batch, request_, length, 0);
  *inserted = std::min<std::size_t>(platform::get_u32(request_, 0), size() - from);
  return st;
}

}  // namespace lorvik::mvutil
