// DEFTRANS's command line: the kind of definition to translate, its name, and
// the options /D: (dictionary directory), /O: (output name) and /P: (owner
// name).  /A:directory in the first parameter's place asks for every
// definition at once, into that directory (all_definitions.h); /O: has no
// meaning there.
//
//   auto settings = parse_command_line({"/F:Customers", "/O:cust"});
//   // settings->kind == Kind::file_definition, settings->output_file == "cust.lka"
//
// Any fault of the command line gives no settings: the caller prints the
// usage text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvik::translator {

enum class Kind { file_definition, view, layout, all };

// The longest definition name and output file name the program takes.
inline constexpr std::size_t kMaxNameLength = 63;
// The owner name is cut to this many characters.
inline constexpr std::size_t kMaxOwnerLength = 8;

inline constexpr std::string_view kDefaultOutputFile = "Deftrans.lka";

struct Settings {
  Kind kind = Kind::file_definition;
  // The name from the command line; for a layout other than "*", the file
  // name with the extension ".lyt"; for /A: the output directory.
  std::string name;
  std::string directory;     // /D:, empty for the current directory
  std::string output_name;   // /O: as given, empty when not given
  std::string owner_option;  // /P: as given, empty when not given
  std::string output_file;   // the output name up to the first "." of its last
                             // component + ".lka"

  // The name asks for the list of stored definitions.
  bool lists() const { return kind != Kind::all && name == "*"; }
  // The owner name the dictionary is opened with when a definition is
  // translated: /P: cut to 8 characters without trailing blanks, or the
  // built-in default.
  std::string owner(std::string_view default_owner) const;
};

std::optional<Settings> parse_command_line(const std::vector<std::string>& parameters);

// "name.txt" and "name" both give "name.lyt"; "a.b/name" gives "a.b/name.lyt"
// (a directory's "." is no extension).
std::string layout_file_name(std::string_view name);
// "out.txt" and "out" both give "out.lka", "./out/y" gives "./out/y.lka";
// empty gives "Deftrans.lka".
std::string output_file_name(std::string_view output_name);

}  // namespace lorvik::translator
