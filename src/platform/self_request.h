// What a program answers when asked about itself the Linux way: --help (or
// -h) and --version as its first argument, and for a program with a DOS usage
// text /? alone.  These are taken before the command tail is split and
// before the banner, and touch no file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace lorvik::platform {

// The release every program reports: the one its banner names.
std::string_view release_version();

// A program's answers: its name as installed words use it ("keycomp") and
// its help text (LF line ends, for a Linux terminal).
struct ProgramAbout {
  std::string_view name;
  std::string_view help;
};

// When `args` (the host arguments without the program name) ask for help or
// the version, writes the answer on `console` and answers exit status 0.
// `print_usage`, when given, is how the program shows its DOS usage text
// (its banner and usage, as after an empty command line): `/?` alone runs it.
// Otherwise answers nothing and writes nothing.
std::optional<int> answer_self_request(const std::vector<std::string>& args,
                                       const ProgramAbout& about, Console& console,
                                       const std::function<void()>& print_usage = {});
std::optional<int> answer_self_request(int argc, char** argv, const ProgramAbout& about,
                                       Console& console,
                                       const std::function<void()>& print_usage = {});

}  // namespace lorvik::platform
