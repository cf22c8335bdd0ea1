// Owner names as a keyed file keeps them: an argon2id hash with fixed costs.
// A hash with any other costs (or no hash at all) is not one this engine
// wrote, so checking a name against it never costs more than against one of
// its own.
#pragma once

#include <cstdint>
#include <optional>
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

// Whether an open with the owner name `owner` (empty: none) may go on, for a
// file whose stored hash is `hash` (none: the file has no owner name) with
// the access mode `access`: ok, setting *read_only when the open may only
// read; bad_owner; or not_a_keyed_file for a hash of another form or other
// costs, even when no name is given (checking a name against it could cost
// without bound).
recman::Status check_open_owner(const std::optional<std::string>& hash, std::int64_t access,
                                std::string_view owner, bool* read_only);

}  // namespace lorvik::mervane
