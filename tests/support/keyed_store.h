// Where the record manager of a test keeps its keyed files: SQLite files on
// the host, or, in the server runs (support/server_main.cc), rows on the
// test's database server.  A test that looks at a keyed file behind the
// record manager's back asks here which of the two it is.
#pragma once

#include <string>

namespace lorvik::testing {

// True in a server run: the keyed files under the root are the server's.
bool keyed_files_on_server();

// Whether a keyed file is at host_path: a host file, or on the server a row
// of the catalog (under any case of its name, as the record manager finds it).
bool keyed_file_exists(const std::string& host_path);

// Runs `sql` on the test server as one statement, "$FILE" in it standing for
// the catalog id of the keyed file at host_path: the rows it answered or
// changed, or -1 when it failed or the file is not in the catalog.  For
// tests that look into or damage a served file.
int run_server_sql(const std::string& host_path, const std::string& sql);



// Ends the server backend of every open of the keyed file at host_path (the
// connections that hold its open lock), as if the server had gone: the
// backends ended, or -1.
int cut_server_connections(const std::string& host_path);

// Damages the keyed file at host_path behind the record manager's back: on
// the host `sqlite_sql` on its database, on the server `server_sql` (with
// $FILE) on its rows.  True when the statement ran and, on the server,
// changed something.
bool damage_keyed_file(const std::string& host_path, const std::string& sqlite_sql,
                       const std::string& server_sql);

// Copies the keyed file `from` (protected by `owner`, or not) to `to`, on
// whichever store each path is: a host file's bytes, or, when either is
// served, through the record manager with mvutil (its specification, its
// records in order, its owner name and access mode).  Empty when copied,
// else what failed.
std::string copy_keyed_file(const std::string& from, const std::string& to,
                            const std::string& owner);

}  // namespace lorvik::testing
