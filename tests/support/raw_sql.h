// Damages a keyed file behind the record manager's back: SQL run on the
// SQLite database directly (tests of damaged files only).
#pragma once

#include <string>

namespace lorvik::testing {

// Runs `sql` on the database at `host_path`; true when it ran.
bool run_raw_sql(const std::string& host_path, const std::string& sql);

}  // namespace lorvik::testing
