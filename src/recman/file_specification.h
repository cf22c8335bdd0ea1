// The file specification a caller hands to create (and stat hands back):
// record length, page size, file flags, the key segments and, where a key
// asks for it, the alternate collating sequence.  The one reader and the one
// writer of its wire form, used by the programs, mvutil and the engine.
//
// Wire form (little-endian):
//    0 record length   2 page size   4 number of keys   6 number of records
//   10 file flags     12 reserved   14 pages to preallocate
//   16 one 16-byte segment per segment, keys in order:
//        0 position (from 1)  2 length  4 flags  6 distinct values
//       10 extended type     11 null value  12 reserved
//   then, when a segment has flag 0x20: 0xAC, an 8-byte name, a 256-byte table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lorvik::recman {

struct KeySegment {
  std::uint16_t position = 0;  // of the key bytes in the record, from 1
  std::uint16_t length = 0;
  std::uint16_t flags = 0;          // kSegmentContinues and the key's flags
  std::uint8_t extended_type = 0;   // with the extended-type flag
  std::uint8_t null_value = 0;
  std::uint32_t distinct_keys = 0;  // from stat; 0 on create
  friend bool operator==(const KeySegment&, const KeySegment&) = default;
};

struct CollatingSequence {
  std::array<std::uint8_t, 8> name{};
  std::array<std::uint8_t, 256> table{};
  friend bool operator==(const CollatingSequence&, const CollatingSequence&) = default;
};

struct FileSpecification {
  static constexpr std::size_t kBufferSize = 665;  // header, 24 segments, collating sequence
  static constexpr std::size_t kHeaderSize = 16;
  static constexpr std::size_t kSegmentSize = 16;
  static constexpr std::size_t kMaxSegments = 24;
  static constexpr std::size_t kCollatingSize = 265;  // marker, name, table
  static constexpr std::uint8_t kCollatingMarker = 0xAC;
  static constexpr std::uint16_t kVariableLength = 0x0001;  // file flags
  static constexpr std::uint16_t kSegmentContinues = 0x0010;  // another segment of the key follows
  static constexpr std::uint16_t kAlternateCollating = 0x0020;  // compared through the sequence

  std::uint16_t record_length = 0;
  std::uint16_t page_size = 512;
  std::uint32_t records = 0;  // from stat; 0 on create
  std::uint16_t file_flags = 0;
  std::uint16_t preallocate = 0;
  std::vector<KeySegment> segments;  // keys in order, the segments of a key together
  std::optional<CollatingSequence> collating;  // follows the segments when present

  // Keys: the segments that are not followed by another of the same key.
  std::uint16_t key_count() const;
  // Whether a segment is compared through the collating sequence.
  bool wants_collating() const;
  // The wire form, exactly as long as its parts.
  std::vector<std::uint8_t> wire() const;
  // The create buffer, zero-filled to 665 bytes; none with more than 24 segments.
  std::optional<std::array<std::uint8_t, kBufferSize>> encode() const;
};

// What reading a wire form found.
enum class SpecDecode {
  ok,
  short_header,       // fewer than 16 bytes
  too_many_segments,  // more than 24 keys or segments
  short_segments,     // the bytes end before the last key's last segment
};

// Reads `bytes` into *spec.  The header is filled in whenever it is there
// (so that a caller can judge it before the segments); the collating sequence
// is read when a segment asks for it and the bytes hold it after its marker.
// Nothing is checked beyond what the form itself needs.
SpecDecode decode_file_specification(std::span<const std::uint8_t> bytes, FileSpecification* spec);

// The "UPPER" collating sequence: byte i is i - 32 when the low seven bits of
// i are a lower-case letter, i otherwise.
const std::array<std::uint8_t, 256>& upper_collating_table();
CollatingSequence upper_collating_sequence();

}  // namespace lorvik::recman
