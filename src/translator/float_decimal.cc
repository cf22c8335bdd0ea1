/*
 * Turns the bytes of a 4- or 8-byte binary floating point number into decimal text using integer
 * arithmetic alone, so the conversion itself adds no rounding error. A decoder splits the bytes
 * into sign, mantissa and power of two, and exact() multiplies these out in BigDecimal limbs to
 * get a DecimalValue. fixed_digits and exponent_text then pick digits from that value and round at
 * the first digit they leave out.
 */
#include "translator/float_decimal.h"

#include <algorithm>
#include <vector>

namespace lorvik::translator {

namespace {

constexpr std::uint32_t kLimbBase = 1000000000;  // nine decimal digits a limb

std::uint8_t byte_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at < bytes.size() ? bytes[at] : std::uint8_t{0};
}

std::uint64_t little_endian(std::span<const std::uint8_t> bytes, std::size_t count) {
  std::uint64_t v = 0;
  for (std::size_t i = count; i-- > 0;) v = (v << 8) | byte_at(bytes, i);
  return v;
}

// An unsigned number in base 10^9 limbs, least significant first.
class BigDecimal {
 public:
  explicit BigDecimal(std::uint64_t v) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(v % kLimbBase));
      v /= kLimbBase;
    } while (v != 0);
  }
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      // Fits in 64 bits: a limb is below 10^9 and the factor below 2^32, which leaves ample room
      // for the carry.
      const std::uint64_t p = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(p % kLimbBase);
      carry = p / kLimbBase;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kLimbBase));
      carry /= kLimbBase;
    }
  }
  // `largest_power` must equal `base` to the power `step`, and is there to save multiplications.
  // With base 2, step 29 and exponent 31 it multiplies once by 2^29 and then twice by 2.
  void multiply_power(std::uint32_t base, std::uint32_t largest_power, int exponent, int step) {
    for (; exponent >= step; exponent -= step) multiply(largest_power);
    for (; exponent > 0; --exponent) multiply(base);
  }
  std::string digits() const {
    // The constructor stores a limb even for 0, so back() is valid. Only the top limb goes without
    // padding: a lower limb of 42 must read 000000042 to keep its place.
    std::string text = std::to_string(limbs_.back());
    for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
      std::string part = std::to_string(limbs_[i]);
      text.append(9 - part.size(), '0');
      text += part;
    }
    return text;
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// mantissa times two to `exponent`, exactly, cut to the significant digits.
DecimalValue exact(bool negative, std::uint64_t mantissa, int exponent) {
  DecimalValue v;
  v.negative = negative;
  if (mantissa == 0) return v;
  BigDecimal n(mantissa);
  if (exponent >= 0) {
    n.multiply_power(2, 1u << 29, exponent, 29);
    v.digits = n.digits();
    v.point = static_cast<int>(v.digits.size());
  } else {
    // m / 2^k = m * 5^k / 10^k
    n.multiply_power(5, 1220703125u, -exponent, 13);
    v.digits = n.digits();
    // For 3 / 2^1 the product is 3 * 5 = 15 and the point 2 - 1 = 1, which reads 0.15 * 10 = 1.5.
    // The point has to be set from the full length, before digits are cut below.
    v.point = static_cast<int>(v.digits.size()) + exponent;
  }
  if (v.digits.size() > kSignificantDigits) v.digits.resize(kSignificantDigits);
  while (!v.digits.empty() && v.digits.back() == '0') v.digits.pop_back();
  return v;
}

// The digit at decimal place `place` of the value (place 0 the first digit
// after the point, -1 the units, and so on).
char digit_at(const DecimalValue& v, long place) {
  // With digits 15 and point 1 (the value 1.5), place -1 gives index 0 and place 0 gives index 1.
  const long index = v.point + place;
  if (index < 0 || index >= static_cast<long>(v.digits.size())) return '0';
  return v.digits[static_cast<std::size_t>(index)];
}

}  // namespace

