#include "mervane/direct_read.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "mervane/file_spec.h"
#include "mervane/server_file.h"
#include "mervane/sqlite_file.h"
#include "mervane/owner_hash.h"
#include "mervane/sqlite_db.h"
#include "mervane/status_codes.h"

namespace lorvik::mervane {

namespace {

// A read-only connection, with the guards of every engine connection (the
// file is data, never code).  unchanging: the file is read as it lies,
// without the write-ahead log and its index (which a read-only connection
// would otherwise make beside it and could not remove); only for a file
// with no log beside it.
int open_read_only(Database& db, const std::string& host_path, bool unchanging) {
  const int rc = db.open_read_only(file_uri(host_path, unchanging ? "immutable=1" : ""), nullptr);
  if (rc != SQLITE_OK) return rc;
  // A writer elsewhere may hold its lock for a moment.
  sqlite3_busy_timeout(db.get(), 2000);
  // Damaged pages are found where SQLite can tell.
  db.exec("PRAGMA cell_size_check = ON");
  db.exec("PRAGMA mmap_size = 0");
  return SQLITE_OK;
}

// The single integer a constant query answers, when it answers one.
std::optional<std::int64_t> one_number(sqlite3* db, const char* sql) {
  Statement q;
  if (q.prepare(db, sql) != SQLITE_OK) return std::nullopt;
  if (q.step() != SQLITE_ROW || q.column_is_null(0)) return std::nullopt;
  return q.column_int(0);
}

// A file whose header names another application is not a keyed file; a
// header that cannot be read says nothing and the salvage goes on.
bool names_another_application(sqlite3* db) {
  const std::optional<std::int64_t> id = one_number(db, "PRAGMA application_id");
  return id && *id != kApplicationId;
}

std::int16_t open_keyed_database(const std::string& host_path, bool unchanging, Database& db) {
  const int rc = open_read_only(db, host_path, unchanging);
  if (rc != SQLITE_OK) return (rc & 0xFF) == SQLITE_CANTOPEN ? st::io_error : st::not_a_keyed_file;
  if (names_another_application(db.get())) return st::not_a_keyed_file;
  return st::ok;
}

// The highest address the file has had, from whichever record of it can be
// read: the engine's mark, the first layout's sequence, the last record.
std::uint32_t highest_address(sqlite3* db) {
  std::int64_t highest = 0;
  for (const char* sql : {"SELECT last_address FROM mervane_file WHERE id = 1",
                          "SELECT seq FROM sqlite_sequence WHERE name = 'mervane_record'",
                          "SELECT max(address) FROM mervane_record"}) {
    if (const std::optional<std::int64_t> n = one_number(db, sql)) highest = std::max(highest, *n);
  }
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(highest, 0, UINT32_MAX));
}

// The number of records the keys hold: each key has one entry per record,
// so the largest count of a key that can be read.  Nothing when none can.
std::optional<std::uint64_t> records_the_keys_hold(sqlite3* db) {
  Statement q;
  if (q.prepare(db, "SELECT count(*) FROM mervane_key WHERE key_number = ?1") != SQLITE_OK) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> most;
  for (std::size_t key = 0; key < kMaxSegments; ++key) {
    q.reset();
    q.bind(1, static_cast<std::int64_t>(key));
    if (q.step() != SQLITE_ROW) continue;
    const auto n = static_cast<std::uint64_t>(q.column_int(0));
    most = std::max(most.value_or(0), n);
  }
  q.reset();
  return most;
}

// Which record lengths the file takes: those of its specification when it
// can be read, else any that a sequential file can carry.
struct LengthRule {
  std::size_t shortest = 0;
  std::size_t longest = kMaxVariableRecord;
  bool fits(std::size_t n) const { return n >= shortest && n <= longest; }
};

LengthRule length_rule(sqlite3* db) {
  LengthRule rule;
  Statement q;
  if (q.prepare(db, "SELECT spec FROM mervane_file WHERE id = 1") != SQLITE_OK) return rule;
  if (q.step() != SQLITE_ROW) return rule;
  FileSpec spec;
  if (!parse_file_spec(q.column_blob(0), &spec).ok()) return rule;
  rule.shortest = spec.record_length;
  if (!spec.variable_length()) rule.longest = spec.record_length;
  return rule;
}

// The owner check of an open, on the stored setting: 0 when the salvage may
// read the file.
std::int16_t check_owner(sqlite3* db, std::string_view owner, bool* unread) {
  Statement q;
  if (q.prepare(db, "SELECT owner_hash, owner_mode FROM mervane_file WHERE id = 1") != SQLITE_OK ||
      q.step() != SQLITE_ROW) {
    *unread = true;
    return st::ok;
  }
  if (q.column_is_null(0)) return st::ok;
  const std::string hash(q.column_text(0));
  const std::int64_t mode = q.column_int(1);
  // As an open checks it: a hash of another form or other costs is damage.
  if (!is_own_owner_hash(hash)) return st::not_a_keyed_file;
  if (owner.empty()) return (mode == 1 || mode == 3) ? st::ok : st::bad_owner;
  return check_owner_hash(hash, owner).code();
}

// Walks the records in address order.  Runs of the table that cannot be
// read are passed over address by address: a lookup of one address reads
// only the pages on its own path, so it answers the record, a clean "none",
// or an error for exactly that address; the walk goes on from the first
// address that answers cleanly.
class RecordWalk {
 public:
  RecordWalk(sqlite3* db, SalvageSink& sink, const LengthRule& rule, SalvageResult& result)
      : sink_(sink), rule_(rule), result_(result) {
    ok_ = range_.prepare(db, "SELECT address, data FROM mervane_record WHERE address >= ?1 "
                             "ORDER BY address") == SQLITE_OK &&
          single_.prepare(db, "SELECT data FROM mervane_record WHERE address = ?1") == SQLITE_OK;
    highest_ = highest_address(db);
  }
  bool prepared() const { return ok_; }

