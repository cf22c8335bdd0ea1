#include "msgbank/help_record.h"

#include <algorithm>

#include "recman/file_specification.h"

namespace lorvik::msgbank {

namespace {

constexpr std::uint16_t kBinaryKey = 0x04;

// One piece of a line: a character that shows, or an attribute code.
struct Piece {
  std::size_t length;
  std::size_t visible;
};

// The piece that begins at `at` (which must be inside the text).
//   "$e0" "$e1" "$e5" "$e7"   a three-character code
//   "$eB?" "$eF?"             a four-character code
//   "$e" and anything else    a two-character code, then that character shows
//   "$e" at the end           a two-character code
Piece piece_at(std::string_view text, std::size_t at) {
  if (text[at] != '$' || at + 1 >= text.size() || text[at + 1] != 'e') return {1, 1};
  if (at + 2 >= text.size()) return {2, 0};
  const char kind = text[at + 2];
  if (kind == '0' || kind == '1' || kind == '5' || kind == '7') return {3, 0};
  if ((kind == 'B' || kind == 'F') && at + 3 < text.size()) return {4, 0};
  return {3, 1};
}

}  // namespace

std::array<std::uint8_t, kSpecificationLength> help_file_specification() {
  recman::FileSpecification file;
  file.record_length = static_cast<std::uint16_t>(kNumberLength);  // the fixed part of a record
  file.page_size = 512;
  file.file_flags = recman::FileSpecification::kVariableLength;
  // The message number: at the first byte, four bytes long, binary, unique,
  // not modifiable.
  file.segments.push_back({1, static_cast<std::uint16_t>(kNumberLength), kBinaryKey});
  const auto whole = file.encode();
  std::array<std::uint8_t, kSpecificationLength> spec{};
  std::copy_n(whole->begin(), spec.size(), spec.begin());
  return spec;
}

std::int32_t read_number(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < kNumberLength && i < bytes.size(); ++i) {
    value |= std::uint32_t{bytes[i]} << (8 * i);
  }
  return static_cast<std::int32_t>(value);
}

void write_number(std::span<std::uint8_t> bytes, std::int32_t number) {
  const auto value = static_cast<std::uint32_t>(number);
  for (std::size_t i = 0; i < kNumberLength; ++i) {
    bytes[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  }
}

std::size_t visible_length(std::string_view text) {
  // Everything shows but the codes, and every code begins with '$'.
  std::size_t hidden = 0;
  for (std::size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at)) {
    const Piece piece = piece_at(text, at);
    hidden += piece.length - piece.visible;
    at += piece.length;
  }
  return text.size() - hidden;
}

std::size_t visible_prefix_length(std::string_view text, std::size_t limit) {
  // Taking a character off the end can make a code fall apart and show more,
  // so every prefix is weighed, not just those that end between pieces.  Once
  // the whole pieces alone show more than the limit, no longer prefix can fit.
  std::size_t best = 0;
  std::size_t visible = 0;  // of the whole pieces before `at`
  for (std::size_t at = 0; at < text.size() && visible <= limit;) {
    const Piece piece = piece_at(text, at);
    for (std::size_t part = 1; part <= piece.length; ++part) {
      const std::size_t shown =
          part == piece.length ? piece.visible : visible_length(text.substr(at, part));
      if (visible + shown <= limit) best = at + part;
    }
    visible += piece.visible;
    at += piece.length;
  }
  return best;
}

}  // namespace lorvik::msgbank
