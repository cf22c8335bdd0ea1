// The server's keyed files as a store: which paths it serves, its schema,
// create and open.
#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

#include "mervane/owner_hash.h"
#include "mervane/server_file.h"
#include "mervane/server_locks.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

// The schema, made by the first create on a database that has none.  Every
// integer is a bigint, so that each parameter goes in one binary form.  No
// vacuum truncates the tables: its moment's exclusive lock would make reads
// of every client give way.
constexpr const char* kSchema[] = {
    "CREATE SCHEMA mervane",
    "CREATE TABLE mervane.schema_version(version bigint NOT NULL)",
    "CREATE TABLE mervane.keyed_file(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
    "path text COLLATE \"C\" NOT NULL UNIQUE, spec bytea NOT NULL, owner_hash text, "
    "owner_mode bigint, last_address bigint NOT NULL) WITH (vacuum_truncate = off)",
    "CREATE TABLE mervane.record(file_id bigint NOT NULL, address bigint NOT NULL, "
    "data bytea NOT NULL, PRIMARY KEY (file_id, address)) WITH (vacuum_truncate = off)",
    "CREATE TABLE mervane.key(file_id bigint NOT NULL, key_number bigint NOT NULL, "
    "value bytea NOT NULL, address bigint NOT NULL, PRIMARY KEY (file_id, key_number, value)) "
    "WITH (vacuum_truncate = off)",
    "INSERT INTO mervane.schema_version VALUES (1)",
};

// The store's own statements (numbered after those of ServerFile).
enum StoreStatement : std::size_t {
  kVersion = 100,
  kFindFile,
  kFindFileForCreate,
  kDeleteKeys,
  kDeleteRecords,
  kDeleteFile,
  kInsertFile,
  kRenameFile,
  kCopyFile,
  kCopyRecords,
  kCopyKeys,
};

PgResult run(PgConnection& conn, StoreStatement id, const PgParams& params) {
  static constexpr const char* kText[] = {
      "SELECT version FROM mervane.schema_version",
      "SELECT id, spec, owner_hash, owner_mode FROM mervane.keyed_file WHERE path = $1::text",
      "SELECT id FROM mervane.keyed_file WHERE path = $1::text FOR UPDATE NOWAIT",
      "DELETE FROM mervane.key WHERE file_id = $1::bigint",
      "DELETE FROM mervane.record WHERE file_id = $1::bigint",
      "DELETE FROM mervane.keyed_file WHERE id = $1::bigint",
      "INSERT INTO mervane.keyed_file(path, spec, last_address) VALUES ($1::text, $2::bytea, 0)",
      "UPDATE mervane.keyed_file SET path = $2::text WHERE id = $1::bigint",
      "INSERT INTO mervane.keyed_file(path, spec, owner_hash, owner_mode, last_address) "
      "SELECT $2::text, spec, owner_hash, owner_mode, last_address FROM mervane.keyed_file "
      "WHERE id = $1::bigint RETURNING id",
      "INSERT INTO mervane.record(file_id, address, data) "
      "SELECT $2::bigint, address, data FROM mervane.record WHERE file_id = $1::bigint",
      "INSERT INTO mervane.key(file_id, key_number, value, address) "
      "SELECT $2::bigint, key_number, value, address FROM mervane.key WHERE file_id = $1::bigint",
  };
  return conn.run(id, kText[id - kVersion], params);
}

// The schema's version: ok, file_not_found when there is no schema yet,
// newer_schema, not_a_keyed_file, or the failure.
Answer check_version(PgConnection& conn) {
  const PgResult v = run(conn, kVersion, PgParams{});
  if (!v.ok()) {
    if (v.sqlstate() == "42P01") return status::file_not_found;  // undefined_table
    return pg_failure(v, status::io_error);
  }
  if (v.rows() != 1) return status::not_a_keyed_file;
  const std::int64_t version = v.integer(0, 0);
  if (version > kServerSchemaVersion) return status::newer_schema;
  if (version != kServerSchemaVersion) return status::not_a_keyed_file;
  return status::ok;
}

