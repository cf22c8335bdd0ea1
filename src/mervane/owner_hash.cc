/*
 * Makes and checks the Argon2id hashes that stand for a file's owner name. A stored hash must
 * first begin with this code's own version and costs; only then is a name verified against it. An
 * open goes through the same test even when it gives no name.
 */
#include "mervane/owner_hash.h"

#include <sodium.h>

#include "recman/status.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

// Argon2id costs for owner names: a fraction of a millisecond's worth of
// work per megabyte, so that an open that checks a name stays a few ms.
constexpr unsigned long long kOwnerOpsLimit = 2;
// In bytes. Changing either cost changes own_prefix, and hashes already stored in files would then
// be refused.
constexpr std::size_t kOwnerMemLimit = 1u << 20;

// How every hash made with those costs begins.
const std::string& own_prefix() {
  // The hash text gives memory in KiB: 1048576 / 1024 makes it m=1024, with t=2.
  static const std::string prefix = std::string(crypto_pwhash_argon2id_STRPREFIX) +
                                    "v=19$m=" + std::to_string(kOwnerMemLimit / 1024) +
                                    ",t=" + std::to_string(kOwnerOpsLimit) + ",p=1$";
  return prefix;
}

}  // namespace

recman::Status make_owner_hash(std::string_view name, std::string* hash) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, name.data(), name.size(), kOwnerOpsLimit, kOwnerMemLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return status::io_error;
  }
  *hash = out;
  return status::ok;
}

bool is_own_owner_hash(std::string_view hash) {
  // The text must leave room for its terminator, and an inner NUL would cut it short at c_str.
  return hash.size() < crypto_pwhash_STRBYTES && hash.find('\0') == std::string_view::npos &&
         hash.starts_with(own_prefix());
}

recman::Status check_owner_hash(std::string_view hash, std::string_view name) {
  // Verifying runs at the costs written in the hash, so they are checked first.
  if (!is_own_owner_hash(hash)) return status::not_a_keyed_file;
  const std::string text(hash);
  return crypto_pwhash_str_verify(text.c_str(), name.data(), name.size()) == 0 ? status::ok
                                                                                : status::bad_owner;
}

recman::Status check_open_owner(const std::optional<std::string>& hash, std::int64_t access,
                                std::string_view owner, bool* read_only) {
  if (!hash) return recman::status::ok;
  if (!is_own_owner_hash(*hash)) return recman::status::not_a_keyed_file;
  if (owner.empty()) {
    // Without a name, only access 1 and 3 get in, and read-only. Other paths leave read_only
    // untouched, so the caller sets it beforehand.
    if (access != 1 && access != 3) return recman::status::bad_owner;
    *read_only = true;
    return recman::status::ok;
  }
  return check_owner_hash(*hash, owner);
}

}  // namespace lorvik::mervane
