// The number mask of the value formatter: a decimal number (sign, integer
// digits, fraction digits) laid out under a mask of "Z" and "9" digit
// positions, a point, a sign form and literals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lorvik::translator {

// A number in decimal digits: integer digits without leading zeros (empty
// for an integer part of zero) and the fraction digits as the value has them.
struct DecimalDigits {
  bool negative = false;
  std::string integer;
  std::string fraction;
};

// The digits of `text` split `decimals` places from the right, leading zeros
// of the integer part dropped ("125050", 2 -> "1250" and "50").
DecimalDigits split_decimal_places(bool negative, std::string_view text, std::size_t decimals);

// The number under the mask (trailing blanks of the mask removed), as many
// characters as the mask has; nullopt when the number does not fit (too many
// integer digits, a rounding carry past the first digit, a negative value
// under a mask without a sign form): the caller fills its field with "*".
// `integer_value`: an INTEGER, whose last digits go after the mask's point.
std::optional<std::string> apply_number_mask(const DecimalDigits& number, std::string_view mask,
                                             bool integer_value);

// Adds one in the last place of a run of decimal digits; a carry out of the
// first digit lengthens the digits by one ("199" -> "200", "99" -> "100").
void add_one(std::string& digits);

// The number without a mask: "-", the integer digits (at least "0"), and
// "." with the fraction when `point` is set.
std::string plain_number(const DecimalDigits& number, bool point);

}  // namespace lorvik::translator
