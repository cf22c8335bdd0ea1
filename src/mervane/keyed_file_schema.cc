// The keyed file's schema: its tables as created, the check an open makes
// against them, and create.
#include "mervane/keyed_file.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "mervane/sqlite_status.h"
#include "recman/companion_files.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

// The schema.  The statements are kept exactly as run: an open compares the
// file's schema with them, so a database that is not a keyed file, or one
// whose tables were changed, is refused.  Record addresses are handed out by
// the engine from `last_address`, the highest address the file has ever had.
using SchemaTable = std::pair<const char*, const char*>;

constexpr char kKeyTable[] =
    "CREATE TABLE mervane_key(key_number INTEGER NOT NULL, value BLOB NOT NULL, "
    "address INTEGER NOT NULL, PRIMARY KEY (key_number, value)) WITHOUT ROWID";
constexpr char kSegmentTable[] =
    "CREATE TABLE mervane_segment(key_number INTEGER NOT NULL, segment INTEGER NOT NULL, "
    "position INTEGER NOT NULL, length INTEGER NOT NULL, flags INTEGER NOT NULL, "
    "extended_type INTEGER NOT NULL, null_value INTEGER NOT NULL, "
    "PRIMARY KEY (key_number, segment)) WITHOUT ROWID";

constexpr std::array<SchemaTable, 4> kSchema{{
    {"mervane_file",
     "CREATE TABLE mervane_file(id INTEGER PRIMARY KEY CHECK (id = 1), spec BLOB NOT NULL, "
     "owner_hash TEXT, owner_mode INTEGER, last_address INTEGER NOT NULL)"},
    {"mervane_key", kKeyTable},
    {"mervane_record", "CREATE TABLE mervane_record(address INTEGER PRIMARY KEY, data BLOB NOT NULL)"},
    {"mervane_segment", kSegmentTable},
}};

// The first layout of the same version, where SQLite's AUTOINCREMENT handed
// out the addresses: such files are still read and written that way.
constexpr std::array<SchemaTable, 5> kSequenceSchema{{
    {"mervane_file",
     "CREATE TABLE mervane_file(id INTEGER PRIMARY KEY CHECK (id = 1), spec BLOB NOT NULL, "
     "owner_hash TEXT, owner_mode INTEGER)"},
    {"mervane_key", kKeyTable},
    {"mervane_record",
     "CREATE TABLE mervane_record(address INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL)"},
    {"mervane_segment", kSegmentTable},
    {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
}};

template <std::size_t N>
bool schema_is(const std::vector<std::pair<std::string, std::string>>& found,
               const std::array<SchemaTable, N>& schema) {
  if (found.size() != N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (found[i].first != schema[i].first || found[i].second != schema[i].second) return false;
  }
  return true;
}

// SQLITE_OK for a statement that ran to its end, else its result code.
int done_or_rc(int rc) { return rc == SQLITE_DONE ? SQLITE_OK : rc; }

// The journal files SQLite keeps beside a database: the write-ahead log and
// its index, and the rollback journal of the first steps of a create (before
// the file is in write-ahead mode).  None may outlive the file it belongs to,
// or it would be read into the file that takes its name.
void remove_journals(platform::Env& env, const std::string& path) {
  for (const std::string& journal : recman::journal_files(path)) env.remove_host_file(journal);
}

void remove_with_journals(platform::Env& env, const std::string& path) {
  env.remove_host_file(path);
  remove_journals(env, path);
}

}  // namespace

