// Helpers for the engine's tests: requests built from plain values, and file
// specifications built from segment lists.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "mervane/engine.h"

namespace lorvik::mervane::testing {

using Bytes = std::vector<std::uint8_t>;
using Block = std::array<std::uint8_t, 128>;

inline Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
// The count is clamped to the buffer, so a length larger than the buffer gives the whole of it
// instead of reading past its end.
inline std::string text(const Bytes& b, std::size_t n) {
  return std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
}
// Low byte first: 300 is 0x012C and becomes 2C 01.
inline Bytes le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
// Low byte first, like le16: 70000 is 0x00011170 and becomes 70 11 01 00.
inline Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Positions count from 1, so {5, 4, ...} covers bytes 5 to 8 of the record. The type may be left
// out and is then 0.
struct SegmentDef {
  std::uint16_t position;
  std::uint16_t length;
  std::uint16_t flags;
  std::uint8_t type = 0;
};

// A file specification in its wire form.  Segments whose flags hold 0x10
// continue their key into the next one.
inline Bytes spec_bytes(std::uint16_t record_length, std::uint16_t page_size,
                        const std::vector<SegmentDef>& segments, std::uint16_t file_flags = 0,
                        const Bytes& collating = {}) {
  // The header counts keys, not segments, so a segment that continues into the next one is passed
  // over. Flags 0x12, 0x104 and 0x23 are three segments but two keys, since only 0x12 has the 0x10
  // bit.
  std::uint16_t keys = 0;
  for (const SegmentDef& s : segments) {
    if (!(s.flags & 0x10)) ++keys;
  }
  // The header is 16 bytes. The four zero bytes at offset 6 are where a stat reply puts the number
  // of records.
  Bytes out = cat({le16(record_length), le16(page_size), le16(keys), le32(0), le16(file_flags),
                   le16(0), le16(0)});
  for (const SegmentDef& s : segments) {
    // Each segment also takes 16 bytes: 10 from these fields, the type, a zero byte, and padding.
    // Its own count sits at offset 6 too, so segment i has it at 16 + 16 * i + 6.
    Bytes seg = cat({le16(s.position), le16(s.length), le16(s.flags), le32(0)});
    seg.push_back(s.type);
    seg.push_back(0);
    seg.resize(16, 0);
    out.insert(out.end(), seg.begin(), seg.end());
  }
  out.insert(out.end(), collating.begin(), collating.end());
  return out;
}

// The upper-case collating sequence: 0xAC, "UPPER   ", the table.
inline Bytes upper_collating() {
  // The result is 1 + 8 + 256 = 265 bytes, to be appended after the last segment.
  Bytes out{0xAC};
  for (char c : std::string_view("UPPER   ")) out.push_back(static_cast<std::uint8_t>(c));
  for (int i = 0; i < 256; ++i) {
    // The top bit is masked off for the test only, so the upper half is folded as well: 0x61 maps
    // to 0x41 and 0xE1 to 0xC1.
    const int low = i & 0x7F;
    out.push_back(static_cast<std::uint8_t>(low >= 0x61 && low <= 0x7A ? i - 32 : i));
  }
  return out;
}

// Another process's view of a file: a plain SQLite connection.
class RawConnection {
 public:
  // A constructor cannot use ASSERT, which returns from the function, so a failed open is recorded
  // and the test goes on.
  explicit RawConnection(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  ~RawConnection() { sqlite3_close(db_); }
  int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // Returns -1 when no row comes back, so a statement that fails cannot be taken for a count of 0.
  // If preparing fails, the statement stays null; stepping it then gives an error and finalizing
  // it does nothing.
  long long count(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
    long long n = -1;
    if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
};

// What a caller does with a request that met another process's lock and was
// not taken.  Such a reply holds status 0, as nothing was done, so a test
// that read it as an answer could pass on a request that never ran (a
// forked child, whose own failures do not reach the test, most of all): by
// default it fails the test, and its status reads kNotTaken.  A test that
// meets other processes' momentary locks (one making SQLite's index as it
// opens the file) tries its requests again until they are taken, for a few
// seconds at most; one still not taken then fails the test as well.
enum class NotTaken { fails, tried_again };

// The status of a reply not taken, as call() hands it back: no status of
// the record manager's.
inline constexpr std::int16_t kNotTaken = -1;

// One caller of the engine: each call builds a request over its own buffers.
class Client {
 public:
  explicit Client(Engine& engine, NotTaken not_taken = NotTaken::fails)
      : engine_(engine), not_taken_(not_taken) {}

  // One request, its reply as it came, not taken or not: for a test of what
  // meets a lock.
  Reply send(std::int16_t op, Block& pos, Bytes& data, std::uint16_t data_length, Bytes& key,
             std::int8_t key_number) {
    Request r;
    r.operation = op;
    r.position = pos;
    r.data = data;
    r.data_length = data_length;
    r.key = key;
    r.key_number = key_number;
    return engine_.execute(r);
  }

  // A request that is to be taken: a reply not taken fails the test, once
  // tried again for as long as the client's policy says.
  Reply call(std::int16_t op, Block& pos, Bytes& data, std::uint16_t data_length, Bytes& key,
             std::int8_t key_number) {
    Reply reply = send(op, pos, data, data_length, key, key_number);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reply.not_taken && not_taken_ == NotTaken::tried_again &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      reply = send(op, pos, data, data_length, key, key_number);
    }
    if (reply.not_taken) {
      ADD_FAILURE() << "request " << op << " was not taken: it met a lock on "
                    << reply.locked_file;
      reply.status = kNotTaken;
    }
    return reply;
  }

  // The path travels in the key buffer. Key number -1 asks to keep a file that exists already;
  // other numbers replace it.
  std::int16_t create(const std::string& path, const Bytes& spec, std::int8_t key_number = 0) {
    Block pos{};
    Bytes data = spec;
    Bytes key = name_bytes(path);
    return call(14, pos, data, static_cast<std::uint16_t>(data.size()), key, key_number).status;
  }

  // An open has no fields of its own: the path goes in the key buffer, the owner name in the data
  // buffer and the mode in the key number. Without an owner the data is still one byte, the ending
  // 0.
  std::int16_t open(Block& pos, const std::string& path, std::int8_t mode = 0,
                    std::string_view owner = {}) {
    Bytes data = bytes(owner);
    data.push_back(0);
    Bytes key = name_bytes(path);
    return call(0, pos, data, static_cast<std::uint16_t>(data.size()), key, mode).status;
  }

  std::int16_t close(Block& pos) {
    Bytes none;
    return call(1, pos, none, 0, none, 0).status;
  }

  // The record is copied because call needs a buffer it may write to. The key buffer has 255
  // bytes, the same room that get gives.
  std::int16_t insert(Block& pos, const Bytes& record, std::int8_t key_number = 0) {
    Bytes data = record;
    Bytes key(255, 0);
    return call(2, pos, data, static_cast<std::uint16_t>(data.size()), key, key_number).status;
  }

  std::int16_t update(Block& pos, const Bytes& record, std::int8_t key_number = 0) {
    Bytes data = record;
    Bytes key(255, 0);
    return call(3, pos, data, static_cast<std::uint16_t>(data.size()), key, key_number).status;
  }

  // No record is named: the engine deletes the one the position block stands on, so a successful
  // get has to come first.
  std::int16_t erase(Block& pos) {
    Bytes none;
    Bytes key(255, 0);
    return call(4, pos, none, 0, key, 0).status;
  }

  // The address (get position) of the record whose value of key 0 is
  // `key_value` (get equal); 0 when either fails.
  std::uint32_t address_of(Block& pos, const Bytes& key_value) {
    if (get(5, pos, 0, key_value).status != 0) return 0;
    Bytes data(4, 0);
    Bytes key(255, 0);
    if (call(22, pos, data, 4, key, 0).status != 0) return 0;
    return static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
  }

  struct Got {
    std::int16_t status = -1;
    Bytes record;  // the returned part
    Bytes key;     // the key buffer after the call
  };

  // A get operation with a key value (padded with zero bytes to 255).
  Got get(std::int16_t op, Block& pos, std::int8_t key_number, const Bytes& key_value = {},
          std::uint16_t room = 4096) {
    // The filler makes bytes the engine did not write stand out from zeros in a record.
    Bytes data(room, 0xEE);
    Bytes key = key_value;
    key.resize(255, 0);
    const Reply r = call(op, pos, data, room, key, key_number);
    Got g;
    g.status = r.status;
    // Status 22 still delivers the part that fitted, so it is kept like a full record. After other
    // statuses the record is emptied, and the filler cannot pass for data.
    if (r.status == 0 || r.status == 22) data.resize(r.data_length);
    else data.clear();
    g.record = data;
    g.key = key;
    return g;
  }

  static Bytes name_bytes(const std::string& path) {
    Bytes key = bytes(path);
    key.push_back(0);
    return key;
  }

 private:
  Engine& engine_;
  NotTaken not_taken_;
};

}  // namespace lorvik::mervane::testing
