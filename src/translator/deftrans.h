// DEFTRANS, the definition translator: reads one stored definition (a file
// definition or a view of the dictionary, or a report layout file) and writes
// a text command file whose keystrokes rebuild it through Lorvik's menus.
//
//   int status = run_deftrans(parameters, Env::host(), Console::standard(),
//                             mervane::resident_machine());
//
// The exit status is 0 after a translation or a listing, 1 after every
// failure and after the usage text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/env.h"
#include "translator/value_format.h"

namespace lorvik::translator {

inline constexpr std::string_view kBanner =
    "LORVIK Definition Translator (DEFTRANS), Version 4.01a\r\n\r\n";
// The last line of a run that opened the dictionary.
inline constexpr std::string_view kClosing = "\r\nClosing dictionary files...\r\n";

// The whole run, from the banner to the closing of every file.  The output
// and layout files go through `env`, the dictionary through the record
// manager resident in `machine`.
int run_deftrans(const std::vector<std::string>& parameters, platform::Env& env,
                 platform::Console& console, platform::DosMachine& machine);
// The same with the clock that decides the century of two-digit years in
// view constants (the host's clock above).
int run_deftrans(const std::vector<std::string>& parameters, platform::Env& env,
                 platform::Console& console, platform::DosMachine& machine, const Clock& clock);

}  // namespace lorvik::translator
