// Loading: a help text file into a help record file, one record per message.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "recman/recman.h"

namespace lorvik::msgbank {

// Loads the help text file `input_name` (upper case, as shown in messages)
// as the parameters ask: the output name and +C / -C come from them.
// Without a switch an existing help record file is replaced only when the
// operator answers Y on the console.  Returns the exit status: 0 when every
// message was stored (warnings included), 1 after any failure.
int load_help_text(const std::vector<std::string>& parameters, const std::string& input_name,
                   platform::Env& env, platform::Console& console,
                   recman::Caller& record_manager);

}  // namespace lorvik::msgbank
