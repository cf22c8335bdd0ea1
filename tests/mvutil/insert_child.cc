// A process that inserts records into a keyed file through the call routine,
// for the reliability tests.
//
//   insert_child FILE MODE FIRST COUNT
//   insert_child FILE check
//
// MODE is the open mode (0 normal, -1 accelerated).  Inserts COUNT records
// (0: until killed) whose 4-byte binary keys count up from FIRST, and writes
// each key to the standard output as 4 little-endian bytes as soon as its
// insert has returned 0.  Exits 0 when done, 2 on any other status (told on
// the standard error).  With "check" it reads such keys from the standard
// input and finds each in the file: exits 0 when every one is there, 3 when
// one is missing (named on the standard error), 2 on any other status.
#include <unistd.h>

#include <algorithm>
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

// Every key read from the standard input is in the file (see above).
int check(Caller& caller, lorvik::recman::PositionBlock& pos) {
  std::array<std::uint8_t, 4> k{};
  std::size_t found = 0;
  while (std::fread(k.data(), 1, k.size(), stdin) == k.size()) {
    std::array<std::uint8_t, 64> record{};
    std::array<std::uint8_t, 255> key{};
    std::copy(k.begin(), k.end(), key.begin());
    std::uint16_t length = static_cast<std::uint16_t>(record.size());
    const lorvik::recman::Status st =
        caller.record_manager_call(lorvik::recman::op::get_equal, pos, record, length, key, 0);
    const std::uint32_t n = k[0] | (k[1] << 8) | (k[2] << 16) | (std::uint32_t{k[3]} << 24);
    if (st == lorvik::recman::status::key_not_found) {
      std::fprintf(stderr, "key %u: missing\n", n);
      return 3;
    }
    if (!st.ok() || record != record_of(n)) {
      std::fprintf(stderr, "key %u: status %d\n", n, st.code());
      return 2;
    }
    ++found;
  }
  std::printf("%zu keys found\n", found);
  return 0;
}

int main(int argc, char** argv) {
  const bool checking = argc == 3 && std::string(argv[2]) == "check";
  if (argc != 5 && !checking) {
    std::fprintf(stderr, "usage: insert_child FILE MODE FIRST COUNT\n");
    return 2;
  }
  const std::string name = argv[1];
  const auto mode = checking ? std::int8_t{-2} : static_cast<std::int8_t>(std::atoi(argv[2]));
  const auto first = checking ? 0u : static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const auto count = checking ? 0u : static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));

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
  if (checking) return check(caller, pos);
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
