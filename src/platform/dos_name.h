// DOS-style file names as the programs hold them: "C:\DATA\FILE.DDF",
// "..\OUT.TXT", "report.lyt".  A drive prefix is dropped on this host, and both
// '\' and '/' separate components.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorvik::platform {

struct DosPath {
  bool absolute = false;                // began with a separator (after any drive)
  std::vector<std::string> components;  // "." and ".." kept as given
};

DosPath parse_dos_path(std::string_view dos_name);

// Where the extension of a name begins: the position of the first '.' of its
// last component (what follows the last '\\' or '/'), or npos when that
// component has none.  A '.' in a directory's name is not an extension.
std::size_t extension_dot(std::string_view dos_name);

// ASCII letters only, as the DOS programs convert.
std::string to_upper_ascii(std::string_view text);
char to_upper_ascii(char c);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Case-insensitive DOS wildcard match of one name component: '*' matches any
// run of characters, '?' any one character.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace lorvik::platform
