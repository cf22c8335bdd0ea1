/*
 * Converts between the wire form of a file specification and the key-by-key FileSpec, refusing on
 * the way in whatever the engine could not store or encode. Parsing decodes the bytes, checks page
 * size and key count, groups the flat segment list into keys, then checks lengths and types
 * against the record. Encoding flattens the keys again and adds the counts.
 */
#include "mervane/file_spec.h"

#include <algorithm>

#include "recman/status.h"
#include "platform/bytes.h"
#include "recman/file_specification.h"

namespace lorvik::mervane {

namespace status = recman::status;

std::size_t KeySpec::length() const {
  std::size_t n = 0;
  for (const Segment& s : segments) n += s.length;
  return n;
}

namespace {

// Whether a segment of this extended type may have this length.
bool length_fits_type(std::uint8_t type, std::uint16_t length) {
  // The key encoders read fixed offsets without checking: a date reads raw[3], a bfloat raw[n -
  // 2]. A length let through here must therefore cover them.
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

// Checks run in a fixed order, so a specification with several errors answers the first one met.
// *spec is written only on success.
recman::Status parse_file_spec(std::span<const std::uint8_t> bytes, FileSpec* spec) {
  recman::FileSpecification wire;
  const recman::SpecDecode decoded = recman::decode_file_specification(bytes, &wire);
  if (decoded == recman::SpecDecode::short_header) return status::bad_specification;
  FileSpec out;
  out.record_length = wire.record_length;
  out.page_size = wire.page_size;
  out.file_flags = wire.file_flags;
  out.preallocation = wire.preallocate;
  if (out.page_size < 512 || out.page_size > 4096 || out.page_size % 512 != 0) {
    return status::bad_page_size;
  }
  if (platform::get_u16(bytes, 4) == 0 || decoded == recman::SpecDecode::too_many_segments) {
    return status::bad_key_count;
  }
  if (decoded != recman::SpecDecode::ok) return status::bad_specification;

  // The segments, key by key: a segment with flag 0x10 continues its key.
  KeySpec key;
  for (const recman::KeySegment& w : wire.segments) {
    key.segments.push_back(Segment{w.position, w.length, w.flags, w.extended_type, w.null_value});
    if ((w.flags & key_flag::segmented) == 0) {
      out.keys.push_back(std::move(key));
      key = KeySpec{};
    }
  }

  // With two duplicate keys the overhead is 8 + 2 * 8 = 24, so a 512-byte page takes a record
  // length of at most 488.
  std::size_t overhead = kRecordOverhead;
  for (const KeySpec& k : out.keys) {
    if (k.duplicates()) overhead += kDuplicateKeyOverhead;
  }
  if (out.record_length == 0 || out.record_length + overhead > out.page_size) {
    return status::bad_record_length;
  }

  for (const KeySpec& k : out.keys) {
    if (k.length() > kMaxKeyLength) return status::bad_key_length;
    for (const Segment& s : k.segments) {
      // Positions count from 1, and zero is tested first because the subtraction would wrap. With
      // record length 100, a 4-byte segment may start at 97 (96 + 4 = 100) but not at 98. KeyCodec
      // copies segments out of the record relying on this bound.
      if (s.position == 0 || s.length == 0 ||
          static_cast<std::size_t>(s.position) - 1 + s.length > out.record_length) {
        return status::bad_key_length;
      }
      if (s.flags & key_flag::extended) {
        if (s.type > key_type::lvar) return status::bad_key_type;
        if (!length_fits_type(s.type, s.length)) return status::bad_key_length;
      }
    }
  }

  if (wire.wants_collating()) {
    if (!wire.collating) return status::bad_collating_sequence;
    out.collating = wire.collating;
  }
  *spec = std::move(out);
  return status::ok;
}

std::vector<std::uint8_t> encode_file_spec(const FileSpec& spec, std::uint32_t records,
                                           std::span<const std::uint32_t> distinct_per_key) {
  recman::FileSpecification wire;
  wire.record_length = spec.record_length;
  wire.page_size = spec.page_size;
  wire.records = records;
  wire.file_flags = spec.file_flags;
  wire.preallocate = spec.preallocation;
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    for (const Segment& s : spec.keys[k].segments) {
      // Each segment of a key repeats that key's distinct count; a key beyond the end of the span
      // gets 0.
      wire.segments.push_back(recman::KeySegment{
          s.position, s.length, s.flags, s.type, s.null_value,
          k < distinct_per_key.size() ? distinct_per_key[k] : 0});
    }
  }
  wire.collating = spec.collating;
  return wire.wire();
}

}  // namespace lorvik::mervane
