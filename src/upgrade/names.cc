/*
 * Judges and mends fixed-width dictionary names. slot_of maps a character to its place in
 * kInvalidNameCharacters, and both the validity tests and the replacement table go through it, so
 * the list alone decides which characters are refused and which can be replaced. Mending does not
 * promise a valid name: fix_name answers whether the result is still invalid.
 */
#include "upgrade/names.h"

#include <algorithm>

namespace lorvik::upgrade {

namespace {

std::optional<std::size_t> slot_of(char c) {
  const auto it = std::find(kInvalidNameCharacters.begin(), kInvalidNameCharacters.end(), c);
  if (it == kInvalidNameCharacters.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kInvalidNameCharacters.begin());
}

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

bool is_invalid_name_character(char c) { return slot_of(c).has_value(); }

bool name_is_invalid(std::span<const char, kNameWidth> name) {
  if ((name[0] >= '0' && name[0] <= '9') || is_white_space(name[0])) return true;
  return std::any_of(name.begin(), name.end(), is_invalid_name_character);
}

std::string why_invalid(std::span<const char, kNameWidth> name) {
  // Tested first because an all-blank name also begins with a blank and would get the less exact
  // reason below.
  if (std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; })) {
    return "a name may not be blank";
  }
  if (name[0] >= '0' && name[0] <= '9') return "a name may not begin with a digit";
  if (name[0] == ' ') return "a name may not begin with a blank";
  if (is_white_space(name[0])) return "a name may not begin with a white-space character";
  const auto bad = std::find_if(name.begin(), name.end(), is_invalid_name_character);
  if (bad != name.end()) return std::string("'") + *bad + "' is not allowed in a name";
  return {};
}

void ReplacementTable::set(char invalid, char replacement) {
  if (const auto slot = slot_of(invalid)) replacements_[*slot] = replacement;
}

std::optional<char> ReplacementTable::replacement(char invalid) const {
  const auto slot = slot_of(invalid);
  return slot ? replacements_[*slot] : std::nullopt;
}

bool ReplacementTable::fix_name(std::span<char, kNameWidth> name) const {
  std::size_t end = kNameWidth;
  while (end > 0 && name[end - 1] == ' ') --end;
  // With '(' replaced by '_' and nothing set for ')', "A(B)" becomes "A_B)" and the answer is
  // true, still invalid.
  for (std::size_t i = 0; i < end; ++i) {
    if (const auto r = replacement(name[i])) name[i] = *r;
  }
  return name_is_invalid(name);
}

void prefix_global_character(std::span<char, kNameWidth> name, char c) {
  // Source and target overlap, so the copy must run from the end.
  std::copy_backward(name.begin(), name.end() - 1, name.end());
  name[0] = c;
}

}  // namespace lorvik::upgrade