// Inside a transaction: takes the catalog row of the file `name` for a
// change of the file as a whole (replace, rename, remove), refusing while
// another client has the file open.  ok with *id; file_not_found when there
// is no such file; file_in_use; io_error.
recman::Status take_whole_file(PgConnection& conn, const std::string& name, std::int64_t* id) {
  const PgResult row = run(conn, kFindFileForCreate, PgParams().add(name));
  if (!row.ok()) {
    return pg_failure(row, status::io_error).busy() ? status::file_in_use : status::io_error;
  }
  if (row.rows() != 1) return status::file_not_found;
  *id = row.integer(0, 0);
  if (!try_file_lock(conn, FileLock::replace, *id)) return status::file_in_use;
  return status::ok;
}

// Inside a transaction: deletes the file `id`, its records and key entries.
bool delete_whole_file(PgConnection& conn, std::int64_t id) {
  for (StoreStatement drop : {kDeleteKeys, kDeleteRecords, kDeleteFile}) {
    if (!run(conn, drop, PgParams().add(id)).ok()) return false;
  }
  return true;
}

}  // namespace

ServerStore::ServerStore(ServerSettings settings) : settings_(std::move(settings)) {
  char resolved[PATH_MAX];
  struct stat info{};
  if (::realpath(settings_.root.c_str(), resolved) && ::stat(resolved, &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    root_ = resolved;
  }
}

ServerStore::~ServerStore() = default;

bool ServerStore::serves(const std::string& host_path, std::string* canonical) const {
  if (root_.empty()) return false;
  const std::size_t slash = host_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
  const std::string name = host_path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  char resolved[PATH_MAX];
  if (!::realpath(dir.c_str(), resolved)) return false;
  std::string full = resolved;
  const std::string prefix = root_ == "/" ? root_ : root_ + "/";
  if (full != root_ && full.compare(0, prefix.size(), prefix) != 0) return false;
  if (full.back() != '/') full += '/';
  // DOS names are the same in any case: the catalog holds one form.
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  *canonical = full + upper;
  return true;
}

std::string ServerStore::catalog_name(const std::string& canonical) const {
  const std::size_t skip = root_ == "/" ? 1 : root_.size() + 1;
  std::string name = canonical.substr(skip);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::unique_ptr<PgConnection> ServerStore::take_connection() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!idle_.empty()) {
      std::unique_ptr<PgConnection> conn = std::move(idle_.back());
      idle_.pop_back();
      // In a forked process the idle connections are the parent's.
      if (conn->made_here() && conn->idle()) return conn;
    }
  }
  std::string error;
  std::unique_ptr<PgConnection> conn = PgConnection::connect(settings_.server, &error);
  if (!conn) return nullptr;
  // A request that meets another client's lock gives way at once (a
  // statement without NOWAIT waits this long at most), and is tried again.
  PgResult set = conn->exec("SET lock_timeout = '100ms'");
  if (!set.ok()) return nullptr;
  return conn;
}

void ServerStore::give_back(std::unique_ptr<PgConnection> conn) {
  if (!conn || !conn->made_here() || !conn->idle()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < 4) idle_.push_back(std::move(conn));
}

bool ServerStore::exists(std::string_view /*dos_name*/, const std::string& host_path) {
  std::string canonical;
  if (!serves(host_path, &canonical)) return false;
  std::unique_ptr<PgConnection> conn = take_connection();
  if (!conn) return false;
  bool found = false;
  if (check_version(*conn) == status::ok) {
    const PgResult r = run(*conn, kFindFile, PgParams().add(catalog_name(canonical)));
    found = r.ok() && r.rows() == 1;
  }
  give_back(std::move(conn));
  return found;
}

recman::Status ServerStore::owner_setting(const std::string& canonical, bool* has_owner,
                                          int* mode) {
  std::unique_ptr<PgConnection> conn = take_connection();
  if (!conn) return status::io_error;
  Answer s = check_version(*conn);
  if (s == status::ok) {
    const PgResult r = run(*conn, kFindFile, PgParams().add(catalog_name(canonical)));
    if (!r.ok()) {
      s = status::io_error;
    } else if (r.rows() != 1) {
      s = status::file_not_found;
    } else {
      *has_owner = !r.is_null(0, 2);
      *mode = *has_owner && !r.is_null(0, 3) ? static_cast<int>(r.integer(0, 3)) : 0;
    }
  }
  give_back(std::move(conn));
  return s.busy() ? status::io_error : s.status();
}

