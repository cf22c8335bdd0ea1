#include "layoutfile/layout_input.h"

#include <algorithm>

namespace lorvik::layoutfile {

namespace {
constexpr std::size_t kNameLength = 20;
}  // namespace

LayoutStatus read_name(platform::ByteReader& in, std::span<char> buffer) {
  if (buffer.size() < kNameLength + 1) return kReadFailed;
  std::size_t length = 0;
  while (length < kNameLength) {
    const int c = in.get();
    if (c == platform::ByteReader::kEnd) return kReadFailed;
    if (c == 0) break;
    buffer[length++] = static_cast<char>(c);
  }
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(length),
            buffer.begin() + static_cast<std::ptrdiff_t>(kNameLength), ' ');
  return {};
}

LayoutStatus read_block(platform::ByteReader& in, std::span<std::uint8_t> buffer) {
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  for (std::uint8_t& byte : buffer) {
    const int c = in.get();
    if (c == platform::ByteReader::kEnd) return kReadFailed;
    byte = static_cast<std::uint8_t>(c);
  }
  return {};
}

}  // namespace lorvik::layoutfile
