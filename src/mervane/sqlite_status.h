// SQLite's result codes as the engine's statuses.
#pragma once

#include <cstdint>

namespace lorvik::mervane {

// The status of a failed SQLite call (kBusy when another connection holds a
// lock; ok for the codes of success).
std::int16_t status_of(int rc);

// kBusy when SQLite met another process's lock, else `otherwise`.
std::int16_t busy_or(int rc, std::int16_t otherwise);

}  // namespace lorvik::mervane
