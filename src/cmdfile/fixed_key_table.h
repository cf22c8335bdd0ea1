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
#include <utility>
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

  // Entry 0 is a stand-in that no key matches; empty slots name it.
  FixedKeyTable() : entries_(1) {
    entries_[0].key_length = kWidthNone;
    slots_.fill(0);
  }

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
    entries_.push_back(entry);
    while (!place(static_cast<std::uint16_t>(entries_.size() - 1))) rebuild();
  }

  // The entry of the key given in `padded` (its `length` bytes followed by
  // zero bytes up to kKeyWidth), or null.  A key has two places and is in one
  // of them: both are compared and the result chosen without a branch.
  const Entry* find(const char* padded, std::size_t length) const {
    if (length >= kKeyWidth) return nullptr;
    std::array<std::uint64_t, kWords> key;
    std::memcpy(key.data(), padded, kKeyWidth);
    const std::uint64_t mixed = mix(key, length);
    const std::uint16_t first = slots_[slot_of(mixed, 0)];
    const std::uint16_t second = slots_[slot_of(mixed, 1)];
    const bool in_first = same(entries_[first], key, length);
    const bool in_second = same(entries_[second], key, length);
    const std::uint16_t index = in_first ? first : second;
    return in_first || in_second ? &entries_[index] : nullptr;
  }

 private:
  static constexpr std::size_t kSlots = 1024;
  static constexpr std::size_t kMask = kSlots - 1;
  static constexpr std::size_t kWidthNone = ~std::size_t{0};
  static constexpr int kMostMoves = 64;

  static bool same(const Entry& entry, const std::array<std::uint64_t, kWords>& key,
                   std::size_t length) {
    bool equal = entry.key_length == length;
    for (std::size_t i = 0; i < kWords; ++i) equal &= entry.key[i] == key[i];
    return equal;
  }

  // Each word times a multiplier of its own, all at once; the places are
  // taken from the high bits, which every bit of the key reaches.
  std::uint64_t mix(const std::array<std::uint64_t, kWords>& key, std::size_t length) const {
    std::uint64_t mixed = length * multipliers_[kWords];
    for (std::size_t i = 0; i < kWords; ++i) mixed += key[i] * multipliers_[i];
    return mixed;
  }
  static std::size_t slot_of(std::uint64_t mixed, int which) {
    return static_cast<std::size_t>(mixed >> (which == 0 ? 54 : 44)) & kMask;
  }
  static_assert(kSlots == 1024);

  // Puts an entry in one of its places, moving the entries in its way to
  // their other places; false when that goes on too long.
  bool place(std::uint16_t index) {
    int which = 0;
    for (int move = 0; move < kMostMoves; ++move) {
      const Entry& entry = entries_[index];
      const std::uint64_t mixed = mix(entry.key, entry.key_length);
      const std::size_t first = slot_of(mixed, 0);
      const std::size_t second = slot_of(mixed, 1);
      if (slots_[first] == 0) {
        slots_[first] = index;
        return true;
      }
      if (slots_[second] == 0) {
        slots_[second] = index;
        return true;
      }
      const std::size_t slot = which == 0 ? first : second;
      std::swap(index, slots_[slot]);
      which ^= 1;
    }
    return false;  // the entry left over is placed again by rebuild
  }

  // Places every entry again under another seed.
  void rebuild() {
    for (;;) {
      for (std::uint64_t& multiplier : multipliers_) {
        multiplier = (multiplier * 0x2545F4914F6CDD1Dull + 0x9E3779B97F4A7C15ull) | 1;
      }
      slots_.fill(0);
      bool placed = true;
      for (std::size_t i = 1; i < entries_.size() && placed; ++i) {
        placed = place(static_cast<std::uint16_t>(i));
      }
      if (placed) return;
    }
  }

  std::vector<Entry> entries_;
  std::array<std::uint16_t, kSlots> slots_{};
  std::array<std::uint64_t, kWords + 1> multipliers_ = [] {
    std::array<std::uint64_t, kWords + 1> odd{};
    std::uint64_t next = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t& multiplier : odd) {
      multiplier = next | 1;
      next = next * 0xD6E8FEB86659FD93ull + 0xA0761D6478BD642Full;
    }
    return odd;
  }();
};

}  // namespace lorvik::cmdfile
