// The value formatter, case by case: each row a value, its format and mask,
// and the field text (or typed constant) that Lorvik would show.
#include "translator/value_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/records.h"
#include "dictionary/view_builder.h"

namespace lorvik::translator {
namespace {

using dictionary::code_of;
using dictionary::Type;
using Bytes = std::vector<std::uint8_t>;

// Builds the low byte first: 12345 is 0x3039, so le(12345, 2) gives 0x39, 0x30. Keep n at 8 or
// less, since a shift by 64 or more on a 64-bit value is undefined.
Bytes le(std::uint64_t v, std::size_t n) {
  Bytes b;
  for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return b;
}
// The cast to the unsigned type of the stored width wraps a negative value into two's complement:
// -5 becomes 65531, stored as 0xFB, 0xFF.
Bytes int16(int v) { return le(static_cast<std::uint16_t>(v), 2); }
Bytes int32(long v) { return le(static_cast<std::uint32_t>(v), 4); }
// Copies the bits without rounding, so a row sees the double the compiler chose. That matters for
// 2.675, which no double holds exactly, while 0.125 is held exactly.
Bytes ieee8(double v) { return le(std::bit_cast<std::uint64_t>(v), 8); }
Bytes ieee4(float v) { return le(std::bit_cast<std::uint32_t>(v), 4); }
// A plain literal becomes a string_view that ends at its first NUL. Rows with a NUL inside the
// value therefore pass a std::string built with an explicit length.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Packed decimal of `size` bytes from its digits and sign, dates and times
// in their stored forms (the dictionary builder's encoders).
Bytes packed(std::string_view digits, bool negative, std::size_t size) {
  // The builder takes the size before the sign, the reverse of this helper. Bool and integer
  // convert into each other silently, so swapped arguments would still compile.
  return dictionary::packed_value(digits, size, negative);
}
// Day comes first here, while the masks mostly show the month first: date(1, 2, 1990) is shown as
// 02/01/90.
Bytes date(int day, int month, int year) { return dictionary::date_value(day, month, year); }
Bytes time_of(int h, int m, int s, int u) { return dictionary::time_value(h, m, s, u); }

constexpr std::uint8_t kString = code_of(Type::string);
constexpr std::uint8_t kInteger = code_of(Type::integer);
constexpr std::uint8_t kFloat = code_of(Type::float_);
constexpr std::uint8_t kDate = code_of(Type::date);
constexpr std::uint8_t kTime = code_of(Type::time);
constexpr std::uint8_t kDecimal = code_of(Type::decimal);
constexpr std::uint8_t kMoney = code_of(Type::money);
constexpr std::uint8_t kLogical = code_of(Type::logical);
constexpr std::uint8_t kNumeric = code_of(Type::numeric);
constexpr std::uint8_t kBfloat = code_of(Type::bfloat);
constexpr std::uint8_t kLstring = code_of(Type::lstring);
constexpr std::uint8_t kZstring = code_of(Type::zstring);
constexpr std::uint8_t kNote = code_of(Type::note);

// Fixed years keep the century rows independent of the day the tests run. A 1989 date shares its
// century with 1995 but not with 2026. Rows hold pointers to these clocks, so they need static
// lifetime.
const FixedYearClock k1990s(1995);
const FixedYearClock k2000s(2026);

// Fills with blanks up to n, but also cuts a longer string to n. The default of 20 matches the
// width -20 that many rows use.
std::string pad(std::string s, std::size_t n = 20) {
  s.resize(n, ' ');
  return s;
}

// ---- format_value ----

struct ValueCase {
  const char* what;
  // In order: type code, size of the value in bytes, field width, decimal places, and optionally
  // whether to centre. A negative width means left-aligned. Places with 0x80 added ask for the
  // exponent form of a float, so 0x83 is exponent form with three decimals.
  ValueFormat format;
  Bytes value;
  // With nullopt there is no mask: a number shows its plain digits and LOGICAL falls back to
  // True-False.
  std::optional<std::string> mask;
  // A # in this text stands for a byte that the formatter must leave as it was.
  std::string expected;  // the whole field
  // Kept last with a default, so only rows about another century need to name a clock.
  const Clock* clock = &k1990s;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ValueCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }

class FormatValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FormatValue, RendersTheField) {
  const ValueCase& c = GetParam();
  // The sign of the width only selects the alignment, so the buffer takes its absolute value: -20
  // and 20 both give 20 characters.
  const std::size_t n = static_cast<std::size_t>(c.format.width < 0 ? -c.format.width
                                                                    : c.format.width);
  // Starting from # rather than blanks tells a blank that was written from a byte that was never
  // touched.
  std::string field(n, '#');  // what the caller filled in
  std::optional<std::string_view> mask;
  // The view points into the row's own string, which outlives the call. An absent mask stays
  // nullopt rather than turning into an empty one.
  if (c.mask) mask = *c.mask;
  format_value(c.format, c.value, field, mask, *c.clock);
  EXPECT_EQ(field, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatValue,
    ::testing::Values(
        ValueCase{"negative DECIMAL under its default mask, left-aligned",
                  {kDecimal, 5, -20, 2}, packed("125050", true, 5), "-ZZZZZZZ.ZZ",
                  pad("-1250.50")},
        ValueCase{"front sign moves to the first digit in a right-aligned field",
                  {kDecimal, 5, 11, 2}, packed("125050", true, 5), "-ZZZZZZZ.ZZ", "   -1250.50"},
        ValueCase{"MONEY: the $ literal closes up on the digits",
                  {kMoney, 5, 12, 2}, packed("125050", false, 5), "-$ZZZZZZZ.ZZ", "    $1250.50"},
        ValueCase{"INTEGER of one byte is unsigned", {kInteger, 1, 3, 0}, {200}, "ZZZ", "200"},
        ValueCase{"too many integer digits fill the field with *", {kInteger, 2, 5, 0},
                  int16(12345), "ZZZ", "*****"},
        ValueCase{"negative under a mask without a sign form is all *", {kInteger, 2, 4, 0},
                  int16(-5), "ZZZZ", "****"},
        ValueCase{"ZZZ.Z: 2.25 drops the 5 after an even digit", {kDecimal, 2, 5, 2},
                  packed("225", false, 2), "ZZZ.Z", "  2.2"},
        ValueCase{"ZZZ.Z: 2.35 rounds up after an odd digit", {kDecimal, 2, 5, 2},
                  packed("235", false, 2), "ZZZ.Z", "  2.4"},
        ValueCase{"ZZZ.Z: 2.26 rounds up", {kDecimal, 2, 5, 2}, packed("226", false, 2), "ZZZ.Z",
                  "  2.3"},
        ValueCase{"no positions after the point: 3.5 rounds to 4", {kDecimal, 2, 3, 1},
                  packed("35", false, 2), "ZZZ", "  4"},
        ValueCase{"a carry through nines adds an integer digit", {kDecimal, 3, 5, 2},
                  packed("9996", false, 3), "ZZZ.Z", "100.0"},
        ValueCase{"a carry past the first position is all *", {kDecimal, 3, 4, 2},
                  packed("9996", false, 3), "ZZ.Z", "****"},
        ValueCase{"parentheses around a negative value", {kInteger, 2, 5, 0}, int16(-5), "(ZZZ)",
                  "  (5)"},
        ValueCase{"parentheses stay blank for a positive value", {kInteger, 2, 5, 0}, int16(5),
                  "(ZZZ)", "   5 "},
        ValueCase{"braces around a negative value", {kInteger, 2, 5, 0}, int16(-12), "{ZZZ}",
                  " {12}"},
        ValueCase{"front + shows + for a positive value", {kInteger, 2, 4, 0}, int16(5), "+ZZZ",
                  "  +5"},
        ValueCase{"trailing - shows a blank for a positive value", {kInteger, 2, 4, 0}, int16(5),
                  "ZZZ-", "  5 "},
        ValueCase{"trailing - shows - for a negative value", {kInteger, 2, 4, 0}, int16(-5),
                  "ZZZ-", "  5-"},
        ValueCase{"trailing + shows + for a positive value", {kInteger, 2, 4, 0}, int16(5), "ZZZ+",
                  "  5+"},
        ValueCase{"a 9 position shows 0 and so does every position after it",
                  {kInteger, 2, 5, 0}, int16(42), "Z9ZZZ", " 0042"},
        ValueCase{"the last integer position shows at least 0", {kDecimal, 2, 6, 2},
                  packed("5", false, 2), "ZZZ.ZZ", "  0.05"},
        ValueCase{"literals among leading blanks stay blank", {kDecimal, 4, 9, 2},
                  packed("500", false, 4), "ZZ,ZZZ.ZZ", "     5.00"},
        ValueCase{"literals after the first digit are shown", {kDecimal, 4, 9, 2},
                  packed("1234567", false, 4), "ZZ,ZZZ.ZZ", "12,345.67"},
        ValueCase{"a literal in the first position is always shown", {kInteger, 2, 7, 0},
                  int16(5), "$ZZ,ZZZ", "     $5"},
        ValueCase{"INTEGER under a point: its last digits go after the point",
                  {kInteger, 2, 6, 0}, int16(12345), "ZZZ.ZZ", "123.45"},
        ValueCase{"INTEGER under a point: missing places show 0", {kInteger, 2, 6, 0}, int16(12),
                  "ZZZ.ZZ", " 12.00"},
        ValueCase{"INTEGER of four bytes", {kInteger, 4, -20, 0}, int32(-2000000000),
                  "-ZZZZZZZZZZ", pad("-2000000000")},
        ValueCase{"NUMERIC: J in the last place is a negative 1", {kNumeric, 3, 6, 0},
                  text("12J"), "-ZZZZ", "  -121"},
        ValueCase{"NUMERIC: { in the last place is a positive 0", {kNumeric, 4, 6, 2},
                  text("012{"), "-ZZ.ZZ", "  1.20"},
        ValueCase{"NUMERIC starting with NUL is zero", {kNumeric, 4, 6, 2},
                  Bytes{0, '9', '9', '9'}, "-ZZ.ZZ", "  0.00"},
        ValueCase{"a number without a mask shows its plain digits", {kDecimal, 5, 10, 2},
                  packed("125050", true, 5), std::nullopt, "  -1250.50"},
        ValueCase{"a number without a mask that does not fit is all *", {kInteger, 4, 3, 0},
                  int32(12345), std::nullopt, "***"},
        ValueCase{"centred in the field", {kInteger, 2, 8, 0, true}, int16(42), "ZZZZ",
                  "   42   "}));

// Floats round half up on their exact binary value, unlike the packed decimals: 0.125 gives 0.13,
// yet 2.675 gives 2.67 because the stored double lies just below the half. BFLOAT keeps its
// exponent in the last byte, offset by 128, and the sign in the top bit of the byte before it,
// where the mantissa has an implied leading one. So 0x20, 0x84 is 0.625 times 2 to the 4th, or 10,
// and 0xA0, 0x82 is minus 0.625 times 4, or -2.5.
INSTANTIATE_TEST_SUITE_P(
    Floats, FormatValue,
    ::testing::Values(
        ValueCase{"FLOAT fixed form under a wide mask", {kFloat, 8, -20, 2}, ieee8(1234.5),
                  "-ZZZZZZZZZZZZZZZZ.ZZ", pad("1234.50")},
        ValueCase{"FLOAT fixed form rounds half up at the first place left out",
                  {kFloat, 8, 6, 2}, ieee8(0.125), "ZZZ.ZZ", "  0.13"},
        ValueCase{"FLOAT fixed form rounds the exact binary value (2.675 is 2.67499...)",
                  {kFloat, 8, 6, 2}, ieee8(2.675), "ZZZ.ZZ", "  2.67"},
        ValueCase{"FLOAT digits are exact far past 17 places", {kFloat, 8, -24, 20},
                  ieee8(0.1), "ZZ.ZZZZZZZZZZZZZZZZZZZZ", pad("0.10000000000000000555", 24)},
        ValueCase{"a FLOAT too large for its default mask is all *", {kFloat, 8, 13, 0},
                  ieee8(1234.5), "-Z.ZZZZZE+ZZZ", "*************"},
        ValueCase{"exponent form of an 8-byte FLOAT: three exponent digits",
                  {kFloat, 8, -13, 0x83}, ieee8(1234.5), std::nullopt, pad("1.235E+003", 13)},
        ValueCase{"exponent form of a 4-byte FLOAT: two exponent digits",
                  {kFloat, 4, -13, 0x83}, ieee4(1234.5F), std::nullopt, pad("1.235E+03", 13)},
        ValueCase{"exponent form: a carry moves the exponent", {kFloat, 8, 11, 0x83},
                  ieee8(9.9999), std::nullopt, " 1.000E+001"},
        ValueCase{"exponent form of a small negative value", {kFloat, 8, -13, 0x82},
                  ieee8(-0.00012), std::nullopt, pad("-1.20E-004", 13)},
        ValueCase{"exponent form of zero", {kFloat, 4, 9, 0x83}, ieee4(0.0F), std::nullopt,
                  "0.000E+00"},
        ValueCase{"exponent form wider than the field is all *", {kFloat, 8, 6, 0x83},
                  ieee8(1.0), std::nullopt, "******"},
        ValueCase{"a NaN is all *", {kFloat, 8, 6, 2},
                  ieee8(std::numeric_limits<double>::quiet_NaN()), "ZZZ.ZZ", "******"},
        ValueCase{"BFLOAT 4 bytes: 10", {kBfloat, 4, 5, 1}, Bytes{0x00, 0x00, 0x20, 0x84},
                  "ZZZ.Z", " 10.0"},
        ValueCase{"BFLOAT 4 bytes: -2.5, the sign in the third byte", {kBfloat, 4, 6, 2},
                  Bytes{0x00, 0x00, 0xA0, 0x82}, "-ZZ.ZZ", " -2.50"},
        ValueCase{"BFLOAT exponent byte 0 is zero", {kBfloat, 4, 6, 2},
                  Bytes{0x12, 0x34, 0x56, 0x00}, "-ZZ.ZZ", "  0.00"},
        ValueCase{"BFLOAT 8 bytes keeps its 56-bit mantissa", {kBfloat, 8, -24, 20},
                  Bytes{0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D},
                  "ZZ.ZZZZZZZZZZZZZZZZZZZZ", pad("0.10000000000000000035", 24)},
        ValueCase{"BFLOAT exponent form has two exponent digits at 8 bytes too",
                  {kBfloat, 8, -13, 0x82}, Bytes{0, 0, 0, 0, 0, 0, 0x20, 0x84}, std::nullopt,
                  pad("1.00E+01", 13)}));

// A mask shorter than the field leaves the rest untouched, hence the ## after eight characters in
// a field of ten. Upper-case names close up, and the blanks they free are written at the end: May
// under nine M gives up six places, so the 18-character mask yields 12 characters and six blanks.
// Errors differ by kind: a zero day or month in a date that is not zero fills the field with
// stars, while month 13 is still shown, as January. With an a in the mask, 13:05:09 becomes
// 01:05:09 pm.
INSTANTIATE_TEST_SUITE_P(
    DatesTimesLogical, FormatValue,
    ::testing::Values(
        ValueCase{"a date of the current century", {kDate, 4, 8, 0}, date(31, 12, 1989),
                  "mm/dd/yy", "12/31/89"},
        ValueCase{"a two-digit year of another century shows **", {kDate, 4, 8, 0},
                  date(31, 12, 1989), "mm/dd/yy", "12/31/**", &k2000s},
        ValueCase{"four-digit year", {kDate, 4, 10, 0}, date(31, 12, 1989), "mm/dd/yyyy",
                  "12/31/1989", &k2000s},
        ValueCase{"b: shows a blank field for a zero date", {kDate, 4, 8, 0}, date(0, 0, 0),
                  "b:mm/dd/yy", "        "},
        ValueCase{"b: is not part of the mask for other dates", {kDate, 4, 10, 0},
                  date(1, 2, 1990), "b:mm/dd/yy", "02/01/90##"},
        ValueCase{"a zero date without b: shows zeros", {kDate, 4, 8, 0}, date(0, 0, 0),
                  "mm/dd/yy", "00/00/00", &k2000s},
        ValueCase{"day 0 in a date that is not zero is all *", {kDate, 4, 10, 0},
                  date(0, 12, 1989), "mm/dd/yy", "**********"},
        ValueCase{"month 0 in a date that is not zero is all *", {kDate, 4, 8, 0},
                  date(5, 0, 1989), "mm/dd/yy", "********"},
        ValueCase{"three m: the month name cut to three", {kDate, 4, 12, 0}, date(31, 12, 1989),
                  "mmm dd, yyyy", "Dec 31, 1989"},
        ValueCase{"lower-case month name keeps its blanks", {kDate, 4, 12, 0}, date(5, 5, 1989),
                  "mmmmmmmmm dd", "May       05"},
        ValueCase{"upper-case month name closes up", {kDate, 4, 18, 0}, date(5, 5, 1989),
                  "MMMMMMMMM dd, yyyy", "May 05, 1989      "},
        ValueCase{"a month outside 1 to 12 is named January", {kDate, 4, 7, 0},
                  date(5, 13, 1989), "mmm  dd", "Jan  05"},
        ValueCase{"weekday name", {kDate, 4, 12, 0}, date(31, 12, 1989), "www mm/dd/yy",
                  "Sun 12/31/89"},
        ValueCase{"upper-case weekday name closes up", {kDate, 4, 16, 0}, date(31, 12, 1989),
                  "WWWWWWWWW, mm/dd", "Sunday, 12/31   "},
        ValueCase{"a weekday name as long as its letters", {kDate, 4, 16, 0}, date(3, 5, 1989),
                  "WWWWWWWWW, mm/dd", "Wednesday, 05/03"},
        ValueCase{"B in the mask stays blank", {kDate, 4, 10, 0}, date(31, 12, 1989),
                  "mmBddByy", "12 31 89##"},
        ValueCase{"time on the 24-hour clock", {kTime, 4, 11, 0}, time_of(13, 5, 9, 7),
                  "hh:mm:ss.uu", "13:05:09.07"},
        ValueCase{"a with the hours: pm and the 12-hour clock", {kTime, 4, 11, 0},
                  time_of(13, 5, 9, 0), "hh:mm:ss am", "01:05:09 pm"},
        ValueCase{"midnight on the 12-hour clock is 12 am", {kTime, 4, 8, 0},
                  time_of(0, 30, 0, 0), "hh:mm am", "12:30 am"},
        ValueCase{"noon is 12 pm", {kTime, 4, 8, 0}, time_of(12, 0, 0, 0), "hh:mm am",
                  "12:00 pm"},
        ValueCase{"a date left-aligned with a negative width", {kDate, 4, -12, 0},
                  date(31, 12, 1989), "  mm/dd/yy  ", "12/31/89    "},
        ValueCase{"LOGICAL false shows the text after the -", {kLogical, 1, 7, 0}, {0},
                  "True-False", "False  "},
        ValueCase{"LOGICAL true shows the text before the -", {kLogical, 1, -7, 0}, {1},
                  "Yes-No", "Yes    "},
        ValueCase{"LOGICAL under a mask without - is blank", {kLogical, 1, 4, 0}, {1}, "Yes",
                  "    "},
        ValueCase{"LOGICAL without a mask uses True-False", {kLogical, 1, 5, 0}, {1},
                  std::nullopt, "True "}));

// Left-aligned text copies the value with its own trailing blanks and stops, so eight bytes in a
// field of 12 leave four # behind. Right alignment drops those blanks first. LSTRING starts with a
// length byte: it claims 9, but size 6 leaves room for 5 characters, so ABCDE is shown. Its
// literal is split after \x09 because the hex escape would otherwise swallow the letters A to F as
// further digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, FormatValue,
    ::testing::Values(
        ValueCase{"STRING left-aligned: the field ends after the text", {kString, 8, -12, 0},
                  text("Smith   "), std::nullopt, "Smith   ####"},
        ValueCase{"STRING right-aligned without its trailing blanks", {kString, 8, 8, 0},
                  text("Smith   "), std::nullopt, "   Smith"},
        ValueCase{"STRING cut to the width", {kString, 8, -3, 0}, text("Smith   "),
                  std::nullopt, "Smi"},
        ValueCase{"NUL bytes become blanks", {kString, 3, -3, 0}, text(std::string("A\0B", 3)),
                  std::nullopt, "A B"},
        ValueCase{"LSTRING: a length past size - 1 is cut", {kLstring, 6, -6, 0},
                  text("\x09" "ABCDEFG"), std::nullopt, "ABCDE#"},
        ValueCase{"ZSTRING up to its NUL", {kZstring, 5, -4, 0}, text(std::string("AB\0CD", 5)),
                  std::nullopt, "AB##"},
        ValueCase{"NOTE leaves the field as the caller filled it", {kNote, 10, 4, 0},
                  text("note text"), std::nullopt, "####"}));

// ---- format_constant ----

struct ConstantCase {
  const char* what;
  ValueFormat format;
  Bytes value;
  std::string mask;
  // Overflow and a blanked date give an empty text here, which the test turns into 20 blanks.
  std::string typed;  // before blank-filling to 20
  const Clock* clock = &k1990s;
};
void PrintTo(const ConstantCase& c, std::ostream* os) { *os << c.what; }

class FormatConstant : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(FormatConstant, TypesTheCharacters) {
  const ConstantCase& c = GetParam();
  // The comparison covers the full 20 characters, so missing blank-filling fails as well as a
  // wrong character.
  EXPECT_EQ(format_constant(c.format, c.value, c.mask, *c.clock), pad(c.typed));
}

INSTANTIATE_TEST_SUITE_P(
    Constants, FormatConstant,
    ::testing::Values(
        ConstantCase{"DECIMAL -1250.50 under the default mask", {kDecimal, 5, -20, 2},
                     packed("125050", true, 5), "", "-125050"},
        ConstantCase{"MONEY under the default mask loses $ and the point", {kMoney, 5, -20, 2},
                     packed("125050", false, 5), "", "125050"},
        ConstantCase{"INTEGER of one byte", {kInteger, 1, -20, 0}, {200}, "", "200"},
        ConstantCase{"INTEGER -7", {kInteger, 2, -20, 0}, int16(-7), "", "-7"},
        ConstantCase{"overflow is typed as nothing", {kInteger, 2, -20, 0}, int16(12345),
                     "ZZZ", ""},
        ConstantCase{"the mask given is used", {kDecimal, 4, -20, 2}, packed("1234567", false, 4),
                     "$ZZ,ZZZ.ZZ", "1234567"},
        ConstantCase{"date of the 1900s while the clock is in the 1900s", {kDate, 4, -20, 0},
                     date(31, 12, 1989), "", "123189"},
        ConstantCase{"date of the 1900s while the clock is in the 2000s", {kDate, 4, -20, 0},
                     date(31, 12, 1989), "", "1231", &k2000s},
        ConstantCase{"zero date under b: is typed as nothing", {kDate, 4, -20, 0}, date(0, 0, 0),
                     "b:mm/dd/yy", ""},
        ConstantCase{"time under the default mask", {kTime, 4, -20, 0}, time_of(13, 5, 9, 0), "",
                     "130509"},
        ConstantCase{"LOGICAL keeps its letters", {kLogical, 1, -20, 0}, {0}, "", "False"},
        ConstantCase{"NUMERIC under its default mask", {kNumeric, 4, -20, 2}, text("012{"), "",
                     "120"},
        ConstantCase{"FLOAT default mask keeps E and + of the literals", {kFloat, 8, -20, 5},
                     ieee8(1.5), "", "150000E+000"},
        ConstantCase{"STRING keeps its characters", {kString, 6, -20, 0}, text("A-1 x "), "",
                     "A-1 x "}));

// ---- display widths and default masks ----

struct DefaultCase {
  std::uint8_t type;
  std::uint16_t size;
  std::uint8_t decimals;
  // The full display width, which may exceed the length of the mask, as for NUMERIC of 30 bytes,
  // or fall below it, as for LOGICAL.
  std::uint16_t width;
  std::string mask;
};
// The decimals go through int because a std::uint8_t would be streamed as a character instead of a
// number.
void PrintTo(const DefaultCase& c, std::ostream* os) {
  *os << dictionary::type_text(c.type) << " size " << c.size << " decimals "
      << int{c.decimals};
}

class DefaultMasks : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultMasks, WidthAndMask) {
  const DefaultCase& c = GetParam();
  const std::uint16_t w = display_width(c.type, c.size, c.decimals);
  EXPECT_EQ(w, c.width);
  // The mask is asked for with at most 20 characters: NUMERIC of 30 bytes is 31 wide but passes
  // 20. The limit is no plain cut for each type, since LOGICAL passes 5 and still gets the whole
  // of True-False. The explicit template argument is needed because w and 20 have different types.
  EXPECT_EQ(default_mask(c.type, c.size, c.decimals, std::min<std::size_t>(w, 20)), c.mask);
}

