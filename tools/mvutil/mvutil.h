// mvutil, the maintenance tool of keyed files: create, stat, load, save,
// verify, owner and salvage.  Keyed files are reached through the record
// manager call routine on the given machine (salvage, and stat's owner line,
// read the file's database beside it); sequential files through the Env.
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
// line on `diagnostics`), a failed write to `console` included; salvage
// answers 2 when some records could not be read.  progress_terminal: where
// the progress line of long work is drawn (the standard error when it is a
// terminal), or nullptr for none.
int run_mvutil(const std::vector<std::string>& args, platform::Env& env,
               platform::Console& console, platform::Console& diagnostics,
               platform::DosMachine& machine, platform::Console* progress_terminal = nullptr);

}  // namespace lorvik::mvutil
