// The date and time masks of the value formatter.
//
//   Date letters: d day, m/M month (two "m": digits, more or fewer: the name),
//   w/W weekday name, y year ("yyyy" four digits); M and W names close up
//   their trailing blanks.  Time letters: h hours, m minutes, s seconds,
//   u hundredths, a am/pm (and the 12-hour clock).  A mask beginning "b:"
//   shows a blank field for an all-zero value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lorvik::translator {

// The four value bytes: day, month, year (little-endian word).
struct DateValue {
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;
};
// The four value bytes: hundredths, seconds, minutes, hours.
struct TimeValue {
  std::uint8_t hundredths = 0;
  std::uint8_t seconds = 0;
  std::uint8_t minutes = 0;
  std::uint8_t hours = 0;
};

// The value under the mask, as many characters as the mask has once a
// two-character prefix ("b:") is removed.  nullopt for a date with a day or
// month of 0 that is not all zero: the caller fills its field with "*".  A
// two-digit year shows "**" unless it lies in the century of `current_year`
// (or the date is all zero).
std::optional<std::string> apply_date_mask(const DateValue& date, std::string_view mask,
                                           int current_year);
std::string apply_time_mask(const TimeValue& time, std::string_view mask);

}  // namespace lorvik::translator
