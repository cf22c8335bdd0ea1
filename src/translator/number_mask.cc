/*
 * Formats decimal numbers held as digit strings, so no floating point is involved.
 * split_decimal_places makes a DecimalDigits from raw digits and a count of decimals; plain_number
 * or apply_number_mask then turns it into text. The masked result is as wide as the mask without
 * its trailing blanks, and no value means that the number does not fit. An integer part without
 * digits stands for zero throughout.
 */
#include "translator/number_mask.h"

#include <algorithm>
#include <vector>

namespace lorvik::translator {

namespace {

enum class SignForm { none, parentheses, braces, front, back };

bool is_digit_position(char c) { return c == 'Z' || c == '9'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view without_leading_zeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// The mask must not be empty, as front() and back() are read. A front sign wins over a back one,
// so in "-ZZ-" the last "-" is an ordinary literal.
SignForm sign_form_of(std::string_view m) {
  const std::size_t n = m.size();
  if (n >= 2 && m.front() == '(' && m.back() == ')') return SignForm::parentheses;
  if (n >= 2 && m.front() == '{' && m.back() == '}') return SignForm::braces;
  if (m.front() == '-' || m.front() == '+') return SignForm::front;
  if (m.back() == '-' || m.back() == '+') return SignForm::back;
  return SignForm::none;
}

// Step 8: a literal prefix (a front sign, "$") parted from the first digit by
// blanks moves right to stand directly before it.
void close_up_prefix(std::string& out) {
  // For "-  12" the first digit is at 3 and the prefix is "-"; blanks fill 0 to 2 and the sign
  // lands at 2, giving "  -12". The length does not change.
  const std::size_t first_digit =
      static_cast<std::size_t>(std::find_if(out.begin(), out.end(), is_digit) - out.begin());
  if (first_digit == out.size()) return;
  std::size_t start = 0;
  while (start < first_digit && out[start] == ' ') ++start;
  std::size_t end = start;
  while (end < first_digit && out[end] != ' ') ++end;
  // Nothing to move: there is no prefix, or it already touches the digit.
  if (end == start || end == first_digit) return;
  for (std::size_t i = end; i < first_digit; ++i) {
    if (out[i] != ' ') return;
  }
  const std::string prefix = out.substr(start, end - start);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(start),
            out.begin() + static_cast<std::ptrdiff_t>(first_digit), ' ');
  out.replace(first_digit - prefix.size(), prefix.size(), prefix);
}

}  // namespace

void add_one(std::string& digits) {
  // Carries from the right: "199" becomes "200". If every digit was 9, or there was none, a "1" is
  // put in front, so "99" becomes "100" and the caller must expect a longer string.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

DecimalDigits split_decimal_places(bool negative, std::string_view text, std::size_t decimals) {
  DecimalDigits d;
  d.negative = negative;
  // Too few digits are filled up on the left: "5" with 2 decimals has the fraction "05" and an
  // empty integer. "00123" with 2 splits into "1" and "23", leading zeros gone.
  if (text.size() <= decimals) {
    d.fraction.assign(decimals - text.size(), '0');
    d.fraction.append(text);
  } else {
    d.integer = std::string(without_leading_zeros(text.substr(0, text.size() - decimals)));
    d.fraction = std::string(text.substr(text.size() - decimals));
  }
  return d;
}

std::string plain_number(const DecimalDigits& number, bool point) {
  std::string text = number.negative ? "-" : "";
  text += number.integer.empty() ? "0" : number.integer;
  // Without point the fraction is dropped, not rounded.
  if (point) text += "." + number.fraction;
  return text;
}

std::optional<std::string> apply_number_mask(const DecimalDigits& number, std::string_view mask,
                                             bool integer_value) {
  const std::string_view m = without_trailing_blanks(mask);
  if (m.empty()) return std::string();
  const SignForm form = sign_form_of(m);
  // A negative number needs a place for its sign; without one it is refused rather than shown as
  // positive.
  if (number.negative && form == SignForm::none) return std::nullopt;

  // The body: the mask without its sign positions.
  std::size_t body_begin = 0;
  std::size_t body_end = m.size();
  if (form == SignForm::parentheses || form == SignForm::braces) {
    body_begin = 1;
    body_end = m.size() - 1;
  } else if (form == SignForm::front) {
    body_begin = 1;
  } else if (form == SignForm::back) {
    body_end = m.size() - 1;
  }
  // With no "." in the body, point stays at body_end and every digit position counts as an integer
  // one.
  std::size_t point = body_end;
  for (std::size_t i = body_begin; i < body_end; ++i) {
    if (m[i] == '.') {
      point = i;
      break;
    }
  }
  std::vector<std::size_t> integer_positions;
  std::size_t fraction_positions = 0;
  for (std::size_t i = body_begin; i < body_end; ++i) {
    if (!is_digit_position(m[i])) continue;
    if (i < point) {
      integer_positions.push_back(i);
    } else {
      ++fraction_positions;
    }
  }

  std::string integer = number.integer;
  std::string fraction = number.fraction;
  // Under "ZZ9.99", 12345 splits into "123" and "45" and shows as 123.45. With 123456 the fraction
  // is "456" and the rounding below makes it 123.46. An integer that fits the positions before the
  // point is not split.
  if (integer_value && point != body_end && integer.size() > integer_positions.size()) {
    // An INTEGER under a mask with a point: its last digits go after it.
    fraction = integer.substr(integer_positions.size());
    integer.resize(integer_positions.size());
  }
  if (integer.size() > integer_positions.size()) return std::nullopt;

  // The digits shown: the integer and the fraction cut or filled with "0" to
  // the positions after the point, rounded at the first digit left out (6 to
  // 9 up, 5 up after an odd digit).
  std::string shown = integer + fraction.substr(0, std::min(fraction.size(), fraction_positions));
  shown.append(fraction_positions - std::min(fraction.size(), fraction_positions), '0');
  std::size_t integer_digits = integer.size();
  if (fraction.size() > fraction_positions) {
    const char left_out = fraction[fraction_positions];
    const char before = shown.empty() ? '0' : shown.back();
    // With two places .125 stays .12, since 2 is even, and .135 becomes .14. Digits after the
    // first one left out play no part.
    if (left_out >= '6' || (left_out == '5' && (before - '0') % 2 == 1)) {
      const std::size_t length = shown.size();
      add_one(shown);
      // A carry out of the top digit lengthens the integer part: 9.96 under "Z9.9" has "99" shown,
      // which becomes "100" with two integer digits, so 10.0. Under "9.9" the extra digit has no
      // position and the check below refuses it.
      if (shown.size() > length) ++integer_digits;
    }
  }
  if (integer_digits > integer_positions.size()) return std::nullopt;

  std::string out(m.size(), ' ');
  // The number is set flush right, so this many leading integer positions have no digit of their
  // own.
  const std::size_t blank_integer_positions = integer_positions.size() - integer_digits;
  std::size_t next_integer = 0;  // index into integer_positions
  std::size_t next_digit = 0;    // index into shown
  bool shown_any = false;        // a digit other than a leading blank has been placed
  bool nine_reached = false;
  for (std::size_t i = body_begin; i < body_end; ++i) {
    const char c = m[i];
    if (is_digit_position(c) && i < point) {
      const std::size_t k = next_integer++;
      if (k >= blank_integer_positions) {
        out[i] = shown[next_digit++];
        shown_any = true;
      } else {
        if (c == '9') nine_reached = true;
        // Zeros fill from the first "9" on, and the last integer position is never blank: 5 under
        // "Z999" gives " 005", and 0 under "ZZZ" gives "  0".
        if (nine_reached || k + 1 == integer_positions.size()) {
          out[i] = '0';
          shown_any = true;
        }
      }
    } else if (is_digit_position(c)) {
      out[i] = shown[next_digit++];
      shown_any = true;
    } else if (i == point) {
      out[i] = '.';
      // A literal among leading blanks stays blank: under "Z,ZZ9", 1234 gives "1,234" but 12 gives
      // "   12". Literals ahead of the first integer position, such as "$", are kept.
      shown_any = true;
    } else if (i == body_begin || shown_any || next_integer == 0) {
      out[i] = c;
    }
  }

  switch (form) {
    case SignForm::parentheses:
    case SignForm::braces:
      // A number that is not negative leaves both places blank, so columns keep their width.
      if (number.negative) {
        out.front() = m.front();
        out.back() = m.back();
      }
      break;
    case SignForm::front:
      out.front() = number.negative ? '-' : (m.front() == '+' ? '+' : ' ');
      break;
    case SignForm::back:
      out.back() = number.negative ? '-' : (m.back() == '+' ? '+' : ' ');
      break;
    case SignForm::none:
      break;
  }
  // Has to come after the sign is placed, as the sign is part of the prefix: -5 under "(ZZ9)" is
  // "(  5)" here and becomes "  (5)".
  close_up_prefix(out);
  return out;
}

}  // namespace lorvik::translator