namespace {

bool schema_missing(PgConnection& conn, bool* missing) {
  const PgResult r = conn.exec("SELECT to_regclass('mervane.schema_version') IS NULL");
  if (!r.ok() || r.rows() != 1) return false;
  *missing = r.text(0, 0) == "t";
  return true;
}

// The first create on a database makes the schema, one at a time: creates
// at once wait for one another on a session lock (a while longer than for a
// lock of a keyed file), and each looks again only once it holds it, in a
// transaction of its own.  (A look inside a transaction begun before the
// lock was taken may still miss what the holder before it committed.)
recman::Status make_schema_if_missing(PgConnection& conn) {
  bool missing = false;
  if (!schema_missing(conn, &missing)) return status::io_error;
  if (!missing) return status::ok;
  const bool timeout_set = conn.exec("SET lock_timeout = '10s'").ok();
  const bool locked = timeout_set && conn.exec("SELECT pg_advisory_lock(1297241678, 0)").ok();
  const bool timeout_back = conn.exec("SET lock_timeout = '100ms'").ok();
  if (!locked) return status::io_error;
  recman::Status made = status::ok;
  if (!timeout_back || !schema_missing(conn, &missing) || !conn.exec("BEGIN").ok()) {
    made = status::io_error;
  } else {
    for (const char* sql : kSchema) {
      if (!missing) break;
      if (!conn.exec(sql).ok()) {
        made = status::cannot_create;
        break;
      }
    }
    if (!conn.exec(made.ok() ? "COMMIT" : "ROLLBACK").ok() && made.ok()) {
      made = status::cannot_create;
    }
  }
  if (!conn.exec("SELECT pg_advisory_unlock(1297241678, 0)").ok() && made.ok()) {
    made = status::io_error;
  }
  return made;
}

}  // namespace

recman::Status ServerStore::create(const std::string& host_path, const FileSpec& spec) {
  std::string canonical;
  if (!serves(host_path, &canonical)) return status::cannot_create;
  std::unique_ptr<PgConnection> conn = take_connection();
  if (!conn) return status::io_error;
  const std::string name = catalog_name(canonical);
  const auto fail = [&](recman::Status s) {
    conn->exec("ROLLBACK");
    give_back(std::move(conn));
    return s;
  };
  if (const recman::Status made = make_schema_if_missing(*conn); !made.ok()) {
    give_back(std::move(conn));
    return made;
  }
  if (!conn->exec("BEGIN").ok()) return status::io_error;
  const Answer version = check_version(*conn);
  if (version.busy() || version != status::ok) {
    return fail(version.busy() ? status::file_in_use : version.status());
  }
  // Another client that has the file open keeps it: replacing it would take
  // its data away under it.
  std::int64_t id = 0;
  const recman::Status old = take_whole_file(*conn, name, &id);
  if (old == status::ok) {
    if (!delete_whole_file(*conn, id)) return fail(status::cannot_create);
  } else if (old != status::file_not_found) {
    return fail(old);
  }
  const std::vector<std::uint8_t> wire = encode_file_spec(spec, 0, {});
  if (!run(*conn, kInsertFile, PgParams().add(name).add(wire)).ok()) {
    return fail(status::cannot_create);
  }
  if (!conn->exec("COMMIT").ok()) return fail(status::cannot_create);
  give_back(std::move(conn));
  return status::ok;
}

Answer ServerStore::open_on(PgConnection& conn, const OpenRequest& request, ServerFile& file) {
  const Answer version = check_version(conn);
  if (version != status::ok) return version;
  const std::string name = catalog_name(request.host_path);
  PgResult found = run(conn, kFindFile, PgParams().add(name));
  if (!found.ok()) return pg_failure(found, status::io_error);
  if (found.rows() != 1) return status::file_not_found;
  file.id_ = found.integer(0, 0);
  const bool exclusive = request.mode == OpenMode::exclusive;
  if (!try_file_lock(conn, exclusive ? FileLock::open_exclusive : FileLock::open_shared, file.id_)) {
    return status::file_in_use;
  }
  file.locked_ = true;
  // A create that replaced the file between the look and the lock: this is
  // the old file, gone.
  found = run(conn, kFindFile, PgParams().add(name));
  if (!found.ok()) return pg_failure(found, status::io_error);
  if (found.rows() != 1 || found.integer(0, 0) != file.id_) return status::file_in_use;
  auto spec = std::make_unique<FileSpec>();
  if (!parse_file_spec(found.bytes(0, 1), spec.get()).ok()) return status::not_a_keyed_file;
  file.take_spec(std::move(spec));
  std::optional<std::string> hash;
  if (!found.is_null(0, 2)) hash = std::string(found.text(0, 2));
  const std::int64_t access = found.is_null(0, 3) ? 0 : found.integer(0, 3);
  return check_open_owner(hash, access, request.owner, &file.read_only_);
}

