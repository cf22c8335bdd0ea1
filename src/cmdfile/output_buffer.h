// Output of the compiler and the lister, gathered in a fixed buffer and handed
// to the file's ByteWriter in large pieces, so that the many small entries and
// items cost a copy each rather than a call each.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/byte_io.h"

namespace lorvik::cmdfile {

class OutputBuffer {
 public:
  static constexpr std::size_t kSize = 64 * 1024;

  explicit OutputBuffer(platform::ByteWriter& out) : out_(out) {}
  ~OutputBuffer() { flush(); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  void put(char c) {
    if (used_ == kSize) flush();
    buffer_[used_++] = c;
  }
  void write(std::string_view data) {
    if (data.size() > kSize - used_) {
      flush();
      if (data.size() > kSize) {
        out_.write(data);
        return;
      }
    }
    std::memcpy(buffer_.data() + used_, data.data(), data.size());
    used_ += data.size();
  }
  // Room for n bytes (at most kSize) to be filled and then taken with commit.
  char* room(std::size_t n) {
    if (n > kSize - used_) flush();
    return buffer_.data() + used_;
  }
  void commit(std::size_t n) { used_ += n; }

  // Hands everything gathered to the writer; false once anything failed.
  bool flush() {
    if (used_ > 0) {
      out_.write({buffer_.data(), used_});
      used_ = 0;
    }
    return out_.ok();
  }
  // Whether every write so far has succeeded (as far as handed on).
  bool ok() const { return out_.ok(); }

 private:
  platform::ByteWriter& out_;
  std::array<char, kSize> buffer_;
  std::size_t used_ = 0;
};

}  // namespace lorvik::cmdfile
