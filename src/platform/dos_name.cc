/*
 * Splits and compares DOS-style names purely as text; nothing here touches the disk. A path is cut
 * into components for the caller to walk, and the case-insensitive comparisons all rest on one
 * ASCII upper-casing function, so the host's locale has no effect.
 */
#include "platform/dos_name.h"

namespace lorvik::platform {

DosPath parse_dos_path(std::string_view name) {
  DosPath path;
  // "C:X.DDF" therefore gives a relative path and "C:\X.DDF" an absolute one.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    name.remove_prefix(2);
  }
  auto is_sep = [](char c) { return c == '\\' || c == '/'; };
  if (!name.empty() && is_sep(name[0])) path.absolute = true;
  std::string part;
  for (char c : name) {
    if (is_sep(c)) {
      if (!part.empty()) path.components.push_back(std::move(part));
      // A moved-from string has an unspecified value, so it is emptied before the next component
      // is gathered.
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) path.components.push_back(std::move(part));
  return path;
}

std::size_t extension_dot(std::string_view name) {
  const std::size_t separator = name.find_last_of("\\/");
  const std::size_t last_start = separator == std::string_view::npos ? 0 : separator + 1;
  // In "A.B\C.TAR.GZ" the search starts at 4 and returns 5.
  return name.find('.', last_start);
}

char to_upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_upper_ascii(c);
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_upper_ascii(a[i]) != to_upper_ascii(b[i])) return false;
  }
  return true;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Iterative match with one backtrack point for the last '*'.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || to_upper_ascii(pattern[p]) == to_upper_ascii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Let the last '*' take one more character and retry: "*.TXT" against "A.B.TXT" restarts at
      // 1, 2 and 3, where the rest fits.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace lorvik::platform
