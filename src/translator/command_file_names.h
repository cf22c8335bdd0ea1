// The names of the command files that DEFTRANS /A: writes, one for each
// definition, made from the definition's name by one rule so that they are
// distinct and every file system can hold them:
//
//   1. the kind's prefix: "f_" a file definition, "v_" a view, "l_" a layout;
//   2. the name without its leading and trailing blanks (a layout: its file
//      name without the extension ".lyt"), its first 32 bytes;
//   3. letters A to Z in lower case; a to z, 0 to 9, "-" and "_" as they
//      are; every run of other bytes (blanks, quotes, backslashes, slashes,
//      periods, control bytes, bytes from 0x80 up) one "_";
//   4. the extension ".lka";
//   5. a name given already in the run (letter case aside) gets "-2" before
//      its extension, or "-3", and so on: the first one not given yet.
//
//   CommandFileNames names;
//   names.name_for(Kind::file_definition, "Order Lines");  // "f_order_lines.lka"
//   names.name_for(Kind::file_definition, "ORDER LINES");  // "f_order_lines-2.lka"
//   names.name_for(Kind::layout, "Sales.LYT");             // "l_sales.lka"
//
// The run gives the names in one fixed order (file definitions, views,
// layouts, each in the order it reads them), so the same installation always
// gets the same names.  ALL.LKA can never be one of them.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "translator/command_line.h"

namespace lorvik::translator {

// The file that holds every command file of the run, one after another.
inline constexpr std::string_view kAllCommandFile = "ALL.LKA";

class CommandFileNames {
 public:
  // The most bytes of a definition's name that go into its file name.
  static constexpr std::size_t kNameBytes = 32;

  std::string name_for(Kind kind, std::string_view name);

 private:
  std::set<std::string> given_;  // in upper case
};

}  // namespace lorvik::translator