  void run() {
    std::int64_t next = 0;
    while (!result_.stopped) {
      const int rc = scan_from(next);
      if (rc == SQLITE_DONE) break;
      result_.damage_met = true;
      if (next > highest_) {
        // Past the highest address the file is known to have had, nothing
        // tells where the records end.
        result_.losses_known = false;
        break;
      }
      next = skip_unreadable(next);
      if (next < 0) break;
    }
    range_.reset();
    single_.reset();
  }

 private:
  // Reads on from `next` until the end (SQLITE_DONE) or a failure; `next`
  // follows the last address read.
  int scan_from(std::int64_t& next) {
    range_.reset();
    range_.bind(1, next);
    int rc;
    while ((rc = range_.step()) == SQLITE_ROW && !result_.stopped) {
      const std::int64_t address = range_.column_int(0);
      take(range_.column_blob(1));
      next = address + 1;
      if ((++steps_ & 0xFF) == 0) sink_.searched(static_cast<std::uint32_t>(address), highest_);
    }
    return result_.stopped ? SQLITE_DONE : rc;
  }

  // Looks up one address after another from `from` while the lookups fail;
  // answers the address to scan on from (after a clean answer), or -1 when
  // the highest address is passed.
  std::int64_t skip_unreadable(std::int64_t from) {
    for (std::int64_t address = from; address <= highest_ && !result_.stopped; ++address) {
      single_.reset();
      single_.bind(1, address);
      const int rc = single_.step();
      if ((++steps_ & 0xFF) == 0) sink_.searched(static_cast<std::uint32_t>(address), highest_);
      if (rc == SQLITE_ROW) {
        take(single_.column_blob(0));
        return address + 1;
      }
      if (rc == SQLITE_DONE) return address + 1;
    }
    return -1;
  }

  void take(std::span<const std::uint8_t> data) {
    if (!rule_.fits(data.size())) {
      ++unfit_;
      result_.damage_met = true;
      return;
    }
    if (!sink_.record(data)) {
      result_.stopped = true;
      return;
    }
    ++result_.salvaged;
  }

 public:
  std::uint64_t unfit() const { return unfit_; }

 private:
  SalvageSink& sink_;
  const LengthRule& rule_;
  SalvageResult& result_;
  Statement range_;
  Statement single_;
  bool ok_ = false;
  std::uint32_t highest_ = 0;
  std::uint64_t steps_ = 0;
  std::uint64_t unfit_ = 0;
};

}  // namespace

std::string_view database_library_version() { return sqlite3_libversion(); }

std::int16_t read_owner_setting(const std::string& host_path, OwnerSetting* setting) {
  // A keyed file under the root of the server settings is the server's.
  const ServerSettings settings = ServerSettings::from_environment();
  if (settings.in_use()) {
    if (!check_server_settings(settings, false).empty()) return st::io_error;
    ServerStore store(settings);
    std::string canonical;
    if (store.serves(host_path, &canonical)) {
      return store.owner_setting(canonical, &setting->has_owner, &setting->mode).code();
    }
  }
  Database db;
  const std::int16_t s = open_keyed_database(host_path, false, db);
  if (s != st::ok) return s;
  Statement q;
  if (q.prepare(db.get(), "SELECT owner_hash IS NOT NULL, owner_mode FROM mervane_file "
                          "WHERE id = 1") != SQLITE_OK) {
    return st::not_a_keyed_file;
  }
  if (q.step() != SQLITE_ROW) return st::io_error;
  setting->has_owner = q.column_int(0) != 0;
  setting->mode = setting->has_owner ? static_cast<int>(q.column_int(1)) : 0;
  return st::ok;
}

bool served_by_server(const std::string& host_path) {
  const ServerSettings settings = ServerSettings::from_environment();
  if (!settings.in_use() || !check_server_settings(settings, false).empty()) return false;
  std::string canonical;
  return ServerStore(settings).serves(host_path, &canonical);
}

std::int16_t salvage_records(const std::string& host_path, std::string_view owner,
                             SalvageSink& sink, SalvageResult* result) {
  *result = SalvageResult{};
  // Without a write-ahead log the whole file is in the database itself.
  std::error_code ec;
  const bool no_log = !std::filesystem::exists(host_path + "-wal", ec) && !ec;
  Database db;
  std::int16_t s = open_keyed_database(host_path, no_log, db);
  if (s != st::ok) return s;
  s = check_owner(db.get(), owner, &result->owner_unread);
  if (s != st::ok) return s;

  const LengthRule rule = length_rule(db.get());
  RecordWalk walk(db.get(), sink, rule, *result);
  if (!walk.prepared()) return st::not_a_keyed_file;
  walk.run();
  if (result->stopped) return st::ok;

  if (!result->damage_met) {
    result->lost = 0;
    return st::ok;
  }
  const std::optional<std::uint64_t> held = records_the_keys_hold(db.get());
  if (held && *held >= result->salvaged && result->losses_known) {
    result->lost = std::max(*held - result->salvaged, walk.unfit());
  } else {
    result->losses_known = false;
    result->lost = walk.unfit();
  }
  return st::ok;
}

}  // namespace lorvik::mervane