recman::Status KeyedFile::create(const EnvVfs& vfs, const std::string& host_path,
                                 const FileSpec& spec) {
  // Built beside its final name and renamed into place, so that a crash
  // during create leaves either the old file or the new one.
  platform::Env& env = vfs.env();
  const std::string temp = host_path + std::string(recman::kCreateSuffix);
  remove_with_journals(env, temp);
  recman::Status failure = status::ok;
  {
    Database db;
    int rc = db.open(temp, true, vfs.name());
    if (rc != SQLITE_OK) {
      remove_with_journals(env, temp);
      return (rc & 0xFF) == SQLITE_FULL ? status::disk_full : status::cannot_create;
    }
    std::string pragmas = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                          "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
    rc = db.exec(pragmas.c_str());
    if (rc == SQLITE_OK) rc = db.exec("PRAGMA journal_mode = WAL");
    if (rc == SQLITE_OK) rc = db.exec("PRAGMA synchronous = FULL");
    if (rc == SQLITE_OK) rc = db.exec("BEGIN IMMEDIATE");
    for (std::size_t i = 0; rc == SQLITE_OK && i < kSchema.size(); ++i) {
      rc = db.exec(kSchema[i].second);
    }
    if (rc == SQLITE_OK) {
      Statement put;
      rc = put.prepare(db.get(), "INSERT INTO mervane_file(id, spec, last_address) VALUES (1, ?1, 0)");
      const std::vector<std::uint8_t> wire = encode_file_spec(spec, 0, {});
      if (rc == SQLITE_OK) rc = done_or_rc(StatementUse(put).bind_static(1, wire).step());
    }
    if (rc == SQLITE_OK) {
      Statement seg;
      rc = seg.prepare(db.get(),
                       "INSERT INTO mervane_segment VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      for (std::size_t k = 0; rc == SQLITE_OK && k < spec.keys.size(); ++k) {
        for (std::size_t s = 0; rc == SQLITE_OK && s < spec.keys[k].segments.size(); ++s) {
          const Segment& g = spec.keys[k].segments[s];
          rc = done_or_rc(StatementUse(seg)
                              .bind(1, static_cast<std::int64_t>(k))
                              .bind(2, static_cast<std::int64_t>(s))
                              .bind(3, g.position)
                              .bind(4, g.length)
                              .bind(5, g.flags)
                              .bind(6, g.type)
                              .bind(7, g.null_value)
                              .step());
        }
      }
    }
    if (rc == SQLITE_OK) rc = db.exec("COMMIT");
    // The new file must hold everything itself before it takes the old
    // one's name: its write-ahead log stays under the temporary name and
    // would not follow it.  A checkpoint that cannot finish is a failure.
    if (rc == SQLITE_OK) {
      rc = sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                     nullptr);
    }
    if (rc != SQLITE_OK) {
      failure = (rc & 0xFF) == SQLITE_FULL ? status::disk_full : status::cannot_create;
    }
  }
  if (!failure.ok()) {
    remove_with_journals(env, temp);
    return failure;
  }
  remove_journals(env, host_path);
  if (!env.rename_host_file(temp, host_path).is_ok()) {
    remove_with_journals(env, temp);
    return status::cannot_create;
  }
  // What the closed connection left under the temporary name (an emptied
  // log and its index) belongs to no file now.
  remove_journals(env, temp);
  return status::ok;
}

Answer KeyedFile::check_schema() {
  Statement q;
  // The first read of the file: a failure here is the host's (a file that
  // cannot be read, a log or index that cannot be failure) unless SQLite found
  // the file is not a database.
  int rc = q.prepare(db_.get(), "PRAGMA application_id");
  if (rc != SQLITE_OK) return open_failure(rc);
  rc = q.step();
  if (rc != SQLITE_ROW) return open_failure(rc);
  if (q.column_int(0) != kApplicationId) return status::not_a_keyed_file;
  rc = q.prepare(db_.get(), "PRAGMA user_version");
  if (rc != SQLITE_OK || q.step() != SQLITE_ROW) return status::not_a_keyed_file;
  const std::int64_t version = q.column_int(0);
  if (version > kSchemaVersion) return status::newer_schema;
  if (version != kSchemaVersion) return status::not_a_keyed_file;
  rc = q.prepare(db_.get(), "SELECT type, name, sql FROM sqlite_schema ORDER BY name");
  if (rc != SQLITE_OK) return status::not_a_keyed_file;
  std::vector<std::pair<std::string, std::string>> tables;
  while ((rc = q.step()) == SQLITE_ROW) {
    if (q.column_text(0) != "table" || tables.size() > kSequenceSchema.size()) {
      return status::not_a_keyed_file;
    }
    tables.emplace_back(q.column_text(1), q.column_text(2));
  }
  if (rc != SQLITE_DONE) return busy_or(rc, status::not_a_keyed_file);
  if (schema_is(tables, kSchema)) {
    sequence_layout_ = false;
    return status::ok;
  }
  if (schema_is(tables, kSequenceSchema)) {
    sequence_layout_ = true;
    return status::ok;
  }
  return status::not_a_keyed_file;
}

}  // namespace lorvik::mervane
