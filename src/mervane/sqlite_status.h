// SQLite's result codes as the engine's answers.
#pragma once

#include "mervane/answer.h"
#include "recman/status.h"

namespace lorvik::mervane {

// The answer to a failed SQLite call: busy when another connection holds a
// lock; ok for the codes of success; else the status of the failure.
Answer status_of(int rc);

// Busy when SQLite met another process's lock, else `otherwise`.
Answer busy_or(int rc, recman::Status otherwise);

// What the host refused when SQLite could not open or read a file:
// disk_full, no_write_permission or read_only_medium from SQLite's result and
// the system error it met; ok when it was none of these.
recman::Status host_cause(int rc, int system_errno);

}  // namespace lorvik::mervane
