/*
 * Converts a file specification to and from its wire form: a header, one fixed-size entry per key
 * segment, then an optional collating block. wire and encode share write_wire, so their layouts
 * agree; the first sizes its buffer to the content, the second fills a fixed one.
 * decode_file_specification walks the same offsets back. The last two functions supply a
 * ready-made sequence that folds letter case.
 */
#include "recman/file_specification.h"

#include <algorithm>
#include <string_view>

#include "platform/bytes.h"

namespace lorvik::recman {

namespace {

using Spec = FileSpecification;

// Writes the wire form into `out`, which holds at least its size.
void write_wire(const Spec& spec, std::span<std::uint8_t> out) {
  platform::put_u16(out, 0, spec.record_length);
  platform::put_u16(out, 2, spec.page_size);
  // The header holds the number of keys, not of segments; the decoder finds where each key ends
  // from the continuation flag.
  platform::put_u16(out, 4, spec.key_count());
  platform::put_u32(out, 6, spec.records);
  platform::put_u16(out, 10, spec.file_flags);
  // Bytes 12 and 13 are passed over here and in the decoder. Both callers hand in zero-filled
  // buffers, so they go out as zero.
  platform::put_u16(out, 14, spec.preallocate);
  std::size_t at = Spec::kHeaderSize;
  for (const KeySegment& s : spec.segments) {
    platform::put_u16(out, at, s.position);
    platform::put_u16(out, at + 2, s.length);
    platform::put_u16(out, at + 4, s.flags);
    platform::put_u32(out, at + 6, s.distinct_keys);
    out[at + 10] = s.extended_type;
    out[at + 11] = s.null_value;
    at += Spec::kSegmentSize;
  }
  if (spec.collating) {
    out[at] = Spec::kCollatingMarker;
    std::copy(spec.collating->name.begin(), spec.collating->name.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 1));
    std::copy(spec.collating->table.begin(), spec.collating->table.end(),
              out.begin() + static_cast<std::ptrdiff_t>(at + 9));
  }
}

std::size_t wire_size(const Spec& spec) {
  return Spec::kHeaderSize + spec.segments.size() * Spec::kSegmentSize +
         (spec.collating ? Spec::kCollatingSize : 0);
}

}  // namespace

// A key ends at the segment whose continuation flag is clear, so those are counted: continued,
// clear, clear makes two keys.
std::uint16_t FileSpecification::key_count() const {
  return static_cast<std::uint16_t>(
      std::count_if(segments.begin(), segments.end(),
                    [](const KeySegment& s) { return (s.flags & kSegmentContinues) == 0; }));
}

bool FileSpecification::wants_collating() const {
  return std::any_of(segments.begin(), segments.end(),
                     [](const KeySegment& s) { return (s.flags & kAlternateCollating) != 0; });
}

std::vector<std::uint8_t> FileSpecification::wire() const {
  std::vector<std::uint8_t> out(wire_size(*this));
  write_wire(*this, out);
  return out;
}

std::optional<std::array<std::uint8_t, FileSpecification::kBufferSize>>
FileSpecification::encode() const {
  // Checked before writing, because write_wire relies on its caller for enough room.
  if (segments.size() > kMaxSegments) return std::nullopt;
  std::array<std::uint8_t, kBufferSize> out{};
  write_wire(*this, out);
  return out;
}

// On any result but ok, the specification keeps whatever was read up to that point.
SpecDecode decode_file_specification(std::span<const std::uint8_t> bytes, FileSpecification* spec) {
  *spec = FileSpecification{};
  if (bytes.size() < Spec::kHeaderSize) return SpecDecode::short_header;
  spec->record_length = platform::get_u16(bytes, 0);
  spec->page_size = platform::get_u16(bytes, 2);
  const std::size_t keys = platform::get_u16(bytes, 4);
  spec->records = platform::get_u32(bytes, 6);
  spec->file_flags = platform::get_u16(bytes, 10);
  spec->preallocate = platform::get_u16(bytes, 14);
  if (keys > Spec::kMaxSegments) return SpecDecode::too_many_segments;
  std::size_t at = Spec::kHeaderSize;
  // Counts finished keys, so two keys whose first has two segments take three passes. The segment
  // limit is tested again inside because continued segments do not advance the count.
  for (std::size_t done = 0; done < keys;) {
    if (spec->segments.size() == Spec::kMaxSegments) return SpecDecode::too_many_segments;
    if (at + Spec::kSegmentSize > bytes.size()) return SpecDecode::short_segments;
    KeySegment s;
    s.position = platform::get_u16(bytes, at);
    s.length = platform::get_u16(bytes, at + 2);
    s.flags = platform::get_u16(bytes, at + 4);
    s.distinct_keys = platform::get_u32(bytes, at + 6);
    s.extended_type = bytes[at + 10];
    s.null_value = bytes[at + 11];
    spec->segments.push_back(s);
    if ((s.flags & Spec::kSegmentContinues) == 0) ++done;
    at += Spec::kSegmentSize;
  }
  // The block is optional: if it is cut short or lacks its marker, the result is still ok and
  // collating stays empty.
  if (spec->wants_collating() && at + Spec::kCollatingSize <= bytes.size() &&
      bytes[at] == Spec::kCollatingMarker) {
    CollatingSequence c;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), c.name.size(), c.name.begin());
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 9), c.table.size(),
                c.table.begin());
    spec->collating = c;
  }
  return SpecDecode::ok;
}

const std::array<std::uint8_t, 256>& upper_collating_table() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned low7 = i & 0x7F;
      // The high bit is ignored in the test but kept in the result: 0x61 becomes 0x41, and 0xE1
      // becomes 0xC1.
      t[i] = static_cast<std::uint8_t>(low7 >= 'a' && low7 <= 'z' ? i - 32 : i);
    }
    return t;
  }();
  return table;
}

CollatingSequence upper_collating_sequence() {
  CollatingSequence c;
  constexpr std::string_view kName = "UPPER   ";
  std::copy(kName.begin(), kName.end(), c.name.begin());
  c.table = upper_collating_table();
  return c;
}

}  // namespace lorvik::recman
