// Buffered byte reading and checked writing over the Env's files.  Both keep
// memory fixed whatever the size of the file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace lorvik::platform {

class ByteReader {
 public:
  static constexpr int kEnd = -1;

  explicit ByteReader(ReadableFile& file, std::size_t buffer_size = 64 * 1024);

  // The next byte as 0..255, or kEnd at the end of the file or after a read
  // failure (then status() tells which).
  int get() {
    if (pos_ < len_) return static_cast<unsigned char>(buffer_[pos_++]);
    return refill();
  }
  // The next byte without taking it.
  int peek() {
    if (pos_ < len_) return static_cast<unsigned char>(buffer_[pos_]);
    int c = refill();
    if (c != kEnd) --pos_;
    return c;
  }
  const Status& status() const { return status_; }
  std::uint64_t offset() const { return consumed_ + pos_; }

 private:
  int refill();

  ReadableFile& file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::uint64_t consumed_ = 0;
  bool at_end_ = false;
  Status status_;
};

// Collects output and writes it in large pieces.  The first failure sticks:
// later writes are dropped, and ok() / finish() report it.
class ByteWriter {
 public:
  explicit ByteWriter(WritableFile& file, std::size_t buffer_size = 64 * 1024);
  ~ByteWriter();

  void put(char c) {
    if (buffer_.size() >= limit_) flush();
    buffer_.push_back(c);
  }
  void write(std::string_view data);
  // Hands what is buffered to the file.  False once anything failed.
  bool flush();
  bool ok() const { return status_.is_ok(); }
  const Status& status() const { return status_; }
  // Flushes and closes the file; the first failure of the whole life.
  Status finish();

 private:
  WritableFile& file_;
  std::string buffer_;
  std::size_t limit_;
  Status status_;
  bool finished_ = false;
};

}  // namespace lorvik::platform
