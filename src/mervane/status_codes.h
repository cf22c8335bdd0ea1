// The engine's names of the record manager's statuses, as plain numbers for
// the status word it fills (and for tests that read it).  The table itself
// (numbers, names, meanings) is recman/status.h; these follow from it.  The
// engine's own operations answer a recman::Status, or an Answer (answer.h)
// where they can meet another process's lock.
#pragma once

#include <cstdint>

#include "recman/status.h"

namespace lorvik::mervane {

namespace st {
#define LORVIK_ENGINE_STATUS(number, id, text) inline constexpr std::int16_t id = number;
LORVIK_RECORD_MANAGER_STATUSES(LORVIK_ENGINE_STATUS)
#undef LORVIK_ENGINE_STATUS
}  // namespace st

using recman::find_status;
using recman::kStatusTable;
using recman::StatusInfo;

}  // namespace lorvik::mervane
