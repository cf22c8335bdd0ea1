#include "mervane/server_statements.h"

#include <array>

namespace lorvik::mervane {

namespace {

// Each key entry with its record, looked up by its address: a lookup a row,
// never a join over the whole file (which the server could choose for a
// batch of many rows once it knows how large the file is).
#define MERVANE_ROWS                                                                   \
  "SELECT k.value, k.address, (SELECT r.data FROM mervane.record AS r "               \
  "WHERE r.file_id = k.file_id AND r.address = k.address) FROM mervane.key AS k "     \
  "WHERE k.file_id = $1::bigint AND k.key_number = $2::bigint "

constexpr std::array<const char*, kServerStatementCount> kText = {
    MERVANE_ROWS "ORDER BY k.value LIMIT 1",
    MERVANE_ROWS "ORDER BY k.value DESC LIMIT 1",
    MERVANE_ROWS "AND k.value >= $3::bytea ORDER BY k.value LIMIT 1",
    MERVANE_ROWS "AND k.value > $3::bytea ORDER BY k.value LIMIT 1",
    MERVANE_ROWS "AND k.value < $3::bytea ORDER BY k.value DESC LIMIT 1",
    MERVANE_ROWS "AND k.value > $3::bytea ORDER BY k.value LIMIT 16",
    MERVANE_ROWS "AND k.value < $3::bytea ORDER BY k.value DESC LIMIT 16",
    MERVANE_ROWS "AND k.value > $3::bytea ORDER BY k.value LIMIT 512",
    MERVANE_ROWS "AND k.value < $3::bytea ORDER BY k.value DESC LIMIT 512",
    "SELECT data FROM mervane.record WHERE file_id = $1::bigint AND address = $2::bigint",
    "SELECT address FROM mervane.key WHERE file_id = $1::bigint AND key_number = $2::bigint "
    "AND value = $3::bytea",
    // The file's write lock: its catalog row, taken at once or not at all.
    "SELECT last_address, (SELECT coalesce(max(address), 0) FROM mervane.record "
    "WHERE file_id = $1::bigint) FROM mervane.keyed_file WHERE id = $1::bigint "
    "FOR UPDATE NOWAIT",
    "INSERT INTO mervane.record(file_id, address, data) "
    "VALUES ($1::bigint, $2::bigint, $3::bytea)",
    "INSERT INTO mervane.key(file_id, key_number, value, address) "
    "VALUES ($1::bigint, $2::bigint, $3::bytea, $4::bigint) ON CONFLICT DO NOTHING",
    "DELETE FROM mervane.key WHERE file_id = $1::bigint AND key_number = $2::bigint "
    "AND value = $3::bytea",
    "DELETE FROM mervane.record WHERE file_id = $1::bigint AND address = $2::bigint",
    "UPDATE mervane.record SET data = $3::bytea WHERE file_id = $1::bigint "
    "AND address = $2::bigint",
    "UPDATE mervane.keyed_file SET last_address = $2::bigint WHERE id = $1::bigint",
    "SELECT count(*) FROM mervane.record WHERE file_id = $1::bigint",
    "SELECT count(*) FROM mervane.key WHERE file_id = $1::bigint AND key_number = $2::bigint",
    "SELECT count(DISTINCT substr(value, 1, length(value) - 4)) FROM mervane.key "
    "WHERE file_id = $1::bigint AND key_number = $2::bigint",
    "SELECT owner_hash, owner_mode FROM mervane.keyed_file WHERE id = $1::bigint",
    "UPDATE mervane.keyed_file SET owner_hash = $2::text, owner_mode = $3::bigint "
    "WHERE id = $1::bigint",
    "SELECT address, data FROM mervane.record WHERE file_id = $1::bigint "
    "AND address > $2::bigint ORDER BY address LIMIT $3::bigint",
    "SELECT last_address FROM mervane.keyed_file WHERE id = $1::bigint",
};

#undef MERVANE_ROWS

}  // namespace

const char* statement_text(std::size_t id) { return kText[id]; }

}  // namespace lorvik::mervane
