// A session of the test server's superuser beside the engine: statements on
// the catalog that no request makes, and locks held as another client holds
// them, until the session ends.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <climits>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend_fixture.h"

namespace lorvik::mervane::testing {

class AdminSession {
 public:
  // On the test server's database, or with `options` (" dbname=...") added
  // to its connection string.
  explicit AdminSession(const std::string& options = {})
      : conn_(PQconnectdb((test_server_settings().server + options).c_str())) {
    EXPECT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
  }
  ~AdminSession() { PQfinish(conn_); }
  AdminSession(const AdminSession&) = delete;
  AdminSession& operator=(const AdminSession&) = delete;

  // Runs a statement; whether it ran.
  bool exec(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    PQclear(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }

  // The catalog id of the server's keyed file at `host_path` (under the
  // test server's root), as text.
  std::string file_id(const std::string& host_path) {
    char root[PATH_MAX];
    if (!::realpath(test_server_settings().root.c_str(), root)) return {};
    char full[PATH_MAX];
    const std::size_t slash = host_path.rfind('/');
    if (!::realpath(host_path.substr(0, slash).c_str(), full)) return {};
    std::string name = std::string(full).substr(std::strlen(root) + 1) + host_path.substr(slash);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return value("SELECT id FROM mervane.keyed_file WHERE path = '" + name + "'");
  }

  // The one value a query answers, as text; "" when it fails or answers
  // no row.
  std::string value(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    std::string v;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) v = PQgetvalue(r, 0, 0);
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn_);
    PQclear(r);
    return v;
  }

 private:
  PGconn* conn_;
};

}  // namespace lorvik::mervane::testing
