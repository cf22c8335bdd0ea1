/*
 * Finds which store holds a test's keyed file and inspects, damages or copies it there.
 * MERVANE_SERVER and MERVANE_ROOT together switch the server case on, and a path has a catalog
 * name only when its directory resolves to the root or below. Server statements go through
 * run_on_catalog_name, which opens a connection for that one statement and passes the name as $1.
 * A copy that touches a served path is a chain of mvutil runs, with the saved records held in
 * memory.
 */
#include "support/keyed_store.h"

#include <libpq-fe.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/raw_sql.h"
#include "support/run_program.h"

namespace lorvik::testing {

namespace {

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::optional<std::string> resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

// The file's path relative to the root, the catalog's name of it up to case;
// nullopt when it is not under the root.
std::optional<std::string> catalog_name(const std::string& name) {
  const char* root = setting("MERVANE_ROOT");
  // Only the directory is resolved, because realpath fails on a missing file and a served file
  // need not exist on the host. A bare K.DAT becomes ./K.DAT first, so there is a slash to split
  // at.
  const std::string host_path = name.find('/') == std::string::npos ? "./" + name : name;
  const std::size_t slash = host_path.rfind('/');
  if (!root) return std::nullopt;
  const std::optional<std::string> dir = resolved(host_path.substr(0, slash + 1));
  const std::optional<std::string> top = resolved(root);
  if (!dir || !top) return std::nullopt;
  const std::string full = *dir + host_path.substr(slash);
  // The slash is part of the comparison: with the root /srv/r, /srv/r/D/K.DAT gives D/K.DAT, while
  // /srv/r2/K.DAT is not under it.
  if (full.compare(0, top->size() + 1, *top + "/") != 0) return std::nullopt;
  return full.substr(top->size() + 1);
}

struct Closer {
  void operator()(PGconn* c) const { PQfinish(c); }
  void operator()(PGresult* r) const { PQclear(r); }
};

// Runs `sql` with the catalog name as $1; the rows it answered, or -1 when
// it failed.
int run_on_catalog_name(const std::string& host_path, const std::string& sql) {
  const std::optional<std::string> name = catalog_name(host_path);
  const char* server = setting("MERVANE_SERVER");
  if (!name || !server) return -1;
  std::unique_ptr<PGconn, Closer> conn(PQconnectdb(server));
  if (PQstatus(conn.get()) != CONNECTION_OK) return -1;
  const char* values[] = {name->c_str()};
  // The statement has to use $1, since the server refuses a parameter the statement does not have.
  // The null type array leaves its type to the server.
  std::unique_ptr<PGresult, Closer> result(
      PQexecParams(conn.get(), sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status == PGRES_TUPLES_OK) return PQntuples(result.get());
  if (status != PGRES_COMMAND_OK) return -1;
  // PQcmdTuples is empty for commands that count no rows, such as CREATE TABLE, and stoi would
  // throw on that.
  const std::string changed = PQcmdTuples(result.get());
  return changed.empty() ? 0 : std::stoi(changed);
}

constexpr std::string_view kFileId = "$FILE";
constexpr const char kIdOfName[] =
    "(SELECT id FROM mervane.keyed_file WHERE upper(path) = upper($1::text))";

}  // namespace

bool keyed_files_on_server() { return setting("MERVANE_SERVER") && setting("MERVANE_ROOT"); }

bool keyed_file_exists(const std::string& host_path) {
  if (!keyed_files_on_server() || !catalog_name(host_path)) return file_exists(host_path);
  return run_on_catalog_name(host_path, std::string("SELECT 1 FROM mervane.keyed_file "
                                                    "WHERE id = ") + kIdOfName) == 1;
}

int run_server_sql(const std::string& host_path, const std::string& sql) {
  // Without this check a name missing from the catalog would make the subquery null, and the
  // statement could answer 0 instead of -1.
  if (!keyed_files_on_server() || !keyed_file_exists(host_path)) return -1;
  std::string statement = sql;
  for (std::size_t at = statement.find(kFileId); at != std::string::npos;
       at = statement.find(kFileId, at)) {
    statement.replace(at, kFileId.size(), kIdOfName);
    // Goes on behind the inserted text; kIdOfName is an array, so sizeof counts its terminating
    // zero too, hence the 1 off.
    at += sizeof kIdOfName - 1;
  }
  return run_on_catalog_name(host_path, statement);
}

// Waits up to 5000 ms for each backend to end.
int cut_server_connections(const std::string& host_path) {
  // The open lock is the advisory lock (1297241678, id): two 32-bit halves.
  return run_server_sql(host_path,
                        "SELECT pg_terminate_backend(pid, 5000) FROM pg_locks WHERE locktype = "
                        "'advisory' AND classid = 1297241678 AND objid::text::bigint = $FILE "
                        "AND objsubid = 2");
}

bool damage_keyed_file(const std::string& host_path, const std::string& sqlite_sql,
                       const std::string& server_sql) {
  if (keyed_files_on_server()) return run_server_sql(host_path, server_sql) > 0;
  return run_raw_sql(host_path, sqlite_sql);
}

std::string copy_keyed_file(const std::string& from, const std::string& to,
                            const std::string& owner) {
  if (!keyed_files_on_server() || (!catalog_name(from) && !catalog_name(to))) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return error ? "cannot copy " + from + ": " + error.message() : "";
  }
  const std::vector<std::string> with_owner = {"--owner", owner};
  auto mvutil = [&](std::vector<std::string> args, bool protect, const std::string& input = {}) {
    // Just the runs that read the source name the owner; the target has none until the last step.
    if (protect && !owner.empty()) args.insert(args.end(), with_owner.begin(), with_owner.end());
    return run_program("mvutil", args, "/", input);
  };
  const ProgramResult stat = mvutil({"stat", from}, true);
  if (stat.exit_status != 0) return "mvutil stat " + from + ": " + stat.errors;
  std::vector<std::string> create = {"create", to, "--replace"};
  std::string mode;
  std::istringstream lines(stat.output);
  for (std::string line; std::getline(lines, line);) {
    // Lines of the stat output that start with -- go word by word to create, so the target gets
    // the source's specification.
    if (line.starts_with("--")) {
      std::istringstream words(line);
      for (std::string word; words >> word;) create.push_back(word);
    }
    const std::string set = "owner name: set, access mode ";
    if (line.starts_with(set)) mode = line.substr(set.size(), 1);
  }
  const ProgramResult made = mvutil(create, false);
  if (made.exit_status != 0) return "mvutil create " + to + ": " + made.errors;
  const ProgramResult saved = mvutil({"save", from, "-"}, true);
  if (saved.exit_status != 0) return "mvutil save " + from + ": " + saved.errors;
  // Loaded before the owner is set, so the load needs no owner name. A failure from here on leaves
  // the created target behind.
  const ProgramResult loaded = mvutil({"load", to, "-"}, false, saved.output);
  if (loaded.exit_status != 0) return "mvutil load " + to + ": " + loaded.errors;
  if (!mode.empty()) {
    const ProgramResult protected_ = mvutil({"owner", to, owner, "--mode", mode}, false);
    if (protected_.exit_status != 0) return "mvutil owner " + to + ": " + protected_.errors;
  }
  return "";
}

}  // namespace lorvik::testing
