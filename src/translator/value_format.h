// The value formatter: renders a typed binary value (a view constant, a
// layout number) as text through a display mask, the way Lorvik shows it,
// and reduces a restriction constant to the characters a user types.
//
//   ValueFormat f{code_of(Type::decimal), 5, -20, 2};
//   std::array<char, 20> out;  out.fill(' ');
//   format_value(f, bytes, out, "-ZZZZZZZ.ZZ", clock);   // "-1250.50" + blanks
//   std::string typed = format_constant(f, bytes, "", clock);  // "-125050" + blanks
//
// Masks: number masks ("Z" and "9" digit positions, the first "." the point,
// sign forms "(...)", "{...}", a leading or trailing "-" or "+", all other
// characters literals), date masks ("d", "m"/"M", "w"/"W", "y"), time masks
// ("h", "m", "s", "u", "a") and logical masks ("True-False").  The clock
// decides whether a two-digit year can be shown.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lorvik::translator {

// The description of one value.
struct ValueFormat {
  std::uint8_t type = 0;      // data type code 0-13
  std::uint16_t size = 0;     // number of value bytes
  std::int16_t width = 0;     // field width; negative: left-aligned in -width characters
  std::uint8_t decimals = 0;  // FLOAT, BFLOAT: bit 0x80 exponent form, bits 0-6 the digits
  bool centred = false;       // centre the result in the field
};

inline constexpr std::uint8_t kExponentForm = 0x80;
inline constexpr std::size_t kConstantWidth = 20;

// The computer's clock, as far as the formatter asks it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int current_year() const = 0;
};
// The host's clock.
const Clock& system_clock();
// A clock stopped in one year (tests, reproducible runs).
class FixedYearClock final : public Clock {
 public:
  explicit FixedYearClock(int year) : year_(year) {}
  int current_year() const override { return year_; }

 private:
  int year_;
};

// The display width of a type: the width its default mask is built for.
std::uint16_t display_width(std::uint8_t type, std::uint16_t size, std::uint8_t decimals);

// The default mask of a type for a width of `width` characters (no blanks
// added); empty for STRING, LSTRING, ZSTRING, NOTE and LVAR.
std::string default_mask(std::uint8_t type, std::uint16_t size, std::uint8_t decimals,
                         std::size_t width);

// Renders one value into the field `out`, whose length is the magnitude of
// the width (at most out.size() characters are touched).  `mask`: the display
// mask, or nullopt for none: numbers without a mask show their plain digits
// ("-12.50"), dates, times and logical values use their default mask.
// Value bytes missing from `value` count as zero (blanks for the text types).
// NOTE and LVAR leave the field as the caller filled it.
void format_value(const ValueFormat& format, std::span<const std::uint8_t> value,
                  std::span<char> out, std::optional<std::string_view> mask, const Clock& clock);

// The text a restriction constant is typed as, 20 characters blank-filled:
// the value rendered left-aligned in 20 characters through `mask` (up to 20
// characters; blank: the type's default mask), then, except for the text
// types and LOGICAL, reduced to its digits, "e", "E", "+" and "-".  The
// format's width and centred flag are not used.
std::string format_constant(const ValueFormat& format, std::span<const std::uint8_t> value,
                            std::string_view mask, const Clock& clock);

}  // namespace lorvik::translator
