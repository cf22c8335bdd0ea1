// The file specification a caller hands to create (and stat hands back):
// record length, page size, file flags, the key segments and, where a key
// asks for it, the "UPPER" collating sequence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lorvik::recman {

struct KeySegment {
  std::uint16_t position = 0;  // of the key bytes in the record, from 1
  std::uint16_t length = 0;
  std::uint16_t flags = 0;          // kSegmentContinues and the key's flags
  std::uint8_t extended_type = 0;   // with the extended-type flag
  std::uint8_t null_value = 0;
  std::uint32_t distinct_keys = 0;  // from stat; 0 on create
};

struct FileSpecification {
  static constexpr std::size_t kBufferSize = 665;  // header, 24 segments, collating sequence
  static constexpr std::size_t kHeaderSize = 16;
  static constexpr std::size_t kSegmentSize = 16;
  static constexpr std::size_t kMaxSegments = 24;
  static constexpr std::uint16_t kVariableLength = 0x0001;  // file flags
  static constexpr std::uint16_t kSegmentContinues = 0x0010;  // another segment of the key follows

  std::uint16_t record_length = 0;
  std::uint16_t page_size = 512;
  std::uint32_t records = 0;  // from stat; 0 on create
  std::uint16_t file_flags = 0;
  std::uint16_t preallocate = 0;
  std::vector<KeySegment> segments;  // keys in order, the segments of a key together
  bool upper_collation = false;      // the "UPPER" sequence follows the segments

  // Keys: the segments that are not followed by another of the same key.
  std::uint16_t key_count() const;
  // The create buffer, zero-filled to 665 bytes; none with more than 24 segments.
  std::optional<std::array<std::uint8_t, kBufferSize>> encode() const;
};

// The 256-byte table of the "UPPER" collating sequence: byte i is i - 32 when
// the low seven bits of i are a lower-case letter, i otherwise.
const std::array<std::uint8_t, 256>& upper_collating_table();

}  // namespace lorvik::recman
