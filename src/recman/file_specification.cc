#include "recman/file_specification.h"

#include <algorithm>
#include <string_view>

#include "platform/bytes.h"

namespace lorvik::recman {

std::uint16_t FileSpecification::key_count() const {
  return static_cast<std::uint16_t>(
      std::count_if(segments.begin(), segments.end(),
                    [](const KeySegment& s) { return (s.flags & kSegmentContinues) == 0; }));
}

std::optional<std::array<std::uint8_t, FileSpecification::kBufferSize>>
FileSpecification::encode() const {
  if (segments.size() > kMaxSegments) return std::nullopt;
  std::array<std::uint8_t, kBufferSize> out{};
  platform::put_u16(out, 0, record_length);
  platform::put_u16(out, 2, page_size);
  platform::put_u16(out, 4, key_count());
  platform::put_u32(out, 6, records);
  platform::put_u16(out, 10, file_flags);
  platform::put_u16(out, 14, preallocate);
  std::size_t at = kHeaderSize;
  for (const KeySegment& s : segments) {
    platform::put_u16(out, at, s.position);
    platform::put_u16(out, at + 2, s.length);
    platform::put_u16(out, at + 4, s.flags);
    platform::put_u32(out, at + 6, s.distinct_keys);
    out[at + 10] = s.extended_type;
    out[at + 11] = s.null_value;
    at += kSegmentSize;
  }
  if (upper_collation) {
    out[at] = 0xAC;  // a collating sequence follows
    constexpr std::string_view kName = "UPPER   ";
    std::copy(kName.begin(), kName.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 1));
    const auto& table = upper_collating_table();
    std::copy(table.begin(), table.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 9));
  }
  return out;
}

const std::array<std::uint8_t, 256>& upper_collating_table() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned low7 = i & 0x7F;
      t[i] = static_cast<std::uint8_t>(low7 >= 'a' && low7 <= 'z' ? i - 32 : i);
    }
    return t;
  }();
  return table;
}

}  // namespace lorvik::recman
