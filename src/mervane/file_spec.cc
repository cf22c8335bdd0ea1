#include "mervane/file_spec.h"

#include <algorithm>

#include "mervane/status_codes.h"
#include "platform/bytes.h"

namespace lorvik::mervane {

std::size_t KeySpec::length() const {
  std::size_t n = 0;
  for (const Segment& s : segments) n += s.length;
  return n;
}

namespace {

// Whether a segment of this extended type may have this length.
bool length_fits_type(std::uint8_t type, std::uint16_t length) {
  switch (type) {
    case key_type::integer:
      return length == 1 || length == 2 || length == 4 || length == 8;
    case key_type::ieee_float:
    case key_type::bfloat:
      return length == 4 || length == 8;
    case key_type::date:
    case key_type::time:
      return length == 4;
    case key_type::logical:
      return length == 1 || length == 2;
    default:
      return true;
  }
}

}  // namespace

std::int16_t parse_file_spec(std::span<const std::uint8_t> bytes, FileSpec* spec) {
  if (bytes.size() < kSpecHeaderSize) return st::bad_specification;
  FileSpec out;
  out.record_length = platform::get_u16(bytes, 0);
  out.page_size = platform::get_u16(bytes, 2);
  const std::uint16_t key_count = platform::get_u16(bytes, 4);
  out.file_flags = platform::get_u16(bytes, 10);
  out.preallocation = platform::get_u16(bytes, 14);

  if (out.page_size < 512 || out.page_size > 4096 || out.page_size % 512 != 0) {
    return st::bad_page_size;
  }
  if (key_count == 0 || key_count > kMaxSegments) return st::bad_key_count;

  // The segments, key by key: a segment with flag 0x10 continues its key.
  std::size_t at = kSpecHeaderSize;
  std::size_t segment_count = 0;
  bool wants_collating = false;
  for (std::uint16_t k = 0; k < key_count; ++k) {
    KeySpec key;
    for (;;) {
      if (segment_count == kMaxSegments) return st::bad_key_count;
      if (at + kSegmentSpecSize > bytes.size()) return st::bad_specification;
      Segment s;
      s.position = platform::get_u16(bytes, at);
      s.length = platform::get_u16(bytes, at + 2);
      s.flags = platform::get_u16(bytes, at + 4);
      s.type = bytes[at + 10];
      s.null_value = bytes[at + 11];
      at += kSegmentSpecSize;
      ++segment_count;
      key.segments.push_back(s);
      if ((s.flags & key_flag::segmented) == 0) break;
    }
    out.keys.push_back(std::move(key));
  }

  std::size_t overhead = kRecordOverhead;
  for (const KeySpec& key : out.keys) {
    if (key.duplicates()) overhead += kDuplicateKeyOverhead;
  }
  if (out.record_length == 0 || out.record_length + overhead > out.page_size) {
    return st::bad_record_length;
  }

  for (const KeySpec& key : out.keys) {
    if (key.length() > kMaxKeyLength) return st::bad_key_length;
    for (const Segment& s : key.segments) {
      if (s.position == 0 || s.length == 0 ||
          static_cast<std::size_t>(s.position) - 1 + s.length > out.record_length) {
        return st::bad_key_length;
      }
      if (s.flags & key_flag::extended) {
        if (s.type > key_type::lvar) return st::bad_key_type;
        if (!length_fits_type(s.type, s.length)) return st::bad_key_length;
      }
      if (s.flags & key_flag::alternate) wants_collating = true;
    }
  }

  if (wants_collating) {
    if (at + kCollatingSize > bytes.size() || bytes[at] != kCollatingMarker) {
      return st::bad_collating_sequence;
    }
    CollatingSequence c;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), c.name.size(), c.name.begin());
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 9), c.table.size(),
                c.table.begin());
    out.collating = c;
  }
  *spec = std::move(out);
  return st::ok;
}

std::vector<std::uint8_t> encode_file_spec(const FileSpec& spec, std::uint32_t records,
                                           std::span<const std::uint32_t> distinct_per_key) {
  std::size_t segments = 0;
  for (const KeySpec& key : spec.keys) segments += key.segments.size();
  std::vector<std::uint8_t> out(kSpecHeaderSize + segments * kSegmentSpecSize +
                                (spec.collating ? kCollatingSize : 0));
  std::span<std::uint8_t> b(out);
  platform::put_u16(b, 0, spec.record_length);
  platform::put_u16(b, 2, spec.page_size);
  platform::put_u16(b, 4, static_cast<std::uint16_t>(spec.keys.size()));
  platform::put_u32(b, 6, records);
  platform::put_u16(b, 10, spec.file_flags);
  platform::put_u16(b, 14, spec.preallocation);
  std::size_t at = kSpecHeaderSize;
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    for (const Segment& s : spec.keys[k].segments) {
      platform::put_u16(b, at, s.position);
      platform::put_u16(b, at + 2, s.length);
      platform::put_u16(b, at + 4, s.flags);
      platform::put_u32(b, at + 6, k < distinct_per_key.size() ? distinct_per_key[k] : 0);
      b[at + 10] = s.type;
      b[at + 11] = s.null_value;
      at += kSegmentSpecSize;
    }
  }
  if (spec.collating) {
    b[at] = kCollatingMarker;
    std::copy(spec.collating->name.begin(), spec.collating->name.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 1));
    std::copy(spec.collating->table.begin(), spec.collating->table.end(),
              out.begin() + static_cast<std::ptrdiff_t>(at + 9));
  }
  return out;
}

}  // namespace lorvik::mervane
