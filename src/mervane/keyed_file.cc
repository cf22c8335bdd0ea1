#include "mervane/keyed_file.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "mervane/status_codes.h"
#include "platform/bytes.h"
#include "recman/interface.h"

namespace lorvik::mervane {

namespace {

namespace op = recman::op;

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

constexpr char kRowColumns[] =
    "SELECT k.value, k.address, r.data FROM mervane_key AS k "
    "JOIN mervane_record AS r ON r.address = k.address WHERE k.key_number = ?1 ";

// Argon2id costs for owner names: a fraction of a millisecond's worth of
// work per megabyte, so that an open that checks a name stays a few ms.
constexpr unsigned long long kOwnerOpsLimit = 2;
constexpr std::size_t kOwnerMemLimit = 1u << 20;


// No memory mapping: a mapped file would count in the resident size of every
// program in proportion to the file, and the page cache is enough.
constexpr char kReadPragmas[] = "PRAGMA mmap_size = 0; PRAGMA cache_size = -4096";

constexpr std::size_t kMaxRecordAddress = 0xFFFFFFFFu;

std::int16_t status_of(int rc) {
  if (is_busy(rc)) return kBusy;
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return st::ok;
    case SQLITE_FULL:
      return st::disk_full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
      return st::not_a_keyed_file;
    case SQLITE_READONLY:
      return st::read_only;
    default:
      return st::io_error;
  }
}

// kBusy when SQLite met another process's lock, else `otherwise`.
std::int16_t busy_or(int rc, std::int16_t otherwise) { return is_busy(rc) ? kBusy : otherwise; }

void remove_quietly(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace

KeyedFile::~KeyedFile() { close(); }

std::int16_t KeyedFile::create(const std::string& host_path, const FileSpec& spec) {
  // Built beside its final name and renamed into place, so that a crash
  // during create leaves either the old file or the new one.
  const std::string temp = host_path + ".mvnew";
  remove_quietly(temp);
  remove_quietly(temp + "-wal");
  remove_quietly(temp + "-shm");
  std::int16_t status = st::ok;
  {
    Database db;
    int rc = db.open(temp, true);
    if (rc != SQLITE_OK) return st::cannot_create;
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
      if (rc == SQLITE_OK) {
        put.bind_static(1, wire);
        rc = put.step();
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
      }
    }
    if (rc == SQLITE_OK) {
      Statement seg;
      rc = seg.prepare(db.get(),
                       "INSERT INTO mervane_segment VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      for (std::size_t k = 0; rc == SQLITE_OK && k < spec.keys.size(); ++k) {
        for (std::size_t s = 0; rc == SQLITE_OK && s < spec.keys[k].segments.size(); ++s) {
          const Segment& g = spec.keys[k].segments[s];
          seg.reset();
          seg.bind(1, static_cast<std::int64_t>(k));
          seg.bind(2, static_cast<std::int64_t>(s));
          seg.bind(3, g.position);
          seg.bind(4, g.length);
          seg.bind(5, g.flags);
          seg.bind(6, g.type);
          seg.bind(7, g.null_value);
          rc = seg.step();
          if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
      }
    }
    if (rc == SQLITE_OK) rc = db.exec("COMMIT");
    if (rc != SQLITE_OK) status = rc == SQLITE_FULL ? st::disk_full : st::cannot_create;
  }
  if (status != st::ok) {
    remove_quietly(temp);
    return status;
  }
  remove_quietly(host_path + "-wal");
  remove_quietly(host_path + "-shm");
  if (std::rename(temp.c_str(), host_path.c_str()) != 0) {
    remove_quietly(temp);
    return st::cannot_create;
  }
  return st::ok;
}

std::int16_t KeyedFile::check_schema() {
  Statement q;
  int rc = q.prepare(db_.get(), "PRAGMA application_id");
  if (rc != SQLITE_OK) return busy_or(rc, st::not_a_keyed_file);
  rc = q.step();
  if (rc != SQLITE_ROW) return busy_or(rc, st::not_a_keyed_file);
  if (q.column_int(0) != kApplicationId) return st::not_a_keyed_file;
  rc = q.prepare(db_.get(), "PRAGMA user_version");
  if (rc != SQLITE_OK || q.step() != SQLITE_ROW) return st::not_a_keyed_file;
  const std::int64_t version = q.column_int(0);
  if (version > kSchemaVersion) return st::newer_schema;
  if (version != kSchemaVersion) return st::not_a_keyed_file;
  rc = q.prepare(db_.get(), "SELECT type, name, sql FROM sqlite_schema ORDER BY name");
  if (rc != SQLITE_OK) return st::not_a_keyed_file;
  std::vector<std::pair<std::string, std::string>> tables;
  while ((rc = q.step()) == SQLITE_ROW) {
    if (q.column_text(0) != "table" || tables.size() > kSequenceSchema.size()) {
      return st::not_a_keyed_file;
    }
    tables.emplace_back(q.column_text(1), q.column_text(2));
  }
  if (rc != SQLITE_DONE) return busy_or(rc, st::not_a_keyed_file);
  if (schema_is(tables, kSchema)) {
    sequence_layout_ = false;
    return st::ok;
  }
  if (schema_is(tables, kSequenceSchema)) {
    sequence_layout_ = true;
    return st::ok;
  }
  return st::not_a_keyed_file;
}

std::int16_t KeyedFile::load_spec() {
  Statement q;
  int rc = q.prepare(db_.get(), "SELECT spec FROM mervane_file WHERE id = 1");
  if (rc != SQLITE_OK) return st::not_a_keyed_file;
  rc = q.step();
  if (rc != SQLITE_ROW) return busy_or(rc, st::not_a_keyed_file);
  auto spec = std::make_unique<FileSpec>();
  if (parse_file_spec(q.column_blob(0), spec.get()) != st::ok) return st::not_a_keyed_file;
  spec_ = std::move(spec);
  codecs_.clear();
  const CollatingSequence* coll = spec_->collating ? &*spec_->collating : nullptr;
  std::size_t longest = 0;
  for (const KeySpec& key : spec_->keys) {
    codecs_.emplace_back(key, coll);
    longest = std::max(longest, key.length());
  }
  value_.resize(longest);
  return st::ok;
}

std::int16_t KeyedFile::prepare_statements() {
  const std::string rows = kRowColumns;
  std::vector<std::pair<Statement*, std::string>> all = {
      {&q_->first, rows + "ORDER BY k.value"},
      {&q_->last, rows + "ORDER BY k.value DESC"},
      {&q_->ge, rows + "AND k.value >= ?2 ORDER BY k.value"},
      {&q_->gt, rows + "AND k.value > ?2 ORDER BY k.value"},
      {&q_->lt, rows + "AND k.value < ?2 ORDER BY k.value DESC"},
      {&q_->record, "SELECT data FROM mervane_record WHERE address = ?1"},
      {&q_->exists, "SELECT address FROM mervane_key WHERE key_number = ?1 AND value = ?2"},
      {&q_->insert_record, sequence_layout_
                               ? "INSERT INTO mervane_record(data) VALUES (?1)"
                               : "INSERT INTO mervane_record(address, data) VALUES (?2, ?1)"},
      {&q_->insert_key, "INSERT INTO mervane_key(key_number, value, address) VALUES (?1, ?2, ?3)"},
      {&q_->delete_key, "DELETE FROM mervane_key WHERE key_number = ?1 AND value = ?2"},
      {&q_->delete_record, "DELETE FROM mervane_record WHERE address = ?1"},
      {&q_->update_record, "UPDATE mervane_record SET data = ?2 WHERE address = ?1"},
      {&q_->begin, "BEGIN IMMEDIATE"},
      {&q_->begin_read, "BEGIN"},
      {&q_->commit, "COMMIT"},
      {&q_->rollback, "ROLLBACK"},
      {&q_->count_records, "SELECT count(*) FROM mervane_record"},
      {&q_->count_keys, "SELECT count(*) FROM mervane_key WHERE key_number = ?1"},
      {&q_->count_distinct,
       "SELECT count(DISTINCT substr(value, 1, length(value) - 4)) FROM mervane_key "
       "WHERE key_number = ?1"},
      {&q_->owner, "SELECT owner_hash, owner_mode FROM mervane_file WHERE id = 1"},
      {&q_->set_owner, "UPDATE mervane_file SET owner_hash = ?1, owner_mode = ?2 WHERE id = 1"},
  };
  if (!sequence_layout_) {
    // The highest address so far: never below an address in use, whatever
    // the stored mark says.  (Files of the first layout have no mark.)
    all.emplace_back(&q_->read_mark,
                     "SELECT max(last_address, (SELECT coalesce(max(address), 0) FROM "
                     "mervane_record)) FROM mervane_file WHERE id = 1");
    all.emplace_back(&q_->write_mark, "UPDATE mervane_file SET last_address = ?1 WHERE id = 1");
  }
  for (const auto& [stmt, sql] : all) {
    const int rc = stmt->prepare(db_.get(), sql);
    if (rc != SQLITE_OK) return busy_or(rc, st::not_a_keyed_file);
  }
  return st::ok;
}

std::int16_t KeyedFile::open(const OpenRequest& request, std::unique_ptr<KeyedFile>* out) {
  std::unique_ptr<KeyedFile> f(new KeyedFile);
  f->host_path_ = request.host_path;
  f->mode_ = request.mode;
  f->read_only_ = request.mode == OpenMode::read_only;
  int rc = f->db_.open(request.host_path, false);
  if (rc != SQLITE_OK) return busy_or(rc, st::io_error);
  if (request.mode == OpenMode::exclusive) {
    rc = f->db_.exec("PRAGMA locking_mode = EXCLUSIVE");
    if (rc != SQLITE_OK) return busy_or(rc, st::not_a_keyed_file);
  }
  // A lock met while opening is held by an exclusive open elsewhere (other
  // writers never keep a reader out): the file is in use.
  std::int16_t s = f->check_schema();
  if (s == kBusy) return st::file_in_use;
  if (s != st::ok) return s;
  s = f->load_spec();
  if (s != st::ok) return s;
  // Normal opens make every write durable at its commit; accelerated ones
  // leave that to the checkpoint (commits stay atomic) and sync at close.
  rc = f->db_.exec(request.mode == OpenMode::accelerated ? "PRAGMA synchronous = NORMAL"
                                                          : "PRAGMA synchronous = FULL");
  if (rc != SQLITE_OK) return status_of(rc);
  // Reads go through a page cache of a few megabytes, without a memory map.
  rc = f->db_.exec(kReadPragmas);
  if (rc != SQLITE_OK) return status_of(rc);
  s = f->prepare_statements();
  if (s != st::ok) return s;

  // The owner name.
  f->q_->owner.reset();
  rc = f->q_->owner.step();
  if (rc != SQLITE_ROW) {
    f->q_->owner.reset();
    return busy_or(rc, st::not_a_keyed_file);
  }
  if (!f->q_->owner.column_is_null(0)) {
    const std::string hash(f->q_->owner.column_text(0));
    const std::int64_t access = f->q_->owner.column_int(1);
    f->q_->owner.reset();
    if (request.owner.empty()) {
      if (access != 1 && access != 3) return st::bad_owner;
      f->read_only_ = true;
    } else if (crypto_pwhash_str_verify(hash.c_str(), request.owner.data(),
                                        request.owner.size()) != 0) {
      return st::bad_owner;
    }
  } else {
    f->q_->owner.reset();
  }
  if (f->read_only_) f->db_.exec("PRAGMA query_only = 1");
  if (request.mode == OpenMode::exclusive) {
    // Take the lock now and keep it until close.
    rc = f->db_.exec("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = f->db_.exec("COMMIT");
    // A writer of another process is in the middle of a transaction: the
    // open is not taken and will be tried again.
    if (rc != SQLITE_OK) return status_of(rc);
  }
  *out = std::move(f);
  return st::ok;
}

std::int16_t KeyedFile::close() {
  std::int16_t status = lost_batch_;
  lost_batch_ = st::ok;
  end_read();
  if (batch_open_) {
    db_.exec("PRAGMA synchronous = FULL");
    const int rc = commit_write();
    if (rc != SQLITE_DONE) {
      status = status_of(rc);
      db_.exec("ROLLBACK");
    }
    batch_open_ = false;
  }
  // Statements go before the connection.
  q_.reset();
  db_.close();
  return status;
}

void KeyedFile::drop_cursor() {
  if (cursor_.stmt) cursor_.stmt->reset();
  cursor_.stmt = nullptr;
}

bool KeyedFile::record_is_sound(std::span<const std::uint8_t> record) const {
  if (spec_->variable_length()) return record.size() >= spec_->record_length;
  return record.size() == spec_->record_length;
}

std::int16_t KeyedFile::copy_out(std::span<const std::uint8_t> record, int key,
                                const Request& request, Reply& reply) {
  const std::int16_t status = put_answer(record, request, reply);
  const KeyCodec& codec = codecs_[static_cast<std::size_t>(key)];
  codec.extract(record, value_);
  const std::size_t k = std::min(request.key.size(), codec.value_length());
  if (k) std::memcpy(request.key.data(), value_.data(), k);
  return status;
}

std::int16_t KeyedFile::take_row(Statement& stmt, int key, bool forward, const Request& request,
                                 Position& pos, Reply& reply) {
  const std::span<const std::uint8_t> record = stmt.column_blob(2);
  if (!record_is_sound(record)) {
    drop_cursor();
    return st::not_a_keyed_file;
  }
  const std::int64_t address = stmt.column_int(1);
  const std::span<const std::uint8_t> entry = stmt.column_blob(0);
  const std::int16_t status = copy_out(record, key, request, reply);
  pos.state = Position::State::on_record;
  pos.key = key;
  pos.address = static_cast<std::uint32_t>(address);
  pos.entry.assign(reinterpret_cast<const char*>(entry.data()), entry.size());
  pos.entry_known = true;
  cursor_.stmt = &stmt;
  cursor_.token = next_token_++;
  if (next_token_ == 0) next_token_ = 1;
  cursor_.key = key;
  cursor_.forward = forward;
  cursor_.address = pos.address;
  pos.cursor_token = cursor_.token;
  return status;
}

std::int16_t KeyedFile::run_query(Statement& stmt, int key, std::string_view bound,
                                  bool has_bound, bool forward, const Request& request,
                                  Position& pos, Reply& reply, std::size_t equal_size) {
  drop_cursor();
  stmt.reset();
  stmt.bind(1, key);
  if (has_bound) stmt.bind_static(2, bound);
  const int rc = stmt.step();
  if (rc == SQLITE_ROW && equal_size != 0) {
    // Only an entry equal to the bound will do (get equal).
    const auto entry = stmt.column_blob(0);
    if (entry.size() != equal_size || std::memcmp(entry.data(), bound.data(), bound.size()) != 0) {
      stmt.reset();
      return st::key_not_found;
    }
  }
  if (rc == SQLITE_ROW) {
    return take_row(stmt, key, forward, request, pos, reply);
  }
  stmt.reset();
  if (rc == SQLITE_DONE) return st::end_of_file;
  return status_of(rc);
}

std::int16_t KeyedFile::step_cursor(const Request& request, Position& pos, Reply& reply) {
  Statement& stmt = *cursor_.stmt;
  const int rc = stmt.step();
  if (rc == SQLITE_ROW) return take_row(stmt, cursor_.key, cursor_.forward, request, pos, reply);
  drop_cursor();
  if (rc == SQLITE_DONE) return st::end_of_file;
  return status_of(rc);
}

std::int16_t KeyedFile::read_record(std::uint32_t address, std::vector<std::uint8_t>* record,
                                    bool* found) {
  q_->record.reset();
  q_->record.bind(1, address);
  const int rc = q_->record.step();
  *found = rc == SQLITE_ROW;
  if (*found) {
    const auto data = q_->record.column_blob(0);
    record->assign(data.begin(), data.end());
  }
  q_->record.reset();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return status_of(rc);
  if (*found && !record_is_sound(*record)) return st::not_a_keyed_file;
  return st::ok;
}

std::int16_t KeyedFile::entry_of(const Position& pos, std::string* entry) {
  if (pos.entry_known) {
    *entry = pos.entry;
    return st::ok;
  }
  if (pos.state != Position::State::on_record) return st::no_current_record;
  std::vector<std::uint8_t> record;
  bool found = false;
  const std::int16_t s = read_record(pos.address, &record, &found);
  if (s != st::ok) return s;
  if (found) {
    codecs_[static_cast<std::size_t>(pos.key)].entry_for_record(record, pos.address, entry);
    return st::ok;
  }
  const auto gone = deleted_.find(pos.address);
  if (gone == deleted_.end()) return st::no_current_record;
  *entry = gone->second[static_cast<std::size_t>(pos.key)];
  return st::ok;
}

std::int16_t KeyedFile::get(std::int16_t operation, const Request& request, Position& pos,
                            Reply& reply) {
  using State = Position::State;
  const std::int16_t began = begin_read();
  if (began != st::ok) return began;
  const int keys = static_cast<int>(codecs_.size());
  if (operation == op::get_next || operation == op::get_previous) {
    const bool forward = operation == op::get_next;
    if (pos.state == State::none || pos.key < 0 || pos.key >= keys) return st::no_current_record;
    std::int16_t status;
    if (cursor_.stmt && pos.state == State::on_record && pos.cursor_token == cursor_.token &&
        cursor_.forward == forward && cursor_.key == pos.key && cursor_.address == pos.address) {
      status = step_cursor(request, pos, reply);
    } else if (pos.state == (forward ? State::after_last : State::before_first)) {
      return st::end_of_file;
    } else if (pos.state == (forward ? State::before_first : State::after_last)) {
      status = run_query(forward ? q_->first : q_->last, pos.key, {}, false, forward, request, pos,
                         reply);
    } else {
      std::string from;
      status = entry_of(pos, &from);
      if (status != st::ok) return status;
      status = run_query(forward ? q_->gt : q_->lt, pos.key, from, true, forward, request, pos,
                         reply);
    }
    if (status == st::end_of_file) {
      pos.state = forward ? State::after_last : State::before_first;
      pos.entry_known = false;
    }
    return status;
  }

  if (request.key_number < 0 || request.key_number >= keys) return st::bad_key_number;
  const int key = request.key_number;
  const KeyCodec& codec = codecs_[static_cast<std::size_t>(key)];
  if (operation == op::get_first || operation == op::get_last) {
    const bool forward = operation == op::get_first;
    const std::int16_t status =
        run_query(forward ? q_->first : q_->last, key, {}, false, forward, request, pos, reply);
    if (status == st::end_of_file) {
      pos.state = State::none;
      pos.key = key;
      pos.entry_known = false;
    }
    return status;
  }

  if (request.key.size() < codec.value_length()) return st::key_buffer_short;
  std::string wanted;
  codec.encode(request.key.first(codec.value_length()), &wanted);
  std::string after = wanted;  // beyond every entry equal to `wanted`
  if (codec.duplicates()) after.append(4, '\xFF');

  std::int16_t status = st::ok;
  // The caller's position changes only when a record is found or the search
  // has ended.
  Position found = pos;
  switch (operation) {
    case op::get_equal:
    case op::get_less_or_equal: {  // the first equal record, else the last less
      status = run_query(q_->ge, key, wanted, true, true, request, found, reply, after.size());
      if (status != st::key_not_found && status != st::end_of_file) break;
      if (operation == op::get_equal) {
        found.state = State::gap;
        found.key = key;
        found.entry = wanted;
        found.entry_known = true;
        status = st::key_not_found;
        break;
      }
      status = run_query(q_->lt, key, wanted, true, false, request, found, reply);
      if (status == st::end_of_file) found.state = State::before_first;
      break;
    }
    case op::get_greater:
      status = run_query(q_->gt, key, after, true, true, request, found, reply);
      if (status == st::end_of_file) found.state = State::after_last;
      break;
    case op::get_greater_or_equal:
      status = run_query(q_->ge, key, wanted, true, true, request, found, reply);
      if (status == st::end_of_file) found.state = State::after_last;
      break;
    case op::get_less:
      status = run_query(q_->lt, key, wanted, true, false, request, found, reply);
      if (status == st::end_of_file) found.state = State::before_first;
      break;
    default:
      return st::bad_operation;
  }
  if (status == kBusy) return status;
  if (status == st::end_of_file) {
    found.key = key;
    found.entry_known = false;
  }
  pos = found;
  return status;
}

std::int16_t KeyedFile::get_direct(const Request& request, Position& pos, Reply& reply) {
  if (request.data_length < 4) return st::bad_address;
  const int keys = static_cast<int>(codecs_.size());
  if (request.key_number < 0 || request.key_number >= keys) return st::bad_key_number;
  const std::uint32_t address = platform::get_u32(request.data, 0);
  std::vector<std::uint8_t> record;
  bool found = false;
  std::int16_t s = begin_read();
  if (s != st::ok) return s;
  s = read_record(address, &record, &found);
  if (s != st::ok) return s;
  if (!found) return st::bad_address;
  drop_cursor();
  const std::int16_t status = copy_out(record, request.key_number, request, reply);
  pos.state = Position::State::on_record;
  pos.key = request.key_number;
  pos.address = address;
  codecs_[static_cast<std::size_t>(pos.key)].entry_for_record(record, address, &pos.entry);
  pos.entry_known = true;
  pos.cursor_token = 0;
  return status;
}

std::int16_t KeyedFile::get_position(const Request& request, const Position& pos, Reply& reply) {
  if (pos.state != Position::State::on_record) return st::no_current_record;
  std::vector<std::uint8_t> record;
  bool found = false;
  std::int16_t s = begin_read();
  if (s != st::ok) return s;
  s = read_record(pos.address, &record, &found);
  if (s != st::ok) return s;
  if (!found) return st::no_current_record;
  std::array<std::uint8_t, 4> bytes{};
  platform::put_u32(bytes, 0, pos.address);
  return put_answer(bytes, request, reply);
}

std::int16_t KeyedFile::record_from_data(const Request& request,
                                         std::span<const std::uint8_t>* record) {
  const std::size_t fixed = spec_->record_length;
  if (request.data_length < fixed) return st::bad_data_length;
  const std::size_t n = spec_->variable_length() ? request.data_length : fixed;
  if (n > kMaxVariableRecord) return st::bad_data_length;
  *record = request.data.first(n);
  return st::ok;
}

int KeyedFile::run(Statement& stmt) {
  stmt.reset();
  const int rc = stmt.step();
  stmt.reset();
  return rc;
}

int KeyedFile::put_key(std::int64_t key, std::string_view entry, std::uint32_t address) {
  // Every parameter is bound on each use, and the statement is always left
  // rewound: no clearing of bindings on the way.
  q_->insert_key.bind(1, key);
  q_->insert_key.bind_static(2, entry);
  q_->insert_key.bind(3, address);
  const int rc = q_->insert_key.step();
  q_->insert_key.rewind();
  return rc;
}

int KeyedFile::remove_key(std::int64_t key, std::string_view entry) {
  q_->delete_key.reset();
  q_->delete_key.bind(1, key);
  q_->delete_key.bind_static(2, entry);
  const int rc = q_->delete_key.step();
  q_->delete_key.reset();
  return rc;
}

std::int16_t KeyedFile::begin_read() {
  if (read_open_ || batch_open_) return st::ok;
  const int rc = run(q_->begin_read);
  if (rc != SQLITE_DONE) return status_of(rc);
  read_open_ = true;
  read_started_ = std::chrono::steady_clock::now();
  return st::ok;
}

void KeyedFile::end_read() {
  drop_cursor();
  if (!read_open_) return;
  read_open_ = false;
  const int rc = run(q_->commit);
  if (rc != SQLITE_DONE && !sqlite3_get_autocommit(db_.get())) {
    run(q_->rollback);
  }
}

void KeyedFile::end_read_if_older(std::chrono::milliseconds age) {
  if (read_open_ && std::chrono::steady_clock::now() - read_started_ >= age) end_read();
}

std::int16_t KeyedFile::begin_write() {
  if (read_only_) return st::read_only;
  if (lost_batch_ != st::ok) {
    // Writes acknowledged earlier were lost: this write is refused with
    // the failure, and the next one goes ahead.
    const std::int16_t lost = lost_batch_;
    lost_batch_ = st::ok;
    return lost;
  }
  end_read();
  if (mode_ == OpenMode::accelerated && batch_open_) return st::ok;
  int rc = run(q_->begin);
  if (rc != SQLITE_DONE) return status_of(rc);
  last_address_raised_ = false;
  if (!sequence_layout_) {
    q_->read_mark.reset();
    rc = q_->read_mark.step();
    const std::int64_t mark = rc == SQLITE_ROW ? q_->read_mark.column_int(0) : -1;
    q_->read_mark.reset();
    if (rc != SQLITE_ROW) return abort_write(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    if (mark < 0 || static_cast<std::uint64_t>(mark) > kMaxRecordAddress) {
      return abort_write(SQLITE_CORRUPT);
    }
    last_address_ = static_cast<std::uint32_t>(mark);
  }
  if (mode_ == OpenMode::accelerated) {
    batch_open_ = true;
    batch_started_ = std::chrono::steady_clock::now();
  }
  return st::ok;
}

std::int16_t KeyedFile::end_write() {
  if (mode_ == OpenMode::accelerated) {
    const std::int16_t s = commit_batch_if_older(kBatchAge);
    lost_batch_ = st::ok;  // this write answers it
    return s;
  }
  const int rc = commit_write();
  if (rc == SQLITE_DONE) return st::ok;
  run(q_->rollback);
  return status_of(rc);
}

// Gives up the whole transaction after a failure SQLite reported (an
// accelerated open's batch goes with it: its writes were never durable).
std::int16_t KeyedFile::abort_write(int rc) {
  drop_cursor();
  if (!sqlite3_get_autocommit(db_.get())) {
    run(q_->rollback);
  }
  batch_open_ = false;
  last_address_raised_ = false;
  return status_of(rc);
}

std::int16_t KeyedFile::refuse_write(std::int16_t status) {
  if (mode_ != OpenMode::accelerated) abort_write(SQLITE_OK);
  return status;
}

int KeyedFile::commit_write() {
  if (last_address_raised_) {
    q_->write_mark.reset();
    q_->write_mark.bind(1, last_address_);
    const int rc = q_->write_mark.step();
    q_->write_mark.reset();
    if (rc != SQLITE_DONE) return rc;
  }
  const int rc = run(q_->commit);
  if (rc == SQLITE_DONE) last_address_raised_ = false;
  return rc;
}

std::int16_t KeyedFile::commit_batch_if_older(std::chrono::milliseconds age) {
  if (!batch_open_) return st::ok;
  if (age.count() > 0 && std::chrono::steady_clock::now() - batch_started_ < age) return st::ok;
  drop_cursor();
  const int rc = commit_write();
  if (rc == SQLITE_DONE) {
    batch_open_ = false;
    return st::ok;
  }
  if (is_busy(rc)) return st::ok;  // still open; tried again later
  lost_batch_ = abort_write(rc);
  return lost_batch_;
}

std::int16_t KeyedFile::insert(const Request& request, Position& pos) {
  std::span<const std::uint8_t> record;
  std::int16_t s = record_from_data(request, &record);
  if (s != st::ok) return s;
  s = begin_write();
  if (s != st::ok) return s;
  if (!sequence_layout_ && last_address_ == kMaxRecordAddress) {
    abort_write(SQLITE_FULL);
    return st::disk_full;
  }
  q_->insert_record.bind_static(1, record);
  if (!sequence_layout_) q_->insert_record.bind(2, static_cast<std::int64_t>(last_address_) + 1);
  int rc = q_->insert_record.step();
  q_->insert_record.rewind();
  if (rc != SQLITE_DONE) return abort_write(rc);
  const sqlite3_int64 address = sequence_layout_ ? sqlite3_last_insert_rowid(db_.get())
                                                 : static_cast<sqlite3_int64>(last_address_) + 1;
  if (address <= 0 || static_cast<std::uint64_t>(address) > kMaxRecordAddress) {
    abort_write(SQLITE_FULL);
    return st::disk_full;
  }
  const auto addr = static_cast<std::uint32_t>(address);
  std::string entry;
  std::string current;
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    codecs_[k].entry_for_record(record, addr, &entry);
    rc = put_key(static_cast<std::int64_t>(k), entry, addr);
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
      if (mode_ != OpenMode::accelerated) {
        abort_write(rc);
        return st::duplicate_key;
      }
      // Inside a batch: take back this insert's own rows only.
      for (std::size_t j = 0; j < k; ++j) {
        codecs_[j].entry_for_record(record, addr, &entry);
        rc = remove_key(static_cast<std::int64_t>(j), entry);
        if (rc != SQLITE_DONE) return abort_write(rc);
      }
      q_->delete_record.reset();
      q_->delete_record.bind(1, addr);
      rc = q_->delete_record.step();
      q_->delete_record.reset();
      if (rc != SQLITE_DONE) return abort_write(rc);
      return st::duplicate_key;
    }
    if (rc != SQLITE_DONE) return abort_write(rc);
    if (static_cast<int>(k) == request.key_number) current = entry;
  }
  if (!sequence_layout_) {
    last_address_ = addr;
    last_address_raised_ = true;
  }
  s = end_write();
  if (s != st::ok) return s;
  if (request.key_number >= 0 && request.key_number < static_cast<int>(codecs_.size())) {
    pos.state = Position::State::on_record;
    pos.key = request.key_number;
    pos.address = addr;
    pos.entry = std::move(current);
    pos.entry_known = true;
  } else {
    pos.state = Position::State::none;
    pos.entry_known = false;
  }
  pos.cursor_token = 0;
  return st::ok;
}

std::int16_t KeyedFile::update(const Request& request, Position& pos) {
  if (pos.state != Position::State::on_record) return st::no_current_record;
  std::span<const std::uint8_t> record;
  std::int16_t s = record_from_data(request, &record);
  if (s != st::ok) return s;
  s = begin_write();
  if (s != st::ok) return s;
  std::vector<std::uint8_t> old;
  bool found = false;
  s = read_record(pos.address, &old, &found);
  if (s != st::ok) return refuse_write(s);
  if (!found) return refuse_write(st::no_current_record);
  const std::size_t keys = codecs_.size();
  std::vector<std::string> before(keys), after(keys);
  for (std::size_t k = 0; k < keys; ++k) {
    codecs_[k].entry_for_record(old, pos.address, &before[k]);
    codecs_[k].entry_for_record(record, pos.address, &after[k]);
    if (before[k] == after[k]) continue;
    if (!codecs_[k].modifiable()) return refuse_write(st::key_not_modifiable);
    if (!codecs_[k].duplicates()) {
      q_->exists.reset();
      q_->exists.bind(1, static_cast<std::int64_t>(k));
      q_->exists.bind_static(2, after[k]);
      const int rc = q_->exists.step();
      q_->exists.reset();
      if (rc == SQLITE_ROW) return refuse_write(st::duplicate_key);
      if (rc != SQLITE_DONE) return abort_write(rc);
    }
  }
  for (std::size_t k = 0; k < keys; ++k) {
    if (before[k] == after[k]) continue;
    int rc = remove_key(static_cast<std::int64_t>(k), before[k]);
    if (rc != SQLITE_DONE) return abort_write(rc);
    rc = put_key(static_cast<std::int64_t>(k), after[k], pos.address);
    if (rc != SQLITE_DONE) return abort_write(rc);
  }
  q_->update_record.reset();
  q_->update_record.bind(1, pos.address);
  q_->update_record.bind_static(2, record);
  const int rc = q_->update_record.step();
  q_->update_record.reset();
  if (rc != SQLITE_DONE) return abort_write(rc);
  s = end_write();
  if (s != st::ok) return s;
  pos.entry = after[static_cast<std::size_t>(pos.key)];
  pos.entry_known = true;
  pos.cursor_token = 0;
  return st::ok;
}

std::int16_t KeyedFile::erase(Position& pos) {
  if (pos.state != Position::State::on_record) return st::no_current_record;
  std::int16_t s = begin_write();
  if (s != st::ok) return s;
  std::vector<std::uint8_t> old;
  bool found = false;
  s = read_record(pos.address, &old, &found);
  if (s != st::ok || !found) return refuse_write(s != st::ok ? s : st::no_current_record);
  std::vector<std::string> entries(codecs_.size());
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    codecs_[k].entry_for_record(old, pos.address, &entries[k]);
    const int rc = remove_key(static_cast<std::int64_t>(k), entries[k]);
    if (rc != SQLITE_DONE) return abort_write(rc);
  }
  q_->delete_record.reset();
  q_->delete_record.bind(1, pos.address);
  const int rc = q_->delete_record.step();
  q_->delete_record.reset();
  if (rc != SQLITE_DONE) return abort_write(rc);
  s = end_write();
  if (s != st::ok) return s;
  pos.entry = entries[static_cast<std::size_t>(pos.key)];
  pos.entry_known = true;
  pos.cursor_token = 0;
  if (std::any_of(entries.begin(), entries.end(),
                  [](const std::string& e) { return e.size() > kPositionEntryRoom; })) {
    deleted_[pos.address] = std::move(entries);
  }
  return st::ok;
}

std::int16_t KeyedFile::stat(const Request& request, Reply& reply) {
  drop_cursor();
  const std::int16_t began = begin_read();
  if (began != st::ok) return began;
  q_->count_records.reset();
  int rc = q_->count_records.step();
  if (rc != SQLITE_ROW) {
    q_->count_records.reset();
    return status_of(rc);
  }
  const auto records = static_cast<std::uint32_t>(q_->count_records.column_int(0));
  q_->count_records.reset();
  std::vector<std::uint32_t> distinct(codecs_.size());
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    Statement& q = codecs_[k].duplicates() ? q_->count_distinct : q_->count_keys;
    q.reset();
    q.bind(1, static_cast<std::int64_t>(k));
    rc = q.step();
    if (rc == SQLITE_ROW) distinct[k] = static_cast<std::uint32_t>(q.column_int(0));
    q.reset();
    if (rc != SQLITE_ROW) return status_of(rc);
  }
  const std::vector<std::uint8_t> wire = encode_file_spec(*spec_, records, distinct);
  return put_answer(wire, request, reply);
}

