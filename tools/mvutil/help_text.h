// What mvutil says about itself: its usage, the help of each command and its
// version, asked for on the standard output (the usage after no command, and
// a refused help request, on the standard error).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvik::platform {
class Console;
}

namespace lorvik::mvutil {

// The usage of every command (mvutil without arguments, --help, help).
std::string_view usage_text();

// The usage of one command with its options explained; empty for a word
// that is no command.
std::string_view command_help(std::string_view command);

// "mvutil (Lorvik) VERSION, SQLite VERSION".
std::string version_text();

// When the words ask for help or the version (--help or -h, --version, help
// [COMMAND], COMMAND --help), prints it on `out` (or a refusal on `err`)
// and answers the exit status; otherwise answers nothing and prints nothing.
std::optional<int> answer_help_or_version(const std::vector<std::string>& args,
                                          platform::Console& out, platform::Console& err);

}  // namespace lorvik::mvutil
