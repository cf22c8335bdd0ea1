#include "mvutil/file_spec.h"

#include <algorithm>
#include <charconv>

#include "platform/bytes.h"
#include "recman/file_specification.h"

namespace lorvik::mvutil {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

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

std::size_t FileSpec::key_count() const {
  std::size_t keys = 0;
  for (const KeySegment& s : segments) {
    if ((s.flags & key_flag::segmented) == 0) ++keys;
  }
  return keys;
}

CollatingSequence upper_collating_sequence() {
  CollatingSequence c;
  const std::string_view name = "UPPER   ";
  for (std::size_t i = 0; i < c.name.size(); ++i) c.name[i] = static_cast<std::uint8_t>(name[i]);
  c.table = recman::upper_collating_table();
  return c;
}

std::vector<std::uint8_t> encode_file_spec(const FileSpec& spec) {
  std::vector<std::uint8_t> out;
  put16(out, spec.record_length);
  put16(out, spec.page_size);
  put16(out, static_cast<std::uint16_t>(spec.key_count()));
  put32(out, 0);
  put16(out, spec.file_flags);
  put16(out, 0);
  put16(out, spec.preallocate);
  for (const KeySegment& s : spec.segments) {
    put16(out, s.position);
    put16(out, s.length);
    put16(out, s.flags);
    put32(out, 0);
    out.push_back(s.type);
    out.push_back(s.null_value);
    put32(out, 0);
  }
  if (spec.collating) {
    out.push_back(mervane::kCollatingMarker);
    out.insert(out.end(), spec.collating->name.begin(), spec.collating->name.end());
    out.insert(out.end(), spec.collating->table.begin(), spec.collating->table.end());
  }
  return out;
}

std::optional<FileSpec> decode_file_spec(std::span<const std::uint8_t> bytes, std::string* error) {
  if (bytes.size() < kSpecHeaderSize) {
    *error = "the specification is shorter than its header";
    return std::nullopt;
  }
  FileSpec spec;
  spec.record_length = platform::get_u16(bytes, 0);
  spec.page_size = platform::get_u16(bytes, 2);
  const std::size_t keys = platform::get_u16(bytes, 4);
  spec.records = platform::get_u32(bytes, 6);
  spec.file_flags = platform::get_u16(bytes, 10);
  spec.preallocate = platform::get_u16(bytes, 14);
  std::size_t at = kSpecHeaderSize;
  bool collated = false;
  for (std::size_t done = 0; done < keys;) {
    if (spec.segments.size() == kMaxSegments || at + kSegmentSpecSize > bytes.size()) {
      *error = "the specification does not hold its " + std::to_string(keys) + " keys";
      return std::nullopt;
    }
    KeySegment s;
    s.position = platform::get_u16(bytes, at);
    s.length = platform::get_u16(bytes, at + 2);
    s.flags = platform::get_u16(bytes, at + 4);
    s.distinct_values = platform::get_u32(bytes, at + 6);
    s.type = bytes[at + 10];
    s.null_value = bytes[at + 11];
    spec.segments.push_back(s);
    if ((s.flags & key_flag::segmented) == 0) ++done;
    if (s.flags & key_flag::alternate) collated = true;
    at += kSegmentSpecSize;
  }
  if (collated && at + kCollatingSize <= bytes.size() && bytes[at] == mervane::kCollatingMarker) {
    CollatingSequence c;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), c.name.size(), c.name.begin());
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 9), c.table.size(),
                c.table.begin());
    spec.collating = c;
  }
  return spec;
}

std::string format_file_spec(const FileSpec& spec) {
  std::string out;
  out += "--record-length " + std::to_string(spec.record_length) + "\n";
  out += "--page-size " + std::to_string(spec.page_size) + "\n";
  if (spec.file_flags & kVariableLengthFlag) out += "--variable\n";
  if (const std::uint16_t other = spec.file_flags & ~kVariableLengthFlag; other != 0) {
    out += "--file-flags " + hex(other) + "\n";
  }
  if (spec.preallocate != 0) out += "--preallocate " + std::to_string(spec.preallocate) + "\n";
  for (const KeySegment& s : spec.segments) {
    out += "--segment " + std::to_string(s.position) + ":" + std::to_string(s.length) + ":" +
           hex(s.flags);
    if (s.type != 0 || s.null_value != 0 || (s.flags & key_flag::extended)) {
      out += ":" + std::to_string(s.type);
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
      for (std::uint8_t b : spec.collating->name) add(b);
      for (std::uint8_t b : spec.collating->table) add(b);
      out += "\n";
    }
  }
  return out;
}

std::optional<std::uint32_t> parse_number(std::string_view text, std::uint32_t max) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<KeySegment> parse_segment(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t colon = text.find(':');
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  if (parts.size() < 3 || parts.size() > 5) return std::nullopt;
  const auto position = parse_number(parts[0], 0xFFFF);
  const auto length = parse_number(parts[1], 0xFFFF);
  const auto flags = parse_number(parts[2], 0xFFFF);
  const auto type = parts.size() > 3 ? parse_number(parts[3], 0xFF) : std::optional<std::uint32_t>{0};
  const auto null_value =
      parts.size() > 4 ? parse_number(parts[4], 0xFF) : std::optional<std::uint32_t>{0};
  if (!position || !length || !flags || !type || !null_value) return std::nullopt;
  KeySegment s;
  s.position = static_cast<std::uint16_t>(*position);
  s.length = static_cast<std::uint16_t>(*length);
  s.flags = static_cast<std::uint16_t>(*flags);
  s.type = static_cast<std::uint8_t>(*type);
  s.null_value = static_cast<std::uint8_t>(*null_value);
  return s;
}

std::optional<CollatingSequence> parse_collating(std::string_view text) {
  if (text == "upper") return upper_collating_sequence();
  constexpr std::string_view prefix = "hex:";
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  CollatingSequence c;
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
