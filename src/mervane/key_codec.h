// Key values and their stored form.
//
// A key value, as callers pass and receive it, is the key's segments taken from
// the record and set one after another.  The stored form (the `value` column of
// the key table) is built segment by segment so that comparing two stored forms
// byte by byte, as SQLite compares BLOBs, gives the key order: each segment's
// encoding has a length fixed by its specification, so a segment never runs
// into the next.  A key that allows duplicates appends the record's address as
// 4 bytes, most significant first: records with equal values then come back in
// the order they were inserted, since addresses only grow.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "mervane/file_spec.h"

namespace lorvik::mervane {

class KeyCodec {
 public:
  KeyCodec(const KeySpec& key, const CollatingSequence* collating);

  std::size_t value_length() const { return value_length_; }
  bool duplicates() const { return duplicates_; }
  bool modifiable() const { return modifiable_; }

  // The key value of `record` (at least as long as the fixed record length).
  void extract(std::span<const std::uint8_t> record, std::span<std::uint8_t> value) const;

  // The stored form of a key value (value_length() bytes), without the
  // address suffix; replaces *out.
  void encode(std::span<const std::uint8_t> value, std::string* out) const;

  // The stored form of the key of `record` at `address`, with the address
  // suffix for a key with duplicates.
  void entry_for_record(std::span<const std::uint8_t> record, std::uint32_t address,
                        std::string* out) const;

 private:
  KeySpec key_;
  const CollatingSequence* collating_;
  std::size_t value_length_ = 0;
  bool duplicates_ = false;
  bool modifiable_ = false;
};

// Appends an address, most significant byte first.
void append_address(std::uint32_t address, std::string* out);

}  // namespace lorvik::mervane
