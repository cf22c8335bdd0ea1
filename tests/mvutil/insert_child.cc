// A process that inserts records into a keyed file through the call routine,
// for the reliability tests.
//
//   insert_child FILE MODE FIRST COUNT
//
// MODE is the open mode (0 normal, -1 accelerated).  Inserts COUNT records
// (0: until killed) whose 4-byte binary keys count up from FIRST, and writes
// each key to the standard output as 4 little-endian bytes as soon as its
// insert has returned 0.  Exits 0 when done, 2 on any other status (told on
// the standard error).
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mervane/resident.h"
#include "recman/recman.h"

namespace {

using lorvik::recman::Caller;

// The record of key k: the key, then bytes that follow from it.
std::array<std::uint8_t, 64> record_of(std::uint32_t k) {
  std::array<std::uint8_t, 64> r{};
  for (std::size_t i = 0; i < 4; ++i) r[i] = static_cast<std::uint8_t>(k >> (8 * i));
  for (std::size_t i = 4; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(k * 7 + i);
  return r;
}

bool write_all(const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(1, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: insert_child FILE MODE FIRST COUNT\n");
    return 2;
  }
  const std::string name = argv[1];
  const auto mode = static_cast<std::int8_t>(std::atoi(argv[2]));
  const auto first = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const auto count = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));

  Caller caller(lorvik::recman::kMsgbankPolicy, lorvik::mervane::resident_machine());
  lorvik::recman::PositionBlock pos{};
  std::vector<std::uint8_t> path(name.begin(), name.end());
  path.push_back(0);
  std::array<std::uint8_t, 1> no_owner{};
  std::uint16_t length = 0;
  lorvik::recman::Status st =
      caller.record_manager_call(lorvik::recman::op::open, pos, no_owner, length, path, mode);
  if (!st.ok()) {
    std::fprintf(stderr, "open: status %d\n", st.code());
    return 2;
  }
  std::array<std::uint8_t, 255> key{};
  for (std::uint32_t n = 0; count == 0 || n < count; ++n) {
    const std::uint32_t k = first + n;
    std::array<std::uint8_t, 64> record = record_of(k);
    length = static_cast<std::uint16_t>(record.size());
    st = caller.record_manager_call(lorvik::recman::op::insert, pos, record, length, key, 0);
    if (!st.ok()) {
      std::fprintf(stderr, "insert %u: status %d\n", k, st.code());
      return 2;
    }
    if (!write_all(record.data(), 4)) return 2;
  }
  length = 0;
  st = caller.record_manager_call(lorvik::recman::op::close, pos, {}, length, key, 0);
  if (!st.ok()) {
    std::fprintf(stderr, "close: status %d\n", st.code());
    return 2;
  }
  return 0;
}
