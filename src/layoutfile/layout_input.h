// The two routines that read a report layout file: names (up to 20 bytes
// ended by a NUL byte) and blocks of a fixed size.  Running out of bytes is a
// failure of the read.
//
//   ByteReader in(*layout_file);
//   std::array<char, 21> name;
//   name[20] = '\0';
//   if (read_name(in, name) != 0) ...   // name[0..19]: the name, blank-filled
#pragma once

#include <cstdint>
#include <span>

#include "platform/byte_io.h"
#include "platform/status.h"

namespace lorvik::layoutfile {

// The status of a read that failed or found the end of the file too soon.
inline constexpr std::int16_t kReadFailed = platform::dos_error::read_failed.code();

// Reads bytes until a NUL byte has been read or 20 bytes have been read, then
// fills the name up to 20 characters with blanks.  `buffer` holds at least 21
// bytes; the byte after the name is left as the caller set it.
std::int16_t read_name(platform::ByteReader& in, std::span<char> buffer);

// Clears the buffer, then reads exactly buffer.size() bytes.
std::int16_t read_block(platform::ByteReader& in, std::span<std::uint8_t> buffer);

}  // namespace lorvik::layoutfile
