/*
 * Formats the eight bytes of a summary constant into a blank-filled field and cuts the blanks off
 * both ends.
 */
#include "translator/layout_constant.h"

#include "dictionary/records.h"
#include "translator/value_format.h"

namespace lorvik::translator {

namespace {

constexpr std::string_view kConstantMask = "-ZZZZZZ.ZZZZZ";
// The sign, six integer places, point and five decimals of the mask make up these 13 columns, so
// the three constants change together.
constexpr std::int16_t kConstantColumns = 13;
constexpr std::uint8_t kConstantDecimals = 5;

}  // namespace

std::optional<std::string> summary_constant_text(const std::array<std::uint8_t, 8>& value) {
  const ValueFormat format{dictionary::code_of(dictionary::Type::float_), 8, kConstantColumns,
                           kConstantDecimals};
  std::string field(kConstantColumns, ' ');
  format_value(format, value, field, kConstantMask, system_clock());
  const std::size_t first = field.find_first_not_of(' ');
  // A field left wholly blank gives an empty string, not nullopt, so the caller does not take it
  // for a failure.
  if (first == std::string::npos) return std::string();
  return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

}  // namespace lorvik::translator
