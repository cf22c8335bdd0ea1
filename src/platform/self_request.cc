/*
 * Checks the first argument for a request about the program itself. An exit status means it was
 * answered; nullopt means the program should carry on.
 */
#include "platform/self_request.h"

#ifndef LORVIK_RELEASE
#error "LORVIK_RELEASE is set by the build"
#endif

namespace lorvik::platform {

std::string_view release_version() { return LORVIK_RELEASE; }

std::optional<int> answer_self_request(const std::vector<std::string>& args,
                                       const ProgramAbout& about, Console& console,
                                       const std::function<void()>& print_usage) {
  if (args.empty()) return std::nullopt;
  const std::string& first = args[0];
  // Later arguments are ignored here, so "--help x" still prints the help.
  if (first == "--help" || first == "-h") {
    console.write(about.help);
    return 0;
  }
  if (first == "--version") {
    console.write(std::string(about.name) + " (Lorvik) " + std::string(release_version()) + "\n");
    return 0;
  }
  // With further arguments, or no print_usage, "/?" is left to the program.
  if (first == "/?" && args.size() == 1 && print_usage) {
    print_usage();
    return 0;
  }
  return std::nullopt;
}

std::optional<int> answer_self_request(int argc, char** argv, const ProgramAbout& about,
                                       Console& console,
                                       const std::function<void()>& print_usage) {
  // Needs argc of at least 1; exactly 1 gives an empty list and so nullopt.
  const std::vector<std::string> args(argv + 1, argv + argc);
  return answer_self_request(args, about, console, print_usage);
}

}  // namespace lorvik::platform
