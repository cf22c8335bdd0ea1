// Runs one of the built programs as a whole process, the way a user would:
// in a given directory, with given arguments and standard input, and gives
// back its standard output and exit status.
#pragma once

#include <functional>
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

// How the standard descriptors of a program run by run_with_streams are set
// up: each closed, or opened on a host path (an empty path: /dev/null).
struct Streams {
  bool close_input = false;
  bool close_output = false;
  bool close_errors = false;
  std::string output_path;  // e.g. "/dev/full"; used unless close_output
};

// Runs the program with those descriptors; gives back its exit status (128 +
// signal number when a signal ended it) and nothing else.
int run_with_streams(const std::string& program, const std::vector<std::string>& args,
                     const std::string& working_dir, const Streams& streams);

// Runs `body` in a forked copy of this process and gives back how that
// ended: the body's result as exit status, or 128 + the signal that ended it.
int in_child_process(const std::function<int()>& body);

}  // namespace lorvik::testing