std::int16_t KeyedFile::set_owner(const Request& request) {
  if (request.key_number < 0 || request.key_number > 3) return st::bad_access_mode;
  if (read_only_) return st::read_only;
  const std::string_view name = platform::until_nul(request.data.first(request.data_length));
  const std::string_view again = platform::until_nul(request.key);
  if (name.empty() || name != again) return st::bad_owner;
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, name.data(), name.size(), kOwnerOpsLimit, kOwnerMemLimit) != 0) {
    return st::io_error;
  }
  std::int16_t s = begin_write();
  if (s != st::ok) return s;
  q_->owner.reset();
  int rc = q_->owner.step();
  const bool has_owner = rc == SQLITE_ROW && !q_->owner.column_is_null(0);
  q_->owner.reset();
  if (rc != SQLITE_ROW) return abort_write(rc);
  if (has_owner) return refuse_write(st::owner_already_set);
  q_->set_owner.reset();
  q_->set_owner.bind_text(1, hash);
  q_->set_owner.bind(2, request.key_number);
  rc = q_->set_owner.step();
  q_->set_owner.reset();
  if (rc != SQLITE_DONE) return abort_write(rc);
  return end_write();
}

std::int16_t KeyedFile::clear_owner() {
  if (read_only_) return st::read_only;
  std::int16_t s = begin_write();
  if (s != st::ok) return s;
  q_->set_owner.reset();
  q_->set_owner.bind_null(1);
  q_->set_owner.bind_null(2);
  const int rc = q_->set_owner.step();
  q_->set_owner.reset();
  if (rc != SQLITE_DONE) return abort_write(rc);
  return end_write();
}

