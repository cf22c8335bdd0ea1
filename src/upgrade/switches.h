// UPGRADE's command line:
//
//   UPGRADE [/D:directory] [/P:owner] [/L:log file] [/I:response file] [/G:character] [/C]
//
// Every argument begins with "/" or "-"; its second character, in either case,
// is the switch; the value starts at the fourth character (the third is
// skipped unexamined).  A later switch overrides an earlier one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvik::upgrade {

inline constexpr std::uint8_t kNoGlobalReplacement = 0xFF;

struct Settings {
  std::string directory;                 // /D:, empty: the current directory
  std::string owner;                     // /P:, else the configured default
  std::optional<std::string> log_file;   // /L:, the last one given
  std::uint8_t global_replacement = kNoGlobalReplacement;  // /G:
  bool check_only = false;  // /C: the run changes no file (check_copy.h)
};

inline constexpr std::string_view kInvalidSwitch = "Invalid switch parameter";
inline constexpr std::string_view kResponseNotOpened = "Unable to open response file";
inline constexpr std::string_view kInvalidGlobal = "Invalid global replacement character";

// Reads the arguments in order.  Each /I: is handed to `open_response` at its
// place (false: it could not be opened).  The log file is only named here;
// the caller creates it once every argument is read.  On failure `*message`
// is the screen text of the first fault.
std::optional<Settings> read_switches(const std::vector<std::string>& parameters,
                                      std::string_view default_owner,
                                      const std::function<bool(const std::string&)>& open_response,
                                      std::string* message);

}  // namespace lorvik::upgrade
