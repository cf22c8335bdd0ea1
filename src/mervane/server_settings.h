// Where the record manager finds a database server for keyed files: two
// settings of the environment, the record manager's own (the programs'
// configuration stays their command line).
//
//   MERVANE_SERVER  a libpq connection string ("host=db1 dbname=lorvik
//                   user=lorvik"); a secret setting, since it may hold a
//                   password: never shown whole
//   MERVANE_ROOT    a directory: every keyed file under it is served by the
//                   server; every other path stays an SQLite file
//
// With neither set, every keyed file is an SQLite file on the host.
#pragma once

#include <string>

namespace lorvik::mervane {

struct ServerSettings {
  std::string server;  // empty: no server
  std::string root;

  bool in_use() const { return !server.empty() || !root.empty(); }
  static ServerSettings from_environment();
};

// Empty when the settings can be used (or are not in use); else a message
// naming the setting that is wrong.  `reach` also connects to the server
// once and checks that it answers.
std::string check_server_settings(const ServerSettings& settings, bool reach);

}  // namespace lorvik::mervane