Answer ServerStore::open(const OpenRequest& request, std::unique_ptr<KeyedFile>* out) {
  std::unique_ptr<ServerFile> file(new ServerFile);
  file->store_ = this;
  file->host_path_ = request.host_path;
  file->mode_ = request.mode;
  file->read_only_ = request.mode == OpenMode::read_only;
  file->conn_ = take_connection();
  if (!file->conn_) return status::io_error;
  const Answer s = open_on(*file->conn_, request, *file);
  if (s != status::ok) return s;  // the file's close releases what it took
  *out = std::move(file);
  return status::ok;
}

template <typename Change>
recman::Status ServerStore::change_whole_file(const std::string& host_path, Change change) {
  std::string canonical;
  if (!serves(host_path, &canonical)) return status::file_not_found;
  std::unique_ptr<PgConnection> conn = take_connection();
  if (!conn) return status::io_error;
  recman::Status s = status::io_error;
  if (conn->exec("BEGIN").ok()) {
    const Answer version = check_version(*conn);
    std::int64_t id = 0;
    if (version.busy()) {
      s = status::file_in_use;
    } else if (version != status::ok) {
      s = version.status();
    } else {
      s = take_whole_file(*conn, catalog_name(canonical), &id);
    }
    if (s.ok()) s = change(*conn, id);
    if (!conn->exec(s.ok() ? "COMMIT" : "ROLLBACK").ok() && s.ok()) s = status::io_error;
  }
  give_back(std::move(conn));
  return s;
}

namespace {

recman::Status failure_of(const PgResult& result) {
  // Another client's rename or create to the same name got there first.
  if (result.sqlstate() == "23505") return status::file_exists;  // unique_violation
  return pg_failure(result, status::io_error).busy() ? status::file_in_use : status::io_error;
}

}  // namespace

template <typename Change>
recman::Status ServerStore::change_to_new_name(const std::string& from_host,
                                               const std::string& to_host, Change change) {
  std::string to;
  if (!serves(to_host, &to)) return status::cannot_create;
  const std::string to_name = catalog_name(to);
  return change_whole_file(from_host, [&](PgConnection& conn, std::int64_t id) {
    const PgResult there = run(conn, kFindFile, PgParams().add(to_name));
    if (!there.ok()) return failure_of(there);
    if (there.rows() != 0) return status::file_exists;
    return change(conn, id, to_name);
  });
}

recman::Status ServerStore::rename(std::string_view /*from_dos*/, const std::string& from_host,
                                   std::string_view /*to_dos*/, const std::string& to_host) {
  return change_to_new_name(
      from_host, to_host, [](PgConnection& conn, std::int64_t id, const std::string& to_name) {
        const PgResult moved = run(conn, kRenameFile, PgParams().add(id).add(to_name));
        return moved.ok() ? status::ok : failure_of(moved);
      });
}

recman::Status ServerStore::copy(std::string_view /*from_dos*/, const std::string& from_host,
                                 std::string_view /*to_dos*/, const std::string& to_host) {
  return change_to_new_name(
      from_host, to_host, [](PgConnection& conn, std::int64_t id, const std::string& to_name) {
        const PgResult made = run(conn, kCopyFile, PgParams().add(id).add(to_name));
        if (!made.ok()) return failure_of(made);
        if (made.rows() != 1) return status::io_error;
        const std::int64_t copy = made.integer(0, 0);
        for (StoreStatement rows : {kCopyRecords, kCopyKeys}) {
          const PgResult copied = run(conn, rows, PgParams().add(id).add(copy));
          if (!copied.ok()) return failure_of(copied);
        }
        return status::ok;
      });
}

recman::Status ServerStore::remove(std::string_view /*dos_name*/, const std::string& host_path) {
  return change_whole_file(host_path, [](PgConnection& conn, std::int64_t id) {
    return delete_whole_file(conn, id) ? status::ok : status::io_error;
  });
}

}  // namespace lorvik::mervane
