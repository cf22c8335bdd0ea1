// Runs one of the built programs as a whole process, the way a user would:
// in a given directory, with given arguments and standard input, and gives
// back its standard output and exit status.
#pragma once

#include <string>
#include <vector>

namespace lorvik::testing {

struct ProgramResult {
  int exit_status = -1;  // the exit code, or 128 + signal number
  std::string output;    // standard output, bytes exactly
  std::string errors;    // standard error
};

// program: a name in build/bin ("keycomp") or a path.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_dir, const std::string& input = {});

std::string program_path(const std::string& program);

}  // namespace lorvik::testing
