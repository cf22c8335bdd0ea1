// KEYCOMP, the command file processor: compiles a text command file (.LKA)
// into a compiled command file (.LKC), or lists a compiled command file back
// as text; the input file's extension chooses which.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"

namespace lorvik::keycomp {

// The whole program after its command tail has been split: banner, command
// line, files, conversion.  Returns the exit status: 0 when the output was
// written (warnings included), 1 on every failure.
int run_keycomp(const std::vector<std::string>& parameters, platform::Env& env,
                platform::Console& console);

}  // namespace lorvik::keycomp
