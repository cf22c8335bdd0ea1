// In-memory files for tests of the readers and writers: a readable file over
// given bytes that can fail after a number of bytes, and a writable file that
// collects what it is given.
#pragma once

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace lorvik::testing {

class MemoryReadable final : public platform::ReadableFile {
 public:
  explicit MemoryReadable(std::string bytes,
                          std::size_t fail_after = std::numeric_limits<std::size_t>::max())
      : bytes_(std::move(bytes)), fail_after_(fail_after) {}

  platform::Status read(char* buf, std::size_t n, std::size_t* got) override {
    if (pos_ >= fail_after_) {
      *got = 0;
      return platform::Status::io_error("read failed");
    }
    const std::size_t limit = std::min(bytes_.size(), fail_after_);
    *got = std::min(n, limit - std::min(pos_, limit));
    std::memcpy(buf, bytes_.data() + pos_, *got);
    pos_ += *got;
    if (*got == 0 && limit < bytes_.size()) return platform::Status::io_error("read failed");
    return platform::Status::ok();
  }
  platform::Status seek(std::uint64_t offset) override {
    pos_ = static_cast<std::size_t>(offset);
    return platform::Status::ok();
  }
  platform::Status size(std::uint64_t* bytes) override {
    *bytes = bytes_.size();
    return platform::Status::ok();
  }

 private:
  std::string bytes_;
  std::size_t fail_after_;
  std::size_t pos_ = 0;
};

class MemoryWritable final : public platform::WritableFile {
 public:
  platform::Status write(std::string_view data) override {
    bytes_.append(data);
    return platform::Status::ok();
  }
  platform::Status sync() override { return platform::Status::ok(); }
  platform::Status close() override { return platform::Status::ok(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace lorvik::testing
