// The name rules of release 4 and their mending.  A dictionary name is 20
// bytes, blank-filled.  It is invalid when its first byte is a decimal digit
// or a white-space character (so an all-blank name is invalid), or when any of
// its bytes is one of the characters  : . , ( ) @ ^ ?
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lorvik::upgrade {

inline constexpr std::size_t kNameWidth = 20;

// The invalid characters in the order the operator is asked about them.
inline constexpr std::array<char, 8> kInvalidNameCharacters = {':', '.', ',', '(',
                                                                ')', '@', '^', '?'};

bool is_invalid_name_character(char c);
bool name_is_invalid(std::span<const char, kNameWidth> name);
// Why the name is invalid, for the operator ("" for a valid name):
//   "a name may not be blank", "a name may not begin with a digit",
//   "a name may not begin with a blank" (or another white-space character),
//   "'(' is not allowed in a name" (the first such character).
std::string why_invalid(std::span<const char, kNameWidth> name);

// The operator's replacement for each invalid character (none until given).
class ReplacementTable {
 public:
  void set(char invalid, char replacement);
  std::optional<char> replacement(char invalid) const;

  // Every invalid character up to the last non-blank byte replaced where a
  // replacement is known; answers name_is_invalid of the result.
  bool fix_name(std::span<char, kNameWidth> name) const;

 private:
  std::array<std::optional<char>, kInvalidNameCharacters.size()> replacements_{};
};

// The global replacement character put first: the bytes move one place
// right (the twentieth is lost).
void prefix_global_character(std::span<char, kNameWidth> name, char c);

}  // namespace lorvik::upgrade
