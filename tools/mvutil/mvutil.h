// mvutil, the maintenance tool of keyed files: create, stat, load, save,
// verify, owner and salvage.  Every keyed file is reached through the record manager
// call routine on the given machine; sequential files through the Env.
#pragma once

#include <string>
#include <vector>

namespace lorvik::platform {
class Console;
class DosMachine;
class Env;
}  // namespace lorvik::platform

namespace lorvik::mvutil {

// args: the words after the program name.  Returns the exit status: 0, or 1
// on any failure (with a message on the console); salvage answers 2 when
// some records could not be read.  progress_terminal: where the progress
// line of long work is drawn (a terminal on the standard error), or nullptr.
int run_mvutil(const std::vector<std::string>& args, platform::Env& env,
               platform::Console& console, platform::DosMachine& machine,
               platform::Console* progress_terminal = nullptr);

}  // namespace lorvik::mvutil
