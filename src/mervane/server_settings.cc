#include "mervane/server_settings.h"

#include <sys/stat.h>

#include <cstdlib>

#include "mervane/pg_connection.h"

namespace lorvik::mervane {

ServerSettings ServerSettings::from_environment() {
  ServerSettings s;
  if (const char* server = std::getenv("MERVANE_SERVER")) s.server = server;
  if (const char* root = std::getenv("MERVANE_ROOT")) s.root = root;
  return s;
}

std::string check_server_settings(const ServerSettings& settings, bool reach) {
  if (!settings.in_use()) return {};
  if (settings.server.empty()) return "MERVANE_SERVER is not set, but MERVANE_ROOT is";
  if (settings.root.empty()) return "MERVANE_ROOT is not set, but MERVANE_SERVER is";
  struct stat info{};
  if (::stat(settings.root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return "MERVANE_ROOT is not a directory: " + settings.root;
  }
  if (!reach) return {};
  std::string error;
  // The reason libpq gives names the server and the role, never the
  // password; the connection string itself is not shown.
  if (!PgConnection::connect(settings.server, &error)) {
    return "MERVANE_SERVER: cannot connect to the database server: " + error;
  }
  return {};
}

}  // namespace lorvik::mervane
