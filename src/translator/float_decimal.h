// Binary floating point values (IEEE FLOAT and Microsoft binary format
// BFLOAT, 4 or 8 bytes) in decimal: the conversion is exact for the first
// kSignificantDigits digits, further digits show "0"; rounding is half up at
// the first digit left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "translator/number_mask.h"

namespace lorvik::translator {

inline constexpr std::size_t kSignificantDigits = 25;

// A decoded value: negative, digits (no leading zeros; empty for zero) and
// the place of the point: the value is 0.digits times ten to `point`.
struct DecimalValue {
  bool negative = false;
  std::string digits;
  int point = 0;
};

// The value of FLOAT bytes (8-byte when `size` is 8, 4-byte otherwise);
// nullopt for an infinity or a NaN.  Bytes missing from `bytes` count as 0.
std::optional<DecimalValue> decode_ieee(std::span<const std::uint8_t> bytes, std::uint16_t size);
// The value of BFLOAT bytes (8-byte when `size` is 8, 4-byte otherwise):
// exponent in the last byte with bias 129, sign in the top bit of the byte
// before it; exponent 0 is zero.
DecimalValue decode_mbf(std::span<const std::uint8_t> bytes, std::uint16_t size);

// Fixed form: the integer digits and `places` fraction digits.
DecimalDigits fixed_digits(const DecimalValue& value, std::size_t places);
// Exponent form: one digit, ".", `places` digits, "E", the sign and the
// exponent in `exponent_digits` digits (at least).
std::string exponent_text(const DecimalValue& value, std::size_t places,
                          std::size_t exponent_digits);

}  // namespace lorvik::translator
