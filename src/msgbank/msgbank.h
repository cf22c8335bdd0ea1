// MSGBANK, the help file processor: loads a help text file (.TXT) into a
// keyed help record file (.HLP), or exports a help record file back to text;
// the input file's extension chooses which.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/env.h"

namespace lorvik::msgbank {

// The whole program after its command tail has been split: banner, command
// line, then loading or export through the record manager resident in
// `machine`.  Returns the exit status: 0 when the run did what was asked
// (warnings included), 1 after a usage error or any failure.
int run_msgbank(const std::vector<std::string>& parameters, platform::Env& env,
                platform::Console& console, platform::DosMachine& machine);

}  // namespace lorvik::msgbank
