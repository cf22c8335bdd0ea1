// The help record: one keyed record per help message, and the specification
// of the keyed file that holds them.
//
//   offset 0, 4 bytes   message number, 32-bit, least significant byte first
//                       (the file's only key)
//   offset 4, the rest  the message's lines in order, each ended by a zero byte
//
// Lines hold attribute codes ("$e" and one or two more characters) that Lorvik
// interprets when it shows a message; they do not count towards a line's
// visible length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lorvik::msgbank {

// The largest record: the number and at most kMaxLineBytes of lines with their
// terminators.  Every read passes a buffer of this size.
inline constexpr std::size_t kMaxRecordLength = 3723;
inline constexpr std::size_t kNumberLength = 4;
inline constexpr std::size_t kMaxLineBytes = kMaxRecordLength - kNumberLength;
inline constexpr int kMaxLines = 51;
inline constexpr std::size_t kMaxVisible = 72;

// The create specification of a help record file: variable-length records
// with a fixed part of 4 bytes, pages of 512 bytes, one binary key of 4 bytes
// at position 1 without duplicates and not modifiable.
inline constexpr std::size_t kSpecificationLength = 297;
std::array<std::uint8_t, kSpecificationLength> help_file_specification();

// The number in the first four bytes (missing bytes read as zero).
std::int32_t read_number(std::span<const std::uint8_t> bytes);
void write_number(std::span<std::uint8_t> bytes, std::int32_t number);

// Characters of `text` that show on the screen.
std::size_t visible_length(std::string_view text);

// The length of the longest prefix of `text` with at most `limit` visible
// characters: what is left when characters are taken off the end until no
// more than `limit` show.
std::size_t visible_prefix_length(std::string_view text, std::size_t limit);

}  // namespace lorvik::msgbank
