// The file specification of create and stat: record length, page size, keys
// and their segments, the alternate collating sequence.
//
// The wire form is read and written by recman/file_specification.h; here
// it is checked and held as the engine needs it, key by key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "recman/file_specification.h"
#include "recman/status.h"

namespace lorvik::mervane {

namespace key_flag {
inline constexpr std::uint16_t duplicates = 0x01;
inline constexpr std::uint16_t modifiable = 0x02;
inline constexpr std::uint16_t binary = 0x04;
// another segment of the key follows
inline constexpr std::uint16_t segmented = recman::FileSpecification::kSegmentContinues;
// through the collating sequence
inline constexpr std::uint16_t alternate = recman::FileSpecification::kAlternateCollating;
inline constexpr std::uint16_t descending = 0x40;
inline constexpr std::uint16_t extended = 0x100;  // the extended type byte holds the type
}  // namespace key_flag

namespace key_type {
inline constexpr std::uint8_t string = 0;
inline constexpr std::uint8_t integer = 1;
inline constexpr std::uint8_t ieee_float = 2;
inline constexpr std::uint8_t date = 3;
inline constexpr std::uint8_t time = 4;
inline constexpr std::uint8_t decimal = 5;
inline constexpr std::uint8_t money = 6;
inline constexpr std::uint8_t logical = 7;
inline constexpr std::uint8_t numeric = 8;
inline constexpr std::uint8_t bfloat = 9;
inline constexpr std::uint8_t lstring = 10;
inline constexpr std::uint8_t zstring = 11;
inline constexpr std::uint8_t note = 12;
inline constexpr std::uint8_t lvar = 13;
}  // namespace key_type

inline constexpr std::uint16_t kVariableLengthFlag = recman::FileSpecification::kVariableLength;
inline constexpr std::size_t kSpecHeaderSize = recman::FileSpecification::kHeaderSize;
inline constexpr std::size_t kSegmentSpecSize = recman::FileSpecification::kSegmentSize;
inline constexpr std::size_t kCollatingSize = recman::FileSpecification::kCollatingSize;
inline constexpr std::uint8_t kCollatingMarker = recman::FileSpecification::kCollatingMarker;
inline constexpr std::size_t kMaxSegments = recman::FileSpecification::kMaxSegments;
inline constexpr std::size_t kMaxKeyLength = 255;
// Bytes of bookkeeping a fixed record needs in a page, and more for each key
// that allows duplicates; the fixed length plus these must fit the page size.
inline constexpr std::size_t kRecordOverhead = 8;
inline constexpr std::size_t kDuplicateKeyOverhead = 8;
// The longest record of a variable-length file (the most a data length says).
inline constexpr std::size_t kMaxVariableRecord = 65535;

struct Segment {
  std::uint16_t position = 0;  // from 1
  std::uint16_t length = 0;
  std::uint16_t flags = 0;
  std::uint8_t type = 0;  // extended type, meaningful with key_flag::extended
  std::uint8_t null_value = 0;
};

struct KeySpec {
  std::vector<Segment> segments;
  bool duplicates() const { return (segments.front().flags & key_flag::duplicates) != 0; }
  bool modifiable() const { return (segments.front().flags & key_flag::modifiable) != 0; }
  std::size_t length() const;  // sum of the segment lengths
};

using CollatingSequence = recman::CollatingSequence;

struct FileSpec {
  std::uint16_t record_length = 0;
  std::uint16_t page_size = 0;
  std::uint16_t file_flags = 0;
  std::uint16_t preallocation = 0;
  std::vector<KeySpec> keys;
  std::optional<CollatingSequence> collating;

  bool variable_length() const { return (file_flags & kVariableLengthFlag) != 0; }
};

// Reads and checks a specification from `bytes` (what the caller passed).
// Answers ok and fills *spec, or the status that refuses it.
recman::Status parse_file_spec(std::span<const std::uint8_t> bytes, FileSpec* spec);

// The wire form for stat, with the record count and each key's count of
// distinct values filled in.
std::vector<std::uint8_t> encode_file_spec(const FileSpec& spec, std::uint32_t records,
                                           std::span<const std::uint32_t> distinct_per_key);

}  // namespace lorvik::mervane
