/*
 * Turns a keyed file's specification into bytes, into command-line options and back again. The
 * byte direction goes through recman's codec, while the text direction is written here:
 * format_file_spec prints options in the spelling that parse_number, parse_segment and
 * parse_collating accept, so a change on one side needs the same change on the other. Nothing is
 * shared between calls, and input that does not parse comes back as nullopt.
 */
#include "mvutil/file_spec.h"

#include <algorithm>
#include <charconv>

#include "platform/bytes.h"
#include "recman/file_specification.h"

namespace lorvik::mvutil {

namespace {

// Digits are taken from the low end and put in front, and the loop runs once even for 0: 0 gives
// "0x0", and 0x110 gives 0, 1, 1 and so "0x110".
std::string hex(std::uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), digits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return "0x" + out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::uint8_t> encode_file_spec(const FileSpec& spec) {
  // What create is given carries no counts.
  FileSpec bare = spec;
  // The counts are cleared in the copy, so the caller's specification keeps its own.
  bare.records = 0;
  for (KeySegment& s : bare.segments) s.distinct_keys = 0;
  return bare.wire();
}

std::optional<FileSpec> decode_file_spec(std::span<const std::uint8_t> bytes, std::string* error) {
  FileSpec spec;
  switch (recman::decode_file_specification(bytes, &spec)) {
    case recman::SpecDecode::ok:
      return spec;
    case recman::SpecDecode::short_header:
      *error = "the specification is shorter than its header";
      return std::nullopt;
    // Both segment failures leave the switch for the shared message below. That message reads the
    // key count out of the bytes, which is why short_header has to return first.
    case recman::SpecDecode::too_many_segments:
    case recman::SpecDecode::short_segments:
      break;
  }
  *error = "the specification does not hold its " +
           std::to_string(platform::get_u16(bytes, 4)) + " keys";
  return std::nullopt;
}

std::string format_file_spec(const FileSpec& spec) {
  std::string out;
  out += "--record-length " + std::to_string(spec.record_length) + "\n";
  out += "--page-size " + std::to_string(spec.page_size) + "\n";
  if (spec.file_flags & kVariableLengthFlag) out += "--variable\n";
  // The variable-length bit is masked out because --variable already stands for it; do_create ORs
  // it back in, so the two options together restore the same flags.
  if (const std::uint16_t other = spec.file_flags & ~kVariableLengthFlag; other != 0) {
    out += "--file-flags " + hex(other) + "\n";
  }
  if (spec.preallocate != 0) out += "--preallocate " + std::to_string(spec.preallocate) + "\n";
  for (const KeySegment& s : spec.segments) {
    out += "--segment " + std::to_string(s.position) + ":" + std::to_string(s.length) + ":" +
           hex(s.flags);
    // The fields are positional, so a null value forces the type out even when that is 0: type 0
    // with null value 0x20 ends in ":0:0x20".
    if (s.extended_type != 0 || s.null_value != 0 || (s.flags & key_flag::extended)) {
      out += ":" + std::to_string(s.extended_type);
    }
    if (s.null_value != 0) out += ":" + hex(s.null_value);
    out += "\n";
  }
  if (spec.collating) {
    if (*spec.collating == upper_collating_sequence()) {
      out += "--collate upper\n";
    } else {
      static const char digits[] = "0123456789ABCDEF";
      out += "--collate hex:";
      auto add = [&](std::uint8_t b) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
      };
      // Name first, then table: parse_collating cuts the digits in the same order.
      for (std::uint8_t b : spec.collating->name) add(b);
      for (std::uint8_t b : spec.collating->table) add(b);
      out += "\n";
    }
  }
  return out;
}

std::optional<std::uint32_t> parse_number(std::string_view text, std::uint32_t max) {
  int base = 10;
  // A bare "0x" is too short to count as a prefix; it is read as decimal, stops at the x and is
  // refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up, so "12a" fails. The 64-bit value lets 4294967296 be compared
  // with the limit instead of wrapping to 0.
  if (ec != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<KeySegment> parse_segment(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t colon = text.find(':');
    // Empty parts are kept, so "1:10:" has three parts and fails later, when parse_number refuses
    // the empty flags.
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  if (parts.size() < 3 || parts.size() > 5) return std::nullopt;
  const auto position = parse_number(parts[0], 0xFFFF);
  const auto length = parse_number(parts[1], 0xFFFF);
  const auto flags = parse_number(parts[2], 0xFFFF);
  // An omitted part becomes a present 0, which keeps it apart from a part that is there but does
  // not parse.
  const auto type = parts.size() > 3 ? parse_number(parts[3], 0xFF) : std::optional<std::uint32_t>{0};
  const auto null_value =
      parts.size() > 4 ? parse_number(parts[4], 0xFF) : std::optional<std::uint32_t>{0};
  if (!position || !length || !flags || !type || !null_value) return std::nullopt;
  KeySegment s;
  s.position = static_cast<std::uint16_t>(*position);
  s.length = static_cast<std::uint16_t>(*length);
  s.flags = static_cast<std::uint16_t>(*flags);
  s.extended_type = static_cast<std::uint8_t>(*type);
  s.null_value = static_cast<std::uint8_t>(*null_value);
  return s;
}

std::optional<CollatingSequence> parse_collating(std::string_view text) {
  if (text == "upper") return upper_collating_sequence();
  constexpr std::string_view prefix = "hex:";
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  CollatingSequence c;
  // Checking the exact length first makes the digit count even, so text[i + 1] below stays in
  // range and the copies find all their bytes.
  if (text.size() != 2 * (c.name.size() + c.table.size())) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  std::copy_n(bytes.begin(), c.name.size(), c.name.begin());
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(c.name.size()), c.table.size(),
              c.table.begin());
  return c;
}

}  // namespace lorvik::mvutil