// Widths follow from the digits a value can hold. A DECIMAL of 5 bytes has ten half-bytes, one of
// them the sign, so nine digits; with the minus and the point that makes 11, and MONEY adds the $
// for 12. MONEY of 10 bytes stops at 16 rather than growing to 22. INTEGER of one byte is unsigned
// and needs three places, two bytes need five and a sign. LSTRING and ZSTRING are one narrower
// than their size, for the length byte and the NUL.
INSTANTIATE_TEST_SUITE_P(
    Types, DefaultMasks,
    ::testing::Values(DefaultCase{kDecimal, 5, 2, 11, "-ZZZZZZZ.ZZ"},
                      DefaultCase{kMoney, 5, 2, 12, "-$ZZZZZZZ.ZZ"},
                      DefaultCase{kDecimal, 5, 0, 10, "-ZZZZZZZZZ"},
                      DefaultCase{kMoney, 10, 2, 16, "-$ZZZZZZZZZZZ.ZZ"},
                      DefaultCase{kInteger, 1, 0, 3, "ZZZ"},
                      DefaultCase{kInteger, 2, 0, 6, "-ZZZZZ"},
                      DefaultCase{kInteger, 4, 0, 11, "-ZZZZZZZZZZ"},
                      DefaultCase{kFloat, 8, 0, 13, "-Z.ZZZZZE+ZZZ"},
                      DefaultCase{kFloat, 4, 0, 13, "-Z.ZZZZZZE+ZZ"},
                      DefaultCase{kBfloat, 8, 0, 13, "-Z.ZZZZZZE+ZZ"},
                      DefaultCase{kNumeric, 6, 2, 8, "-ZZZZ.ZZ"},
                      DefaultCase{kNumeric, 6, 0, 7, "-ZZZZZZ"},
                      DefaultCase{kNumeric, 30, 0, 31, "-ZZZZZZZZZZZZZZZZZZZ"},
                      DefaultCase{kDate, 4, 0, 8, "mm/dd/yy"},
                      DefaultCase{kTime, 4, 0, 8, "hh:mm:ss"},
                      DefaultCase{kLogical, 1, 0, 5, "True-False"},
                      DefaultCase{kString, 12, 0, 12, ""},
                      DefaultCase{kLstring, 10, 0, 9, ""},
                      DefaultCase{kZstring, 10, 0, 9, ""},
                      DefaultCase{kNote, 100, 0, 0, ""}));

// Short or empty value bytes read as zero, never past the span.
TEST(FormatValueBounds, ShortValuesReadAsZero) {
  std::string field(20, ' ');
  // Runs through the type codes 0 to 15 by number, whether or not the tables above have a row for
  // them.
  for (std::uint8_t type = 0; type <= 15; ++type) {
    for (int size : {0, 1, 2, 3, 4, 8, 200}) {
      // Resets the field so that no combination starts from the text of the one before.
      std::fill(field.begin(), field.end(), ' ');
      const auto s = static_cast<std::uint16_t>(size);
      // The value is empty while the declared size goes up to 200, so a read that follows the size
      // instead of the span would run out of bounds. Places of 0x85 send floats through the
      // exponent form.
      format_value({type, s, -20, 0x85}, {}, field, "-ZZZ.ZZ", k1990s);
      EXPECT_EQ(field.size(), 20u);
      // One byte is partial data for the sizes from 2 up. The result is not compared; the call
      // only has to return.
      format_constant({type, s, -20, 3}, Bytes{0x42}, "", k1990s);
    }
  }
}

}  // namespace
}  // namespace lorvik::translator
