// What the engine's benchmarks share: their records (100 bytes, a unique
// 4-byte binary key at position 1, the key's stored form the number most
// significant byte first), the file specification of such records, and one
// caller of the engine with its buffers and its open file.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mervane/engine.h"

namespace lorvik::mervane::bench {

inline constexpr std::size_t kRecordLength = 100;

inline void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void put_be32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

inline std::vector<std::uint8_t> record_of(std::uint32_t n) {
  std::vector<std::uint8_t> r(kRecordLength);
  for (std::size_t i = 0; i < kRecordLength; ++i) r[i] = static_cast<std::uint8_t>('A' + (n + i) % 26);
  put32(r.data(), n);
  return r;
}

inline std::vector<std::uint8_t> spec() {
  std::vector<std::uint8_t> s(32, 0);
  s[0] = kRecordLength;
  s[3] = 0x02;   // page size 512
  s[4] = 1;      // one key
  s[16] = 1;     // position 1
  s[18] = 4;     // length 4
  s[20] = 0x04;  // binary
  return s;
}

// One caller's buffers and its open file, on an engine with the server
// settings of the environment, or with the settings given.
struct EngineCaller {
  EngineCaller() = default;
  explicit EngineCaller(const ServerSettings& settings)
      : engine(platform::Env::host(), KeyedFileHooks::none(), settings) {}

  Engine engine;
  std::array<std::uint8_t, 128> pos{};
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(4096);
  std::array<std::uint8_t, 255> key{};

  Reply call(std::int16_t op, std::uint16_t length, std::int8_t key_number) {
    Request r;
    r.operation = op;
    r.position = pos;
    r.data = data;
    r.data_length = length;
    r.key = key;
    r.key_number = key_number;
    return engine.execute(r);
  }
  void set_name(const std::string& path) {
    key.fill(0);
    std::memcpy(key.data(), path.data(), path.size());
  }
  bool create(const std::string& path) {
    const auto s = spec();
    std::copy(s.begin(), s.end(), data.begin());
    set_name(path);
    return call(14, static_cast<std::uint16_t>(s.size()), 0).status == 0;
  }
  bool open(const std::string& path, std::int8_t mode, const char* owner = "") {
    set_name(path);
    std::strcpy(reinterpret_cast<char*>(data.data()), owner);
    return call(0, static_cast<std::uint16_t>(std::strlen(owner) + 1), mode).status == 0;
  }
  bool insert(std::uint32_t n) {
    const auto r = record_of(n);
    std::copy(r.begin(), r.end(), data.begin());
    return call(2, kRecordLength, 0).status == 0;
  }
  void close() { call(1, 0, 0); }
};

}  // namespace lorvik::mervane::bench