std::int16_t KeyedFile::verify(const Request& request, Reply& reply) {
  drop_cursor();
  std::string problem;
  std::int16_t status = st::ok;
  {
    Statement check;
    int rc = check.prepare(db_.get(), "PRAGMA integrity_check");
    if (rc != SQLITE_OK) return status_of(rc);
    rc = check.step();
    if (rc != SQLITE_ROW) return busy_or(rc, st::not_a_keyed_file);
    if (check.column_text(0) != "ok") {
      problem = "database: " + std::string(check.column_text(0));
      status = st::not_a_keyed_file;
    }
  }
  if (status == st::ok) {
    Statement all;
    int rc = all.prepare(db_.get(), "SELECT address, data FROM mervane_record ORDER BY address");
    if (rc != SQLITE_OK) return status_of(rc);
    // No record may stand above the highest address handed out so far
    // (inside a batch, the mark it has not stored yet).
    std::int64_t highest = static_cast<std::int64_t>(kMaxRecordAddress);
    if (!sequence_layout_) {
      Statement mark;
      rc = mark.prepare(db_.get(), "SELECT last_address FROM mervane_file WHERE id = 1");
      if (rc != SQLITE_OK) return status_of(rc);
      rc = mark.step();
      if (rc != SQLITE_ROW) return busy_or(rc, st::not_a_keyed_file);
      highest = mark.column_int(0);
      if (batch_open_) highest = std::max<std::int64_t>(highest, last_address_);
    }
    std::uint64_t records = 0;
    std::string entry;
    while (status == st::ok && (rc = all.step()) == SQLITE_ROW) {
      ++records;
      const std::int64_t address = all.column_int(0);
      const auto record = all.column_blob(1);
      if (address <= 0 || address > highest ||
          static_cast<std::uint64_t>(address) > kMaxRecordAddress || !record_is_sound(record)) {
        problem = "record " + std::to_string(address) + ": bad address or length " +
                  std::to_string(record.size());
        status = st::keys_disagree;
        break;
      }
      for (std::size_t k = 0; k < codecs_.size(); ++k) {
        codecs_[k].entry_for_record(record, static_cast<std::uint32_t>(address), &entry);
        q_->exists.reset();
        q_->exists.bind(1, static_cast<std::int64_t>(k));
        q_->exists.bind_static(2, entry);
        const int erc = q_->exists.step();
        const bool ok = erc == SQLITE_ROW && q_->exists.column_int(0) == address;
        q_->exists.reset();
        if (erc != SQLITE_ROW && erc != SQLITE_DONE) return status_of(erc);
        if (!ok) {
          problem = "record " + std::to_string(address) + ": no entry in key " + std::to_string(k);
          status = st::keys_disagree;
          break;
        }
      }
    }
    if (status == st::ok && rc != SQLITE_DONE) return status_of(rc);
    for (std::size_t k = 0; status == st::ok && k < codecs_.size(); ++k) {
      q_->count_keys.reset();
      q_->count_keys.bind(1, static_cast<std::int64_t>(k));
      rc = q_->count_keys.step();
      const std::int64_t n = rc == SQLITE_ROW ? q_->count_keys.column_int(0) : -1;
      q_->count_keys.reset();
      if (rc != SQLITE_ROW) return status_of(rc);
      if (static_cast<std::uint64_t>(n) != records) {
        problem = "key " + std::to_string(k) + ": " + std::to_string(n) + " entries for " +
                  std::to_string(records) + " records";
        status = st::keys_disagree;
      }
    }
  }
  put_answer({reinterpret_cast<const std::uint8_t*>(problem.data()), problem.size()}, request,
             reply);
  return status;
}

}  // namespace lorvik::mervane
