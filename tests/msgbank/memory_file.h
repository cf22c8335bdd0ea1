// Files held in memory, for feeding the help text reader and catching what
// the exporter writes without touching the disk.
#pragma once

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/env.h"

namespace lorvik::msgbank {

// Serves the given bytes; fails every read that would go beyond
// `fail_after` bytes (a bad sector, say).
class MemoryFile final : public platform::ReadableFile {
 public:
  explicit MemoryFile(std::string bytes,
                      std::size_t fail_after = std::numeric_limits<std::size_t>::max())
      : bytes_(std::move(bytes)), fail_after_(fail_after) {}

  platform::Status read(char* buf, std::size_t n, std::size_t* got) override {
    if (at_ >= fail_after_) return platform::Status::io_error("read failed");
    n = std::min({n, bytes_.size() - at_, fail_after_ - at_});
    std::memcpy(buf, bytes_.data() + at_, n);
    at_ += n;
    *got = n;
    return platform::Status::ok();
  }
  platform::Status seek(std::uint64_t offset) override {
    at_ = std::min<std::size_t>(offset, bytes_.size());
    return platform::Status::ok();
  }
  platform::Status size(std::uint64_t* bytes) override {
    *bytes = bytes_.size();
    return platform::Status::ok();
  }

 private:
  std::string bytes_;
  std::size_t fail_after_;
  std::size_t at_ = 0;
};

class MemoryOutput final : public platform::WritableFile {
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

// A help record as bytes: the number, least significant byte first, then
// each line with its zero byte.
inline std::string help_record(std::int32_t number, std::initializer_list<std::string> lines) {
  std::string record;
  const auto value = static_cast<std::uint32_t>(number);
  for (int i = 0; i < 4; ++i) record += static_cast<char>((value >> (8 * i)) & 0xFF);
  for (const std::string& line : lines) {
    record += line;
    record += '\0';
  }
  return record;
}

}  // namespace lorvik::msgbank
