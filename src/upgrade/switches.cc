/*
 * Reads the command line into a Settings value in one pass, starting from the configured owner so
 * that /P: can replace it. The first bad argument ends the pass with a message and no settings.
 * Response files are opened during the pass through the callback, so one opened early stays the
 * caller's concern if a later argument fails.
 */
#include "upgrade/switches.h"

namespace lorvik::upgrade {

namespace {

constexpr std::size_t kValueStart = 3;

// Blanks, control whitespace and decimal digits cannot serve as the replacement character.
bool refused_global(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
         (c >= '0' && c <= '9');
}

}  // namespace

std::optional<Settings> read_switches(const std::vector<std::string>& parameters,
                                      std::string_view default_owner,
                                      const std::function<bool(const std::string&)>& open_response,
                                      std::string* message) {
  Settings settings;
  settings.owner = std::string(default_owner);
  for (const std::string& argument : parameters) {
    if (argument.empty() || (argument[0] != '/' && argument[0] != '-') || argument.size() < 2) {
      *message = kInvalidSwitch;
      return std::nullopt;
    }
    // "/D:DICT" gives "DICT", while "/D:" and "/D" both give an empty value.
    const std::string value = argument.size() > kValueStart ? argument.substr(kValueStart) : "";
    switch (argument[1]) {
      case 'D':
      case 'd':
        settings.directory = value;
        break;
      case 'P':
      case 'p':
        settings.owner = value;
        break;
      case 'L':
      case 'l':
        settings.log_file = value;
        break;
      case 'I':
      case 'i':
        if (!open_response(value)) {
          *message = kResponseNotOpened;
          return std::nullopt;
        }
        break;
      case 'G':
      case 'g': {
        // Only the first character of the value counts. It is taken as unsigned so that bytes
        // above 0x7F keep their value in the 8-bit setting.
        const auto c = static_cast<unsigned char>(value.empty() ? 0 : value[0]);
        if (refused_global(c)) {
          *message = kInvalidGlobal;
          return std::nullopt;
        }
        settings.global_replacement = c;
        break;
      }
      case 'C':
      case 'c':
        settings.check_only = true;
        break;
      default:
        *message = kInvalidSwitch;
        return std::nullopt;
    }
  }
  return settings;
}

}  // namespace lorvik::upgrade
