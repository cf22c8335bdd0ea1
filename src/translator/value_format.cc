/*
 * Renders one typed value from its raw bytes into a caller's character field, and reduces a
 * constant to the characters typed for it. format_value sizes the field from the width and picks a
 * renderer by type code; numbers are first turned into decimal digits, so that one routine lays
 * them out with or without a mask. The non-text renderings then pass through align, which moves
 * them left or to the centre. A number that does not fit fills the field with "*", while text is
 * cut. format_constant builds on this: it settles on a mask, renders 20 characters left-aligned
 * and filters the result.
 */
#include "translator/value_format.h"

#include <algorithm>
#include <chrono>

#include "dictionary/records.h"
#include "translator/date_time_mask.h"
#include "translator/float_decimal.h"
#include "translator/number_mask.h"

namespace lorvik::translator {

namespace {

using dictionary::Type;

// The digit count in a float's decimals byte, without the kExponentForm bit: 0x85 means exponent
// form with 5 places.
constexpr std::uint8_t kPlaces = 0x7F;
constexpr std::string_view kDateMask = "mm/dd/yy";
constexpr std::string_view kTimeMask = "hh:mm:ss";
constexpr std::string_view kLogicalMask = "True-False";
// The point, "$", blanks and the separators of dates and times are not in this set, so they drop
// out of a typed constant.
constexpr std::string_view kSignificantInConstant = "0123456789eE+-";

// The cast does not check the code, so a switch on the result must cope with values that name no
// type.
Type type_of(std::uint8_t code) { return static_cast<Type>(code); }

// Reading past the end gives zero, so the decoders can trust the format's size even when fewer
// bytes were passed.
std::uint8_t byte_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at < bytes.size() ? bytes[at] : std::uint8_t{0};
}

class HostClock final : public Clock {
 public:
  int current_year() const override {
    // The clock counts in UTC, so the year changes at midnight UTC, not at local midnight.
    const auto today = std::chrono::year_month_day(
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    return static_cast<int>(today.year());
  }
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// ---- the digits of the number types ----

DecimalDigits integer_digits(const ValueFormat& f, std::span<const std::uint8_t> v) {
  // Wider than any value read here, so that negating -2147483648 below does not overflow.
  long long n = 0;
  if (f.size == 1) {
    n = byte_at(v, 0);
  } else if (f.size == 4) {
    // Low byte first, put together unsigned so that no shift reaches a sign bit; the final cast
    // brings the sign back, as FE FF FF FF gives -2.
    n = static_cast<std::int32_t>(static_cast<std::uint32_t>(byte_at(v, 0)) |
                                  static_cast<std::uint32_t>(byte_at(v, 1)) << 8 |
                                  static_cast<std::uint32_t>(byte_at(v, 2)) << 16 |
                                  static_cast<std::uint32_t>(byte_at(v, 3)) << 24);
  } else {
    // Any size other than 1 and 4 is read as two signed bytes, low byte first. A one-byte value
    // above is unsigned, 0 to 255.
    n = static_cast<std::int16_t>(byte_at(v, 0) | byte_at(v, 1) << 8);
  }
  DecimalDigits d;
  d.negative = n < 0;
  // Zero leaves the integer digits empty, which is how DecimalDigits represents it.
  if (n != 0) d.integer = std::to_string(n < 0 ? -n : n);
  return d;
}

// Packed decimal: two digits a byte, the last half-byte the sign (D negative).
DecimalDigits packed_digits(const ValueFormat& f, std::span<const std::uint8_t> v) {
  std::string text;
  for (std::size_t i = 0; i < f.size; ++i) {
    const std::uint8_t b = byte_at(v, i);
    const unsigned high = b >> 4;
    const unsigned low = b & 0x0F;
    // A half-byte above 9 becomes "0" instead of being skipped, so the digits after it keep their
    // places. The bytes 12 50 5D with 2 decimals collect "12505", negative, which splits into
    // "125" and "05".
    text += static_cast<char>('0' + (high <= 9 ? high : 0));
    if (i + 1 < f.size) text += static_cast<char>('0' + (low <= 9 ? low : 0));
  }
  const bool negative = f.size > 0 && (byte_at(v, f.size - 1u) & 0x0F) == 0x0D;
  return split_decimal_places(negative, text, f.decimals);
}

// ASCII digits; the last significant character may carry the sign through
// "{ABCDEFGHI}JKLMNOPQR"; other characters are not digits.
DecimalDigits numeric_digits(const ValueFormat& f, std::span<const std::uint8_t> v) {
  // The position gives both parts: modulo 10 is the digit, and 10 or more means negative. "J" is
  // at 11, so it stands for 1 with a minus sign.
  static constexpr std::string_view kSigned = "{ABCDEFGHI}JKLMNOPQR";
  std::string text;
  bool negative = false;
  // A first byte of zero marks the whole field as empty: no digits are collected and the number is
  // zero.
  if (byte_at(v, 0) != 0) {
    for (std::size_t i = 0; i < f.size; ++i) {
      const char c = static_cast<char>(byte_at(v, i));
      if (c >= '0' && c <= '9') {
        text += c;
      } else if (const std::size_t at = kSigned.find(c); at != std::string_view::npos) {
        text += static_cast<char>('0' + at % 10);
        // Each sign character sets the flag anew, so the last one in the field decides.
        negative = at >= 10;
      }
    }
  }
  return split_decimal_places(negative, text, f.decimals);
}

// ---- rendering into the field ----

void fill(std::span<char> field, char c) { std::fill(field.begin(), field.end(), c); }

// A rendering placed in the field: right-aligned, or all "*" when it does
// not fit.
void place_right(std::span<char> field, std::string_view text) {
  if (text.size() > field.size()) {
    fill(field, '*');
    return;
  }
  fill(field, ' ');
  std::copy(text.begin(), text.end(), field.end() - static_cast<std::ptrdiff_t>(text.size()));
}

void place_left(std::span<char> field, std::string_view text) {
  if (text.size() > field.size()) {
    fill(field, '*');
    return;
  }
  fill(field, ' ');
  std::copy(text.begin(), text.end(), field.begin());
}

// The text types: the characters, NUL bytes as blanks, at most the width.
void format_text(const ValueFormat& f, std::span<const std::uint8_t> v, std::span<char> field) {
  std::size_t begin = 0;
  std::size_t length = f.size;
  if (f.type == dictionary::code_of(Type::lstring)) {
    begin = 1;
    // The length byte is limited to the bytes that follow it, so a stored length of 200 in a size
    // of 10 reads 9 characters.
    length = std::min<std::size_t>(byte_at(v, 0), f.size > 0 ? f.size - 1u : 0u);
  } else if (f.type == dictionary::code_of(Type::zstring)) {
    // The last byte is kept for the terminator, so at most size - 1 characters are shown even when
    // no NUL is found.
    const std::size_t most = f.size > 0 ? f.size - 1u : 0u;
    length = 0;
    while (length < most && byte_at(v, length) != 0) ++length;
  }
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t at = begin + i;
    // Past the value bytes a STRING reads as blanks.
    const char c = at < v.size() ? static_cast<char>(v[at]) : ' ';
    text += c == '\0' ? ' ' : c;
  }
  // Left-aligned text is copied without filling: the positions after it keep what the caller put
  // there, so the caller blanks the field first.
  if (f.width < 0) {
    text.resize(std::min(text.size(), field.size()));
    std::copy(text.begin(), text.end(), field.begin());
    return;
  }
  // Only a STRING loses its trailing blanks before right-alignment; the other text types keep
  // theirs as part of the value.
  if (f.type == dictionary::code_of(Type::string)) {
    text = std::string(dictionary::trim_trailing_blanks(text));
  }
  // Cut first, so that place_right does not replace long text with "*".
  text.resize(std::min(text.size(), field.size()));
  place_right(field, text);
}

// INTEGER, DECIMAL, MONEY, NUMERIC and fixed-form FLOAT and BFLOAT.
void format_number(const DecimalDigits& number, bool integer_value, bool point,
                   std::optional<std::string_view> mask, std::span<char> field) {
  if (!mask) {
    place_right(field, plain_number(number, point));
    return;
  }
  const std::optional<std::string> shown = apply_number_mask(number, *mask, integer_value);
  if (!shown) {
    fill(field, '*');
    return;
  }
  place_right(field, *shown);
}

void format_float(const ValueFormat& f, std::span<const std::uint8_t> v,
                  std::optional<std::string_view> mask, std::span<char> field) {
  const bool ieee = f.type == dictionary::code_of(Type::float_);
  std::optional<DecimalValue> value = ieee ? decode_ieee(v, f.size) : decode_mbf(v, f.size);
  if (!value) {
    fill(field, '*');
    return;
  }
  const std::size_t places = f.decimals & kPlaces;
  // The exponent form takes no account of the mask; only the fixed form goes through it.
  if ((f.decimals & kExponentForm) != 0) {
    place_right(field, exponent_text(*value, places, ieee && f.size == 8 ? 3 : 2));
    return;
  }
  format_number(fixed_digits(*value, places), false, true, mask, field);
}

void format_date_time(const ValueFormat& f, std::span<const std::uint8_t> v,
                      std::optional<std::string_view> mask, const Clock& clock,
                      std::span<char> field) {
  std::optional<std::string> shown;
  if (f.type == dictionary::code_of(Type::date)) {
    // Two single bytes, then a two-byte number with the low byte first. A time below is four
    // single bytes.
    const DateValue date{byte_at(v, 0), byte_at(v, 1),
                         static_cast<std::uint16_t>(byte_at(v, 2) | byte_at(v, 3) << 8)};
    shown = apply_date_mask(date, mask.value_or(kDateMask), clock.current_year());
  } else {
    const TimeValue time{byte_at(v, 0), byte_at(v, 1), byte_at(v, 2), byte_at(v, 3)};
    shown = apply_time_mask(time, mask.value_or(kTimeMask));
  }
  if (!shown) {
    fill(field, '*');
    return;
  }
  // A long rendering is cut rather than starred, and the rest of a wider field is left as the
  // caller filled it.
  const std::size_t n = std::min(shown->size(), field.size());
  std::copy_n(shown->begin(), n, field.begin());
}

void format_logical(std::span<const std::uint8_t> v, std::optional<std::string_view> mask,
                    std::span<char> field) {
  const std::string_view m = mask.value_or(kLogicalMask);
  const std::size_t dash = m.find('-');
  fill(field, ' ');
  // The first "-" separates the two words, so a mask without one leaves the field blank.
  if (dash == std::string_view::npos) return;
  std::string_view text = byte_at(v, 0) != 0 ? m.substr(0, dash) : m.substr(dash + 1);
  text = text.substr(0, field.size());
  std::copy(text.begin(), text.end(), field.begin());
}

// Step 7: the number types trimmed and left-aligned for a negative width, or
// centred.
void align(const ValueFormat& f, std::span<char> field) {
  // A positive width without centring keeps the renderer's own placement. When both are asked for,
  // centring wins over a negative width.
  if (f.width >= 0 && !f.centred) return;
  // A copy, because the field it comes from is overwritten below.
  const std::string text(trim(std::string_view(field.data(), field.size())));
  if (f.centred) {
    fill(field, ' ');
    // An odd blank goes to the right: 5 characters in a field of 10 start at offset 2.
    std::copy(text.begin(), text.end(),
              field.begin() + static_cast<std::ptrdiff_t>((field.size() - text.size()) / 2));
    return;
  }
  place_left(field, text);
}

}  // namespace

const Clock& system_clock() {
  static const HostClock clock;
  return clock;
}

std::uint16_t display_width(std::uint8_t type, std::uint16_t size, std::uint8_t decimals) {
  const int s = size;
  int w = 0;
  switch (type_of(type)) {
    case Type::string:
      w = s;
      break;
    case Type::integer:
      // Room for the longest value of each size: "255", "-2147483648" and "-32768".
      w = s == 1 ? 3 : s == 4 ? 11 : 6;
      break;
    case Type::float_:
    case Type::bfloat:
      w = 13;
      break;
    case Type::date:
    case Type::time:
      w = 8;
      break;
    case Type::decimal:
    case Type::money:
      // 2s - 1 digits, a sign and a point; the point's column goes when there are no decimals, and
      // MONEY adds one for "$". A DECIMAL of size 5 with 2 decimals gets 11.
      w = 2 * s + 1 - (decimals == 0 ? 1 : 0) + (type_of(type) == Type::money ? 1 : 0);
      w = std::min(w, 16);
      break;
    case Type::logical:
      w = 5;
      break;
    case Type::numeric:
      w = s + 2 - (decimals == 0 ? 1 : 0);
      break;
    case Type::lstring:
    case Type::zstring:
      // One byte holds the length or the terminator and is not shown. A size of 0 gives -1 here,
      // which the final max turns into 0.
      w = s - 1;
      break;
    default:
      w = 0;
      break;
  }
  return static_cast<std::uint16_t>(std::max(w, 0));
}

std::string default_mask(std::uint8_t type, std::uint16_t size, std::uint8_t decimals,
                         std::size_t width) {
  const Type t = type_of(type);
  switch (t) {
    case Type::integer:
    case Type::decimal:
    case Type::money:
    case Type::numeric: {
      std::string m(width, 'Z');
      // A one-byte INTEGER cannot be negative, so its first position stays a digit.
      if (width > 0 && !(t == Type::integer && size == 1)) m[0] = '-';
      if (t == Type::money && width > 1) m[1] = '$';
      // The check keeps the index from going below zero. Width 11 with 2 decimals puts the point
      // at 8: "-ZZZZZZZ.ZZ".
      if (decimals > 0 && decimals + 1u <= width) m[width - decimals - 1u] = '.';
      return m;
    }
    case Type::float_:
    case Type::bfloat: {
      std::string m(width, 'Z');
      // An eight-byte FLOAT needs three exponent digits, so its "E" sits one place earlier. At
      // width 13 the masks are "-Z.ZZZZZE+ZZZ" and "-Z.ZZZZZZE+ZZ".
      const std::size_t e = t == Type::float_ && size == 8 ? 8 : 9;
      const std::pair<std::size_t, char> marks[] = {{0, '-'}, {2, '.'}, {e, 'E'}, {e + 1, '+'}};
      for (const auto& [at, c] : marks) {
        if (at < width) m[at] = c;
      }
      return m;
    }
    case Type::date:
      return std::string(kDateMask);
    case Type::time:
      return std::string(kTimeMask);
    case Type::logical:
      return std::string(kLogicalMask);
    default:
      return {};
  }
}

void format_value(const ValueFormat& f, std::span<const std::uint8_t> value, std::span<char> out,
                  std::optional<std::string_view> mask, const Clock& clock) {
  // A width of -20 gives 19 + 1 = 20, and -32768 gives 32768, which an int16 could not hold.
  const std::size_t magnitude = f.width < 0 ? static_cast<std::size_t>(-(f.width + 1)) + 1u
                                            : static_cast<std::size_t>(f.width);
  const std::span<char> field = out.first(std::min(magnitude, out.size()));
  // An unknown type code leaves the field untouched, and the switch below relies on this check.
  if (f.type > dictionary::kLastTypeCode) return;
  // A blank mask counts as none, so the renderers use their plain or default form.
  if (mask && trim(*mask).empty()) mask.reset();
  switch (type_of(f.type)) {
    case Type::string:
    case Type::lstring:
    case Type::zstring:
      format_text(f, value, field);
      return;
    case Type::note:
    case Type::lvar:
      return;
    case Type::integer:
      format_number(integer_digits(f, value), true, false, mask, field);
      break;
    case Type::decimal:
    case Type::money:
      format_number(packed_digits(f, value), false, f.decimals > 0, mask, field);
      break;
    case Type::numeric:
      format_number(numeric_digits(f, value), false, f.decimals > 0, mask, field);
      break;
    case Type::float_:
    case Type::bfloat:
      format_float(f, value, mask, field);
      break;
    case Type::date:
    case Type::time:
      format_date_time(f, value, mask, clock, field);
      break;
    case Type::logical:
      format_logical(value, mask, field);
      break;
  }
  align(f, field);
}

std::string format_constant(const ValueFormat& format, std::span<const std::uint8_t> value,
                            std::string_view mask, const Clock& clock) {
  ValueFormat f = format;
  f.width = -static_cast<std::int16_t>(kConstantWidth);
  f.centred = false;
  std::string given(mask.substr(0, kConstantWidth));
  std::optional<std::string_view> use;
  std::string built;
  if (!trim(given).empty()) {
    // Padded before the view is taken, since resizing may move the characters. The same order
    // holds for the default mask below, and both strings must outlive the format_value call.
    given.resize(kConstantWidth, ' ');
    use = given;
  } else {
    const std::size_t width = std::min<std::size_t>(display_width(f.type, f.size, f.decimals),
                                                    kConstantWidth);
    built = default_mask(f.type, f.size, f.decimals, width);
    if (!built.empty()) {
      built.resize(kConstantWidth, ' ');
      use = built;
    }
  }
  // Starts blank because some renderers write only the characters they have.
  std::string out(kConstantWidth, ' ');
  format_value(f, value, out, use, clock);

  const Type t = type_of(f.type);
  // Text and logical words are returned whole, as the filter below would remove most of their
  // letters.
  if (f.type > dictionary::kLastTypeCode || dictionary::is_text_type(f.type) ||
      t == Type::logical) {
    return out;
  }
  std::string typed;
  // A date shown as "03/15/24" is typed as "031524", then filled with blanks to 20 characters.
  for (char c : trim(out)) {
    if (kSignificantInConstant.find(c) != std::string_view::npos) typed += c;
  }
  typed.resize(kConstantWidth, ' ');
  return typed;
}

}  // namespace lorvik::translator
