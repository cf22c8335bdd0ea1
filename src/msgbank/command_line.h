// MSGBANK's command line: which way the input goes, the name of the file to
// write, and the switch.
//
//   MSGBANK <input file> [<output file>] [+C | -C | /S:<start>,<count>]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvik::msgbank {

enum class Direction {
  invalid,
  load,      // a help text file (.TXT) into a help record file
  export_,   // a help record file (.HLP) to a help text file
};

// From the upper-cased input name: the text after the first '.' of its last
// component, of which only the first three characters count.
Direction direction_of(std::string_view upper_input);

// How loading treats an existing help record file.
enum class LoadMode {
  ask,        // no switch: ask before replacing an existing file
  create,     // +C: a new, empty file, replacing any without asking
  no_create,  // -C: the file must exist; messages are added or replaced
};

// The messages an export writes: numbers from `start` up to, not including,
// start + count.
struct ExportRange {
  std::int32_t start = 0;
  std::int32_t count = 0;
};

struct Naming {
  std::string output_name;  // upper case, with the direction's extension
  LoadMode mode = LoadMode::ask;       // loading
  std::optional<ExportRange> range;    // exporting; none: every message
  // Empty when the command line is good; otherwise the whole message line.
  std::string error;
};

// The naming step: the output name from the parameters (input name, optional
// output name, optional switch last) and the check of the switch.
Naming name_output(const std::vector<std::string>& parameters, const std::string& upper_input,
                   Direction direction);

// The output name for a base name: the base up to the first '.' of its last
// component that is not followed by another '.' (directories such as ".\",
// "..\" or "a.b\" stay whole), then the extension, all upper case.
std::string output_name_from(std::string_view base, std::string_view extension);

// A number as the switch gives it: leading blanks, an optional sign, digits;
// reading stops at the first other character.  Held to the 32-bit range.
std::int32_t switch_number(std::string_view text);

}  // namespace lorvik::msgbank
