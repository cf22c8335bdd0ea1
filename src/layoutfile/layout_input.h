// The two routines that read a report layout file: names (up to 20 bytes
// ended by a NUL byte) and blocks of a fixed size.  Running out of bytes is a
// failure of the read.
//
//   ByteReader in(*layout_file);
//   std::array<char, 21> name;
//   name[20] = '\0';
//   if (!read_name(in, name).ok()) ...   // name[0..19]: the name, blank-filled
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "platform/byte_io.h"
#include "platform/status.h"

namespace lorvik::layoutfile {

// What a read of a layout file answers: done; a read that failed or found
// the end of the file too soon (DOS error 30, a failed read); a file that is
// no layout (its version text, an item code); or a reading its caller
// stopped.
class LayoutStatus {
 public:
  enum class Kind { ok, read_failed, invalid, stopped };

  constexpr LayoutStatus() = default;
  static constexpr LayoutStatus read_failed() { return LayoutStatus(Kind::read_failed); }
  static constexpr LayoutStatus invalid() { return LayoutStatus(Kind::invalid); }
  static constexpr LayoutStatus stopped() { return LayoutStatus(Kind::stopped); }

  constexpr Kind kind() const { return kind_; }
  constexpr bool ok() const { return kind_ == Kind::ok; }
  constexpr bool is_invalid() const { return kind_ == Kind::invalid; }
  // The DOS error a failed read stands for.
  static constexpr platform::DosError kReadError = platform::dos_error::read_failed;
  friend constexpr bool operator==(LayoutStatus, LayoutStatus) = default;

 private:
  constexpr explicit LayoutStatus(Kind kind) : kind_(kind) {}
  Kind kind_ = Kind::ok;
};

inline constexpr LayoutStatus kReadFailed = LayoutStatus::read_failed();

// "read failed", "not a layout", for test output.
inline std::ostream& operator<<(std::ostream& out, LayoutStatus s) {
  switch (s.kind()) {
    case LayoutStatus::Kind::ok:
      return out << "ok";
    case LayoutStatus::Kind::read_failed:
      return out << "read failed";
    case LayoutStatus::Kind::invalid:
      return out << "not a layout";
    case LayoutStatus::Kind::stopped:
      return out << "stopped";
  }
  return out;
}

// Reads bytes until a NUL byte has been read or 20 bytes have been read, then
// fills the name up to 20 characters with blanks.  `buffer` holds at least 21
// bytes; the byte after the name is left as the caller set it.
LayoutStatus read_name(platform::ByteReader& in, std::span<char> buffer);

// Clears the buffer, then reads exactly buffer.size() bytes.
LayoutStatus read_block(platform::ByteReader& in, std::span<std::uint8_t> buffer);

}  // namespace lorvik::layoutfile
