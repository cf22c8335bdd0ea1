// Fuzz target of the owner hash check: arbitrary bytes as the hash a keyed
// file holds.  Whatever its cost settings say, a check ends at once or costs
// what a hash of the engine's own costs costs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <sodium.h>

#include "mervane/owner_hash.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) return 0;
  const std::string_view hash(reinterpret_cast<const char*>(data), size);
  lorvik::mervane::is_own_owner_hash(hash);
  lorvik::mervane::check_owner_hash(hash, "owner");
  return 0;
}
