// mvutil, the maintenance tool of keyed files: create, stat, load, save,
// verify and owner.  Every keyed file is reached through the record manager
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

// args: the words after the program name.  Records and results go to
// `console` (whose standard input `load -` reads), diagnostics to
// `diagnostics`.  Returns the exit status: 0, or 1 on any failure (with one
// line on `diagnostics`), a failed write to `console` included.
int run_mvutil(const std::vector<std::string>& args, platform::Env& env,
               platform::Console& console, platform::Console& diagnostics,
               platform::DosMachine& machine);

}  // namespace lorvik::mvutil
