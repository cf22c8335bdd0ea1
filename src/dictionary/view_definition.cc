/*
 * Decodes one view buffer entry (heading, fixed fields, optional mask), moving the caller's
 * position only when the whole entry is present.
 */
#include "dictionary/view_definition.h"

namespace lorvik::dictionary::view {

std::optional<BufferEntry> decode_buffer_entry(std::span<const std::uint8_t> buffer,
                                               std::size_t& at) {
  std::size_t p = at;
  BufferEntry e;
  while (p < buffer.size() && buffer[p] != 0) e.heading.push_back(static_cast<char>(buffer[p++]));
  if (p >= buffer.size()) return std::nullopt;
  ++p;  // the NUL
  // Nine bytes read next, plus the closing reserved byte.
  if (buffer.size() - p < 10) return std::nullopt;
  e.display_length = get_word(buffer, p);
  e.width = static_cast<std::int16_t>(get_word(buffer, p + 2));
  e.format_flags = get_word(buffer, p + 4);
  e.reserved1 = buffer[p + 6];
  e.summary = buffer[p + 7];
  e.reserved2 = buffer[p + 8];
  p += 9;
  if (e.has_mask()) {
    // Counts the closing byte as well, so the read after the mask stays in range.
    if (buffer.size() - p < kMaskLength + 1) return std::nullopt;
    for (std::size_t i = 0; i < kMaskLength; ++i) e.mask[i] = static_cast<char>(buffer[p + i]);
    p += kMaskLength;
  }
  e.reserved3 = buffer[p++];
  at = p;
  return e;
}

}  // namespace lorvik::dictionary::view
