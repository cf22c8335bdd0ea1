// Owner names as a keyed file keeps them: an argon2id hash with fixed costs.
// A hash with any other costs (or no hash at all) is not one this engine
// wrote, so checking a name against it never costs more than against one of
// its own.
#pragma once

#include <string>
#include <string_view>

#include "recman/status.h"

namespace lorvik::mervane {

// The hash of `name` for the file: ok, or io_error when it cannot be made.
recman::Status make_owner_hash(std::string_view name, std::string* hash);

// Whether `hash` has the form and the costs this engine writes (cheap: no
// hashing).
bool is_own_owner_hash(std::string_view hash);

// Checks `name` against a stored hash: ok when it matches, bad_owner when it
// does not, not_a_keyed_file when the hash is not of the form and costs this
// engine writes.
recman::Status check_owner_hash(std::string_view hash, std::string_view name);

}  // namespace lorvik::mervane
