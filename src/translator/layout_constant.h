// The text a constant of a summary expression is typed as: the 8-byte
// floating-point value in fixed form with 5 decimals through the number mask
// -ZZZZZZ.ZZZZZ (13 columns), leading and trailing blanks removed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lorvik::translator {

std::optional<std::string> summary_constant_text(const std::array<std::uint8_t, 8>& value);

}  // namespace lorvik::translator