std::optional<DecimalValue> decode_ieee(std::span<const std::uint8_t> bytes, std::uint16_t size) {
  if (size == 8) {
    const std::uint64_t bits = little_endian(bytes, 8);
    const bool negative = (bits >> 63) != 0;
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0x7FF) return std::nullopt;
    // A zero exponent field has no implied top bit and uses the same power as field 1: 1 - 1075.
    if (field == 0) return exact(negative, fraction, -1074);
    // 1075 is the bias 1023 plus the 52 fraction bits, since the mantissa is taken as a whole
    // number. 1.0 has field 1023, so it becomes 2^52 * 2^-52.
    return exact(negative, fraction | (std::uint64_t{1} << 52), field - 1075);
  }
  const auto bits = static_cast<std::uint32_t>(little_endian(bytes, 4));
  const bool negative = (bits >> 31) != 0;
  const int field = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (field == 0xFF) return std::nullopt;
  if (field == 0) return exact(negative, fraction, -149);
  return exact(negative, fraction | 0x800000u, field - 150);
}

DecimalValue decode_mbf(std::span<const std::uint8_t> bytes, std::uint16_t size) {
  const std::size_t n = size == 8 ? 8 : 4;
  const int field = byte_at(bytes, n - 1);
  const bool negative = (byte_at(bytes, n - 2) & 0x80) != 0;
  if (field == 0) return DecimalValue{negative, {}, 0};
  const int mantissa_bits = static_cast<int>(8 * (n - 1));  // 24 or 56, the top one implied
  std::uint64_t mantissa = little_endian(bytes, n - 1);
  mantissa |= std::uint64_t{1} << (mantissa_bits - 1);  // replaces the sign bit
  // The mantissa counts as a whole number here too: 1.0 in 4 bytes has exponent 129 and mantissa
  // 2^23, giving the power 129 - 129 - 23 = -23.
  return exact(negative, mantissa, field - 129 - (mantissa_bits - 1));
}

DecimalDigits fixed_digits(const DecimalValue& value, std::size_t places) {
  DecimalDigits d;
  d.negative = value.negative;
  std::string all;  // integer digits then `places` fraction digits
  const long integer_places = std::max(value.point, 0);
  for (long p = -integer_places; p < static_cast<long>(places); ++p) all += digit_at(value, p);
  if (digit_at(value, static_cast<long>(places)) >= '5') add_one(all);
  // Measured after the rounding, so that a digit gained by a carry in front falls to the integer
  // part.
  const std::size_t integer_length = all.size() - places;
  std::size_t first = 0;
  while (first < integer_length && all[first] == '0') ++first;
  d.integer = all.substr(first, integer_length - first);
  d.fraction = all.substr(integer_length);
  return d;
}

std::string exponent_text(const DecimalValue& value, std::size_t places,
                          std::size_t exponent_digits) {
  std::string digits;  // the first digit and `places` more
  long exponent = 0;
  if (!value.digits.empty()) {
    exponent = value.point - 1;
    for (std::size_t i = 0; i <= places; ++i) {
      digits += i < value.digits.size() ? value.digits[i] : '0';
    }
    if (places + 1 < value.digits.size() && value.digits[places + 1] >= '5') {
      const std::size_t length = digits.size();
      add_one(digits);
      // A carry out of the top, as when 996 with one place rounds 99 to 100, leaves one digit too
      // many: the last zero goes and the exponent rises.
      if (digits.size() > length) {
        digits.pop_back();
        ++exponent;
      }
    }
  } else {
    digits.assign(places + 1, '0');
  }
  std::string text = value.negative ? "-" : "";
  text += digits[0];
  text += '.';
  text.append(digits, 1, std::string::npos);
  text += 'E';
  text += exponent < 0 ? '-' : '+';
  const std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
  if (e.size() < exponent_digits) text.append(exponent_digits - e.size(), '0');
  text += e;
  return text;
}

}  // namespace lorvik::translator
