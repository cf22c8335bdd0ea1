// Arbitrary bytes as a keyed file, then arbitrary requests against it.
//
// Input: a 16-bit length L, L bytes written as the file "given.dat"; then up
// to 64 requests, each
//   op byte      bits 0-6 choose the operation (a table of every code and a
//                few unknown ones; 0x7F: flip bits of the position block, at
//                the key number's place by the data length's low byte), bit 7
//                the position block (of two)
//   key number   1 byte
//   data length  2 bytes (may be more than the data buffer)
//   n, n bytes   the data buffer
//   m, m bytes   the key buffer (open and create name one of two files instead)
// Nothing may crash or trip a sanitizer, and every reply's length must stay
// within the data buffer when the status says data came back.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mervane/engine.h"

namespace {

constexpr std::int16_t kOperations[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                        22, 23, 26, 29, 30, 100, 16, 99, -1};

const std::string& work_dir() {
  static const std::string dir = [] {
    // A memory file system where there is one: durable commits cost nothing.
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string d = (base / ("lorvik-mervane-fuzz-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Holds its own copy of the folder's name: it is made after the name and
// so outlives it.
struct Cleanup {
  std::string dir = work_dir();
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
} cleanup;

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  bool take(std::size_t k, const std::uint8_t** out) {
    if (k > n) return false;
    *out = p;
    p += k;
    n -= k;
    return true;
  }
  bool byte(std::uint8_t* b) {
    const std::uint8_t* q = nullptr;
    if (!take(1, &q)) return false;
    *b = *q;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  Reader in{bytes, size};
  std::uint8_t lo = 0, hi = 0;
  if (!in.byte(&lo) || !in.byte(&hi)) return 0;
  const std::size_t file_length = std::min(static_cast<std::size_t>(lo | (hi << 8)), in.n);
  const std::uint8_t* file_bytes = nullptr;
  if (!in.take(file_length, &file_bytes)) return 0;
  const std::string given = work_dir() + "/given.dat";
  const std::string made = work_dir() + "/made.dat";
  for (const std::string& f : {given, made}) {
    for (const char* suffix : {"", "-wal", "-shm", ".mvnew"}) std::filesystem::remove(f + suffix);
  }
  {
    std::ofstream out(given, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file_bytes), static_cast<std::streamsize>(file_length));
  }

  {
    lorvik::mervane::Engine engine;
    std::array<std::array<std::uint8_t, 128>, 2> blocks{};
    for (int i = 0; i < 64; ++i) {
      std::uint8_t op_byte = 0, key_number = 0, len_lo = 0, len_hi = 0, n = 0, m = 0;
      const std::uint8_t* data_bytes = nullptr;
      const std::uint8_t* key_bytes = nullptr;
      if (!in.byte(&op_byte) || !in.byte(&key_number) || !in.byte(&len_lo) || !in.byte(&len_hi) ||
          !in.byte(&n)) {
        break;
      }
      const std::size_t taken_n = std::min<std::size_t>(n, in.n);
      if (!in.take(taken_n, &data_bytes) || !in.byte(&m)) break;
      const std::size_t taken_m = std::min<std::size_t>(m, in.n);
      if (!in.take(taken_m, &key_bytes)) break;
      if ((op_byte & 0x7F) == 0x7F) {  // the caller changes its position block
        blocks[op_byte >> 7][key_number % 128] ^= len_lo;
        continue;
      }
      const std::int16_t op = kOperations[(op_byte & 0x7F) % std::size(kOperations)];
      std::vector<std::uint8_t> data(data_bytes, data_bytes + std::min<std::size_t>(n, taken_n));
      std::vector<std::uint8_t> key(key_bytes, key_bytes + std::min<std::size_t>(m, taken_m));
      if (op == 0 || op == 14) {
        const std::string& name = (key_number & 1) ? made : given;
        key.assign(name.begin(), name.end());
        key.push_back(0);
      }
      lorvik::mervane::Request r;
      r.operation = op;
      r.position = blocks[op_byte >> 7];
      r.data = data;
      r.data_length = static_cast<std::uint16_t>(len_lo | (len_hi << 8));
      r.key = key;
      r.key_number = static_cast<std::int8_t>(key_number);
      const lorvik::mervane::Reply reply = engine.execute(r);
      if ((reply.status == 0 || reply.status == 22) && op != 0 && op != 1 && op != 2 && op != 3 &&
          op != 4 && op != 14 && op != 29 && op != 30 && reply.data_length > data.size()) {
        std::abort();
      }
    }
  }
  for (const std::string& f : {given, made}) {
    for (const char* suffix : {"", "-wal", "-shm", ".mvnew"}) std::filesystem::remove(f + suffix);
  }
  return 0;
}
