#include "translator/date_time_mask.h"

#include <array>

namespace lorvik::translator {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The mask the letters are read from: "b:" and any other two characters
// before a ":" in second place are not part of it.
std::string_view usable_mask(std::string_view mask) {
  return mask.size() >= 2 && mask[1] == ':' ? mask.substr(2) : mask;
}

std::size_t first_of(std::string_view mask, char lower) {
  const char upper = static_cast<char>(lower - 'a' + 'A');
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == lower || mask[i] == upper) return i;
  }
  return std::string_view::npos;
}

// The letters of one kind, either case, from `from` to the end.
std::size_t count_from(std::string_view mask, std::size_t from, char lower) {
  const char upper = static_cast<char>(lower - 'a' + 'A');
  std::size_t n = 0;
  for (std::size_t i = from; i < mask.size(); ++i) n += mask[i] == lower || mask[i] == upper;
  return n;
}

// Writes `text` over the output from `at`, as far as the output reaches.
void put(std::string& out, std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && at + i < out.size(); ++i) out[at + i] = text[i];
}

std::string two_digits(unsigned v) {
  v %= 100;
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

std::string four_digits(unsigned v) {
  v %= 10000;
  return two_digits(v / 100) + two_digits(v % 100);
}

// A name cut or blank-filled to `width`.
std::string fitted(std::string_view name, std::size_t width) {
  std::string s(name.substr(0, width));
  s.resize(width, ' ');
  return s;
}

// 0 Sunday ... 6 Saturday, proleptic Gregorian calendar; a month outside 1-12
// counts as January.
unsigned weekday(const DateValue& d) {
  const int month = d.month >= 1 && d.month <= 12 ? d.month : 1;
  long y = static_cast<long>(d.year) - (month <= 2 ? 1 : 0);
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long year_of_era = y - era * 400;
  const long shifted_month = month > 2 ? month - 3 : month + 9;
  const long day_of_year = (153 * shifted_month + 2) / 5 + static_cast<long>(d.day) - 1;
  const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const long days = era * 146097 + day_of_era - 719468;  // from 1 January 1970, a Thursday
  return static_cast<unsigned>(((days + 4) % 7 + 7) % 7);
}

// The last pass: a blank or "B" in the output stays blank where the mask has
// that same character, "w", or "m" of a month name; it is removed where the
// mask has "M" of a month name or "W" of a weekday name (blanks come in at
// the end); everywhere else it is a "0".
std::string last_pass(const std::string& out, std::string_view mask, bool month_name,
                      bool weekday_name) {
  std::string result;
  result.reserve(out.size());
  std::size_t removed = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c != ' ' && c != 'B') {
      result += c;
      continue;
    }
    const char m = mask[i];
    if (m == c || m == 'w' || (m == 'm' && month_name)) {
      result += ' ';
    } else if ((m == 'M' && month_name) || (m == 'W' && weekday_name)) {
      ++removed;
    } else {
      result += '0';
    }
  }
  result.append(removed, ' ');
  return result;
}

}  // namespace

std::optional<std::string> apply_date_mask(const DateValue& date, std::string_view full_mask,
                                           int current_year) {
  const bool all_zero = date.day == 0 && date.month == 0 && date.year == 0;
  const std::string_view mask = usable_mask(full_mask);
  if (full_mask.substr(0, 2) == "b:" && all_zero) return std::string(mask.size(), ' ');

  const std::size_t day_at = mask.find('d');
  const std::size_t month_at = first_of(mask, 'm');
  if (day_at != std::string_view::npos && date.day == 0 && (date.month != 0 || date.year != 0)) {
    return std::nullopt;
  }
  if (month_at != std::string_view::npos && date.month == 0 && (date.day != 0 || date.year != 0)) {
    return std::nullopt;
  }

  std::string out(mask);
  if (day_at != std::string_view::npos) put(out, day_at, two_digits(date.day));
  bool month_name = false;
  if (month_at != std::string_view::npos) {
    const std::size_t letters = count_from(mask, month_at, 'm');
    if (letters == 2) {
      put(out, month_at, two_digits(date.month));
    } else {
      const std::string_view name =
          date.month >= 1 && date.month <= 12 ? kMonths[date.month - 1u] : kMonths[0];
      put(out, month_at, fitted(name, letters));
      month_name = true;
    }
  }
  bool weekday_name = false;
  if (const std::size_t at = first_of(mask, 'w'); at != std::string_view::npos) {
    put(out, at, fitted(kWeekdays[weekday(date)], count_from(mask, at, 'w')));
    weekday_name = true;
  }
  if (const std::size_t at = mask.find('y'); at != std::string_view::npos) {
    if (at + 2 < mask.size() && mask[at + 2] == 'y') {
      put(out, at, four_digits(date.year));
    } else if (date.year / 100 == current_year / 100 || all_zero) {
      put(out, at, two_digits(date.year));
    } else {
      put(out, at, "**");
    }
  }
  return last_pass(out, mask, month_name, weekday_name);
}

std::string apply_time_mask(const TimeValue& time, std::string_view full_mask) {
  const bool all_zero =
      time.hundredths == 0 && time.seconds == 0 && time.minutes == 0 && time.hours == 0;
  const std::string_view mask = usable_mask(full_mask);
  if (full_mask.substr(0, 2) == "b:" && all_zero) return std::string(mask.size(), ' ');

  std::string out(mask);
  if (const std::size_t at = mask.find('u'); at != std::string_view::npos) {
    put(out, at, two_digits(time.hundredths));
  }
  if (const std::size_t at = mask.find('s'); at != std::string_view::npos) {
    put(out, at, two_digits(time.seconds));
  }
  if (const std::size_t at = mask.find('m'); at != std::string_view::npos) {
    put(out, at, two_digits(time.minutes));
  }
  unsigned hours = time.hours;
  if (const std::size_t at = mask.find('a'); at != std::string_view::npos) {
    put(out, at, hours < 12 ? "am" : "pm");
    if (hours > 12) hours -= 12;
    if (hours == 0) hours = 12;
  }
  if (const std::size_t at = mask.find('h'); at != std::string_view::npos) {
    put(out, at, two_digits(hours));
  }
  return last_pass(out, mask, false, false);
}

}  // namespace lorvik::translator
