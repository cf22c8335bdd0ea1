// A small fixed table from short keys to short byte strings, for the look-ups
// that run once per item or entry.  A key is given padded with zero bytes to
// kKeyWidth and compared a word at a time; the value is kept in an array of
// kValueWidth bytes, so that a caller may copy it whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace lorvik::cmdfile {

template <std::size_t kKeyWidth, std::size_t kValueWidth>
class FixedKeyTable {
  static_assert(kKeyWidth % 8 == 0);
  static constexpr std::size_t kWords = kKeyWidth / 8;

 public:
  struct Entry {
    std::array<std::uint64_t, kWords> key{};
    std::size_t key_length = 0;
    std::array<char, kValueWidth> value{};
    std::size_t value_length = 0;
  };

  FixedKeyTable() { slots_.fill(kEmpty); }

  // Adds a key (shorter than kKeyWidth) unless it is already there: the first
  // value given for a key stays.
  void add(std::string_view key, std::string_view value) {
    char padded[kKeyWidth] = {};
    key.copy(padded, key.size());
    if (find(padded, key.size()) != nullptr) return;
    Entry entry;
    std::memcpy(entry.key.data(), padded, kKeyWidth);
    entry.key_length = key.size();
    value.copy(entry.value.data(), value.size());
    entry.value_length = value.size();
    std::size_t slot = slot_for(entry.key, entry.key_length);
    while (slots_[slot] != kEmpty) slot = (slot + 1) & kMask;
    slots_[slot] = static_cast<std::uint16_t>(entries_.size());
    entries_.push_back(entry);
  }

  // The entry of the key given in `padded` (its `length` bytes followed by
  // zero bytes up to kKeyWidth), or null.
  const Entry* find(const char* padded, std::size_t length) const {
    if (length >= kKeyWidth) return nullptr;
    std::array<std::uint64_t, kWords> key;
    std::memcpy(key.data(), padded, kKeyWidth);
    for (std::size_t slot = slot_for(key, length); slots_[slot] != kEmpty;
         slot = (slot + 1) & kMask) {
      const Entry& entry = entries_[slots_[slot]];
      bool same = entry.key_length == length;
      for (std::size_t i = 0; i < kWords; ++i) same &= entry.key[i] == key[i];
      if (same) return &entry;
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kSlots = 1024;
  static constexpr std::size_t kMask = kSlots - 1;
  static constexpr std::uint16_t kEmpty = 0xFFFF;

  static std::size_t slot_for(const std::array<std::uint64_t, kWords>& key, std::size_t length) {
    std::uint64_t mixed = length;
    for (std::uint64_t word : key) mixed = (mixed ^ word) * 0x9E3779B97F4A7C15ull;
    mixed ^= mixed >> 29;
    mixed *= 0xFF51AFD7ED558CCDull;
    mixed ^= mixed >> 32;
    return static_cast<std::size_t>(mixed) & kMask;
  }

  std::vector<Entry> entries_;
  std::array<std::uint16_t, kSlots> slots_{};
};

}  // namespace lorvik::cmdfile
