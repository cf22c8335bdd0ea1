// The records a load sends to the record manager in one request
// (recman::op::insert_batch): four bytes where the count of those inserted
// comes back, then each record its length in two bytes, low first, and its
// bytes, as many as one data buffer holds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recman/keyed_file.h"
#include "recman/status.h"

namespace lorvik::mvutil {

class InsertBatch {
 public:
  // The most a data buffer holds: its length is a 16-bit number.
  static constexpr std::size_t kRoom = 0xFFFF;
  static constexpr std::size_t kCountSize = 4;

  // Whether a record of this length goes in a batch at all (a longer one is
  // inserted on its own).
  static bool takes(std::size_t length) { return kCountSize + length + 2 <= kRoom; }
  bool fits(std::size_t length) const { return kCountSize + bytes_.size() + length + 2 <= kRoom; }
  void add(std::span<const std::uint8_t> record);
  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  void clear();

  // Sends the records from the `from`th on: *inserted (out) says how many of
  // them went in.  Answers ok when every one sent went in, or when those
  // after *inserted met another process's lock (sent again by the caller);
  // else the status of the one after them, which did not go in.
  recman::Status send(recman::KeyedFile& file, std::size_t from, std::size_t* inserted);

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> starts_;  // where each record's length begins
  std::vector<std::uint8_t> request_;
};

}  // namespace lorvik::mvutil
