/*
 * Opens a keyed file stored as an SQLite database and serves reads from it by key order, by record
 * address and by current position. open() takes the file's mark, connects for writing or falls
 * back to reading, loads the specification and its codecs, prepares the statements, checks the
 * owner name and, if asked, takes the exclusive lock. get() turns an operation into a bounded
 * query; run_query() and take_row() copy out the row and leave that statement standing as the
 * shared cursor, so a following step in the same direction needs no new search. close() undoes all
 * this in the reverse dependency order: batch, statements, connection, mark.
 */
#include "mervane/keyed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "mervane/owner_hash.h"
#include "mervane/sqlite_status.h"
#include "platform/bytes.h"
#include "recman/interface.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

namespace op = recman::op;

// take_row() reads these columns by number: 0 the stored entry, 1 the address, 2 the record. The
// text ends in a space because prepare_statements() appends the bound and the ordering directly to
// it; ?1 is the key number and ?2, where present, the bound.
constexpr char kRowColumns[] =
    "SELECT k.value, k.address, r.data FROM mervane_key AS k "
    "JOIN mervane_record AS r ON r.address = k.address WHERE k.key_number = ?1 ";

// No memory mapping: a mapped file would count in the resident size of every
// program in proportion to the file, and the page cache is enough.
constexpr char kReadPragmas[] = "PRAGMA mmap_size = 0; PRAGMA cache_size = -4096";

// Whether this user may write the file at host_path and make files beside
// it: ok, no_write_permission or read_only_medium.
recman::Status write_access(const std::string& host_path) {
  const auto refused = [](int err) -> recman::Status {
    if (err == EROFS) return status::read_only_medium;
    if (err == EACCES || err == EPERM) return status::no_write_permission;
    return status::ok;  // anything else is met, and told, by the open itself
  };
  // AT_EACCESS tests the effective user, the one the open itself will run as, where plain access()
  // would test the real user.
  if (::faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) != 0) return refused(errno);
  const std::size_t slash = host_path.rfind('/');
  // The slash stays in the directory name, so "/parts" gives "/" and not an empty string, and
  // "data/parts" gives "data/". A name without a slash lies in the current directory.
  const std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
  // Creating a file in a directory needs both write and search permission there.
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return refused(errno);
  return status::ok;
}

// lstat does not follow links, so a symbolic link under this name counts as absent, as does a name
// that cannot be examined.
bool host_file_exists(const std::string& host_path) {
  struct stat info{};
  return ::lstat(host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// The status of close() is dropped here. A caller that must learn whether an accelerated batch was
// committed has to call close() itself first.
KeyedFile::~KeyedFile() { close(); }

Answer KeyedFile::load_spec() {
  Statement q;
  int rc = q.prepare(db_.get(), "SELECT spec FROM mervane_file WHERE id = 1");
  if (rc != SQLITE_OK) return status::not_a_keyed_file;
  rc = q.step();
  // A lock met here must stay distinguishable from a missing row: busy can be tried again, while
  // the absence of the row means that this is not a keyed file.
  if (rc != SQLITE_ROW) return busy_or(rc, status::not_a_keyed_file);
  auto spec = std::make_unique<FileSpec>();
  if (!parse_file_spec(q.column_blob(0), spec.get()).ok()) return status::not_a_keyed_file;
  spec_ = std::move(spec);
  codecs_.clear();
  // The codecs get a pointer into *spec_, so they have to be rebuilt whenever spec_ is replaced,
  // and spec_ must live as long as they do.
  const CollatingSequence* coll = spec_->collating ? &*spec_->collating : nullptr;
  std::size_t longest = 0;
  for (const KeySpec& key : spec_->keys) {
    codecs_.emplace_back(key, coll);
    longest = std::max(longest, key.length());
  }
  // value_ is the scratch buffer that copy_out() uses for whichever key is asked for, hence the
  // size of the longest one.
  value_.resize(longest);
  return status::ok;
}

Answer KeyedFile::prepare_statements() {
  const std::string rows = kRowColumns;
  // The ordered queries differ in bound and direction, and get() picks among them. In both forms
  // of insert_record the data is ?1; the sequence layout lets SQLite choose the address, the other
  // one binds it as ?2. count_distinct cuts the 4-byte address off each entry, so a 14-byte entry
  // is compared by its first 10 bytes.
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
  // Preparing compiles each statement against the actual tables, so a missing table or column
  // shows up here, at open, and not in a later operation.
  for (const auto& [stmt, sql] : all) {
    const int rc = stmt->prepare(db_.get(), sql);
    if (rc != SQLITE_OK) return busy_or(rc, status::not_a_keyed_file);
  }
  return status::ok;
}

Answer KeyedFile::connect(const OpenRequest& request) {
  const char* vfs = request.vfs ? request.vfs->name() : nullptr;
  int rc = db_.open(request.host_path, false, vfs);
  if (rc != SQLITE_OK) return open_failure(rc);
  if (request.mode == OpenMode::exclusive) {
    // This has to come before check_schema() reads the file: the mode governs locks taken from
    // then on, and SQLite then keeps them instead of giving them up after each transaction.
    rc = db_.exec("PRAGMA locking_mode = EXCLUSIVE");
    if (rc != SQLITE_OK) return busy_or(rc, status::not_a_keyed_file);
  }
  // A lock met while opening is held by an exclusive open elsewhere (other
  // writers never keep a reader out), or for a moment by another opener
  // making SQLite's index: the file is in use, or the open is tried again.
  // An exclusive open that meets any lock meets another open of the file.
  const Answer s = check_schema();
  if (s.busy()) {
    if (request.mode == OpenMode::exclusive || mark_->exclusive_elsewhere()) {
      return status::file_in_use;
    }
    return kBusy;
  }
  if (s != status::ok) return s;
  return load_spec();
}

Answer KeyedFile::connect_read_only(const OpenRequest& request) {
  const char* vfs = request.vfs ? request.vfs->name() : nullptr;
  // With a writer's log and index beside it, through them, read-only: the
  // file as the writers see it.
  if (host_file_exists(request.host_path + "-wal") &&
      host_file_exists(request.host_path + "-shm")) {
    int rc = db_.open_read_only(file_uri(request.host_path, "readonly_shm=1"), vfs);
    // An open that failed goes through open_failure() and skips the schema check, since there is
    // no usable connection to query.
    const Answer s = rc == SQLITE_OK ? check_schema() : open_failure(rc);
    if (s == status::ok) return load_spec();
    if (s.busy()) return status::file_in_use;
    db_.close();
    // (Gone in the meantime, with the last writer: read as below.)
  }
  // Without them the database file holds every commit: read it alone,
  // without locks, and keep other processes' checkpoints from writing it
  // meanwhile.
  if (!mark_->enter_lockless_read()) return kBusy;
  // Set as soon as the lockless read is entered, so that close() leaves it again even if one of
  // the steps below fails.
  lockless_ = true;
  int rc = db_.open_read_only(file_uri(request.host_path, "immutable=1"), vfs);
  const Answer s = rc == SQLITE_OK ? check_schema() : open_failure(rc);
  if (s.busy()) return status::file_in_use;
  if (s != status::ok) return s;
  return load_spec();
}

Answer KeyedFile::open_failure(int rc) const {
  if (is_busy(rc)) return kBusy;
  // The system error belongs to the last failed call on this connection, so it is fetched before
  // anything else uses the connection. A cause found in the host system takes precedence over
  // SQLite's own code.
  const recman::Status cause = host_cause(rc, sqlite3_system_errno(db_.get()));
  if (cause != status::ok) return cause;
  // The low byte of an extended result code is its primary code: SQLITE_IOERR_READ is 266, and 266
  // & 0xFF is 10, SQLITE_IOERR.
  const int primary = rc & 0xFF;
  return primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR ? status::io_error
                                                                 : status::not_a_keyed_file;
}

// *out is assigned at the very end. Until then the local pointer owns the file, and any early
// return destroys it, which runs close() and gives back whatever mark, connection or lock had been
// obtained.
Answer KeyedFile::open(const OpenRequest& request, std::unique_ptr<KeyedFile>* out) {
  std::unique_ptr<KeyedFile> f(new KeyedFile);
  f->host_path_ = request.host_path;
  f->mode_ = request.mode;
  f->read_only_ = request.mode == OpenMode::read_only;
  const recman::Status marked = OpenMark::take(request.host_path, &f->mark_);
  if (!marked.ok()) return marked;
  // A file this user may not write, on a read-only medium or a full disk
  // still opens for reading, and creates nothing beside it: no log or index
  // of this user's that would keep the file's owner from writing.
  recman::Status cause = write_access(request.host_path);
  Answer s = status::ok;
  if (cause.ok()) {
    s = f->connect(request);
    // These three answers mean that writing is impossible though reading may still work. They
    // become the cause for the read-only attempt below, and the half-open connection is closed
    // first because that attempt opens db_ anew.
    if (s == status::disk_full || s == status::no_write_permission ||
        s == status::read_only_medium) {
      cause = s.status();
      f->db_.close();
    } else if (s != status::ok) {
      return s;
    }
  }
  if (!cause.ok()) {
    // The exclusive open's write lock cannot be had.
    if (request.mode == OpenMode::exclusive) return cause;
    s = f->connect_read_only(request);
    if (s != status::ok) return s;
    f->read_only_ = true;
    // The cause is kept just for callers that asked for more than reading; with a read_only
    // request there is nothing to explain.
    if (request.mode != OpenMode::read_only) f->read_only_status_ = cause;
  }
  // Normal opens make every write durable at its commit; accelerated ones
  // leave that to the checkpoint (commits stay atomic) and sync at close.
  int rc = f->db_.exec(request.mode == OpenMode::accelerated ? "PRAGMA synchronous = NORMAL"
                                                          : "PRAGMA synchronous = FULL");
  if (rc != SQLITE_OK) return status_of(rc);
  // Reads go through a page cache of a few megabytes, without a memory map.
  rc = f->db_.exec(kReadPragmas);
  if (rc != SQLITE_OK) return status_of(rc);
  s = f->prepare_statements();
  if (s != status::ok) return s;

  // The owner name.
  std::optional<std::string> hash;
  std::int64_t access = 0;
  {
    StatementUse use(f->q_->owner);
    rc = use.step();
    if (rc != SQLITE_ROW) return busy_or(rc, status::not_a_keyed_file);
    // A null column means the file has no owner, and the whole owner check is skipped. The text is
    // copied because SQLite's pointer is good only while the row is current.
    if (!use.row().column_is_null(0)) hash = std::string(use.row().column_text(0));
    access = use.row().column_int(1);
  }
  if (hash) {
    // A hash of another form or other costs is damage, even when no name
    // is given: checking a name against it could cost without bound.
    if (!is_own_owner_hash(*hash)) return status::not_a_keyed_file;
    if (request.owner.empty()) {
      // Without a name, access modes 1 and 3 still let the file be opened, but for reading; with
      // any other mode the open is refused. A name that is given must match in every mode.
      if (access != 1 && access != 3) return status::bad_owner;
      f->read_only_ = true;
    } else {
      const recman::Status checked = check_owner_hash(*hash, request.owner);
      if (!checked.ok()) return checked;
    }
  }
  // This comes after the owner check because that check can itself turn read_only_ on. It makes
  // SQLite refuse changes even on a connection that was opened for writing.
  if (f->read_only_) f->db_.exec("PRAGMA query_only = 1");
  if (request.mode == OpenMode::exclusive) {
    // Take the lock now and keep it until close.
    if (!f->mark_->take_exclusive()) return status::io_error;
    // Recorded before the lock is tried, so that close() releases the mark if BEGIN IMMEDIATE
    // fails.
    f->holds_exclusive_ = true;
    // BEGIN IMMEDIATE obtains the write lock without writing anything. The COMMIT ends the
    // transaction but, under the exclusive locking mode set in connect(), does not give the lock
    // up.
    rc = f->db_.exec("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = f->db_.exec("COMMIT");
    // A writer of another process is in the middle of a transaction: the
    // open is not taken and will be tried again.
    if (rc != SQLITE_OK) return status_of(rc);
  }
  *out = std::move(f);
  return status::ok;
}

recman::Status KeyedFile::close() {
  // An earlier lost batch is reported once: the field is cleared as it is read, and the
  // destructor's later call does not see it again. A commit that fails below replaces this result.
  recman::Status result = lost_batch_;
  lost_batch_ = status::ok;
  end_read();
  if (batch_open_) {
    db_.exec("PRAGMA synchronous = FULL");
    const int rc = commit_write();
    if (rc != SQLITE_DONE) {
      // A close cannot be tried again: a commit that met another process's
      // lock loses the batch like any other failure.
      const Answer failed = status_of(rc);
      result = failed.busy() ? status::io_error : failed.status();
      db_.exec("ROLLBACK");
    }
    batch_open_ = false;
  }
  // Statements go before the connection.
  q_.reset();
  db_.close();
  // The mark is given up after the connection is closed, so other processes are not let in while
  // this one still has the file open. Both releases go through mark_, which is therefore reset
  // last.
  if (lockless_ && mark_) mark_->leave_lockless_read();
  if (holds_exclusive_ && mark_) mark_->release_exclusive();
  holds_exclusive_ = false;
  lockless_ = false;
  mark_.reset();
  return result;
}

// Resetting ends the statement's scan. Positions that were standing on the cursor stay usable:
// get() finds no cursor and searches again from the position's entry.
void KeyedFile::drop_cursor() {
  if (cursor_.stmt) cursor_.stmt->reset();
  cursor_.stmt = nullptr;
}

// Guards the codecs, which read key segments at offsets within the fixed part: a stored record
// shorter than that must not reach extract(). With variable length, extra bytes after the fixed
// part are allowed.
bool KeyedFile::record_is_sound(std::span<const std::uint8_t> record) const {
  if (spec_->variable_length()) return record.size() >= spec_->record_length;
  return record.size() == spec_->record_length;
}

recman::Status KeyedFile::copy_out(std::span<const std::uint8_t> record, int key,
                                   const Request& request, Reply& reply) {
  const recman::Status put = put_answer(record, request, reply);
  const KeyCodec& codec = codecs_[static_cast<std::size_t>(key)];
  codec.extract(record, value_);
  // The key goes back cut to the caller's buffer: a 6-byte buffer gets the first 6 bytes of a
  // 10-byte key value, with no error. This happens whatever put_answer() returned.
  const std::size_t k = std::min(request.key.size(), codec.value_length());
  // memcpy must not be given a null pointer even for zero bytes, and an empty key buffer may have
  // one.
  if (k) std::memcpy(request.key.data(), value_.data(), k);
  return put;
}

recman::Status KeyedFile::take_row(Statement& stmt, int key, bool forward,
                                   const Request& request, Position& pos, Reply& reply) {
  const std::span<const std::uint8_t> record = stmt.column_blob(2);
  if (!record_is_sound(record)) {
    drop_cursor();
    return status::not_a_keyed_file;
  }
  const std::int64_t address = stmt.column_int(1);
  const std::span<const std::uint8_t> entry = stmt.column_blob(0);
  // record and entry point into the statement's current row, so both are copied before the
  // statement moves on. The position advances even if the copy reports a problem, and so the next
  // get goes on from this record.
  const recman::Status copied = copy_out(record, key, request, reply);
  pos.state = Position::State::on_record;
  pos.key = key;
  pos.address = static_cast<std::uint32_t>(address);
  pos.entry.assign(reinterpret_cast<const char*>(entry.data()), entry.size());
  pos.entry_known = true;
  cursor_.stmt = &stmt;
  // Every row taken gets a new token, so a position is recognised as standing on the cursor only
  // if it received the latest row. The value 0 is skipped because get_direct() uses it for a
  // position without a cursor.
  cursor_.token = next_token_++;
  if (next_token_ == 0) next_token_ = 1;
  cursor_.key = key;
  cursor_.forward = forward;
  cursor_.address = pos.address;
  pos.cursor_token = cursor_.token;
  return copied;
}

Answer KeyedFile::run_query(Statement& stmt, int key, std::string_view bound, bool has_bound,
                            bool forward, const Request& request, Position& pos, Reply& reply,
                            std::size_t equal_size) {
  // There is one cursor for the file, so a new search ends the previous one, whichever statement
  // it used. A position left behind by this has an outdated token.
  drop_cursor();
  stmt.reset();
  stmt.bind(1, key);
  if (has_bound) stmt.bind_static(2, bound);
  const int rc = stmt.step();
  if (rc == SQLITE_ROW && equal_size != 0) {
    // Only an entry equal to the bound will do (get equal).
    const auto entry = stmt.column_blob(0);
    // The bound lacks the address suffix, so length and prefix are checked apart. For a 10-byte
    // key with duplicates, equal_size is 14: the entry must be 14 bytes long and begin with the 10
    // wanted bytes.
    if (entry.size() != equal_size || std::memcmp(entry.data(), bound.data(), bound.size()) != 0) {
      stmt.reset();
      return status::key_not_found;
    }
  }
  if (rc == SQLITE_ROW) {
    return take_row(stmt, key, forward, request, pos, reply);
  }
  stmt.reset();
  if (rc == SQLITE_DONE) return status::end_of_file;
  return status_of(rc);
}

Answer KeyedFile::step_cursor(const Request& request, Position& pos, Reply& reply) {
  Statement& stmt = *cursor_.stmt;
  const int rc = stmt.step();
  // take_row() renews the cursor under a new token, so a run of gets in one direction keeps
  // stepping the same statement.
  if (rc == SQLITE_ROW) return take_row(stmt, cursor_.key, cursor_.forward, request, pos, reply);
  drop_cursor();
  if (rc == SQLITE_DONE) return status::end_of_file;
  return status_of(rc);
}

// A missing record is no error here: the answer is ok with *found false and *record untouched, and
// each caller decides what absence means.
Answer KeyedFile::read_record(std::uint32_t address, std::vector<std::uint8_t>* record,
                              bool* found) {
  int rc;
  {
    StatementUse use(q_->record);
    rc = use.bind(1, address).step();
    *found = rc == SQLITE_ROW;
    if (*found) {
      const auto data = use.row().column_blob(0);
      record->assign(data.begin(), data.end());
    }
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return status_of(rc);
  if (*found && !record_is_sound(*record)) return status::not_a_keyed_file;
  return status::ok;
}

// The entry to search from is taken from the position if it is known there, else rebuilt from the
// stored record, else looked up in deleted_, which holds one entry per key for a deleted address.
// The last case lets a get next go on from a record that is gone.
Answer KeyedFile::entry_of(const Position& pos, std::string* entry) {
  if (pos.entry_known) {
    *entry = pos.entry;
    return status::ok;
  }
  if (pos.state != Position::State::on_record) return status::no_current_record;
  std::vector<std::uint8_t> record;
  bool found = false;
  const Answer s = read_record(pos.address, &record, &found);
  if (s != status::ok) return s;
  if (found) {
    codecs_[static_cast<std::size_t>(pos.key)].entry_for_record(record, pos.address, entry);
    return status::ok;
  }
  const auto gone = deleted_.find(pos.address);
  if (gone == deleted_.end()) return status::no_current_record;
  *entry = gone->second[static_cast<std::size_t>(pos.key)];
  return status::ok;
}

Answer KeyedFile::get(std::int16_t operation, const Request& request, Position& pos,
                      Reply& reply) {
  using State = Position::State;
  const Answer began = begin_read();
  if (began != status::ok) return began;
  const int keys = static_cast<int>(codecs_.size());
  if (operation == op::get_next || operation == op::get_previous) {
    const bool forward = operation == op::get_next;
    // Next and previous follow the key stored in the position, not request.key_number.
    if (pos.state == State::none || pos.key < 0 || pos.key >= keys) {
      return status::no_current_record;
    }
    Answer answer = status::ok;
    // The cursor can be stepped only if it stands on exactly this position's row, on the same key
    // and in the same direction. Otherwise a step would continue from some other row, and a fresh
    // search is made below.
    if (cursor_.stmt && pos.state == State::on_record && pos.cursor_token == cursor_.token &&
        cursor_.forward == forward && cursor_.key == pos.key && cursor_.address == pos.address) {
      answer = step_cursor(request, pos, reply);
    } else if (pos.state == (forward ? State::after_last : State::before_first)) {
      return status::end_of_file;
    } else if (pos.state == (forward ? State::before_first : State::after_last)) {
      // Turning round at an end: previous after the last record gives the last one, next before
      // the first gives the first one.
      answer = run_query(forward ? q_->first : q_->last, pos.key, {}, false, forward, request, pos,
                         reply);
    } else {
      std::string from;
      answer = entry_of(pos, &from);
      if (answer != status::ok) return answer;
      // The bound is strict, so the current record is not returned again. With duplicates the
      // entry includes the address, so from value A at address 5 the search finds A at address 7
      // and does not jump to B.
      answer = run_query(forward ? q_->gt : q_->lt, pos.key, from, true, forward, request, pos,
                         reply);
    }
    if (answer == status::end_of_file) {
      pos.state = forward ? State::after_last : State::before_first;
      pos.entry_known = false;
    }
    return answer;
  }

  if (request.key_number < 0 || request.key_number >= keys) return status::bad_key_number;
  const int key = request.key_number;
  const KeyCodec& codec = codecs_[static_cast<std::size_t>(key)];
  if (operation == op::get_first || operation == op::get_last) {
    const bool forward = operation == op::get_first;
    const Answer answer =
        run_query(forward ? q_->first : q_->last, key, {}, false, forward, request, pos, reply);
    if (answer == status::end_of_file) {
      // No record exists under this key, so there is no end to turn round at: a get next after
      // this answers no_current_record.
      pos.state = State::none;
      pos.key = key;
      pos.entry_known = false;
    }
    return answer;
  }

  // A longer buffer is accepted; the bytes beyond the key length are ignored.
  if (request.key.size() < codec.value_length()) return status::key_buffer_short;
  std::string wanted;
  codec.encode(request.key.first(codec.value_length()), &wanted);
  std::string after = wanted;  // beyond every entry equal to `wanted`
  // For value A the entries run from A 00000000 to A FFFFFFFF. "Not less than wanted" therefore
  // lands on the first duplicate, "less than wanted" passes over all of them downwards, and
  // "greater than after" passes over all of them upwards.
  if (codec.duplicates()) after.append(4, '\xFF');

  Answer answer = status::ok;
  // The caller's position changes only when a record is found or the search
  // has ended.
  Position found = pos;
  switch (operation) {
    case op::get_equal:
    case op::get_less_or_equal: {  // the first equal record, else the last less
      answer = run_query(q_->ge, key, wanted, true, true, request, found, reply, after.size());
      if (answer != status::key_not_found && answer != status::end_of_file) break;
      if (operation == op::get_equal) {
        // A failed get equal leaves the position between records, at the place where the value
        // would be. Next then finds the first greater entry and previous the last smaller one.
        found.state = State::gap;
        found.key = key;
        found.entry = wanted;
        found.entry_known = true;
        answer = status::key_not_found;
        break;
      }
      // This scan runs downwards, so a get previous can step it, while a get next needs a new
      // search.
      answer = run_query(q_->lt, key, wanted, true, false, request, found, reply);
      if (answer == status::end_of_file) found.state = State::before_first;
      break;
    }
    case op::get_greater:
      answer = run_query(q_->gt, key, after, true, true, request, found, reply);
      if (answer == status::end_of_file) found.state = State::after_last;
      break;
    case op::get_greater_or_equal:
      answer = run_query(q_->ge, key, wanted, true, true, request, found, reply);
      if (answer == status::end_of_file) found.state = State::after_last;
      break;
    case op::get_less:
      answer = run_query(q_->lt, key, wanted, true, false, request, found, reply);
      if (answer == status::end_of_file) found.state = State::before_first;
      break;
    default:
      return status::bad_operation;
  }
  // A busy answer leaves the caller's position as it was, so the same request can be repeated.
  if (answer.busy()) return answer;
  if (answer == status::end_of_file) {
    found.key = key;
    found.entry_known = false;
  }
  pos = found;
  return answer;
}

Answer KeyedFile::get_direct(const Request& request, Position& pos, Reply& reply) {
  if (request.data_length < 4) return status::bad_address;
  const int keys = static_cast<int>(codecs_.size());
  if (request.key_number < 0 || request.key_number >= keys) return status::bad_key_number;
  const std::uint32_t address = platform::get_u32(request.data, 0);
  std::vector<std::uint8_t> record;
  bool found = false;
  Answer s = begin_read();
  if (s != status::ok) return s;
  s = read_record(address, &record, &found);
  if (s != status::ok) return s;
  // Up to this point neither the position nor the cursor has changed, so a wrong address costs the
  // caller nothing.
  if (!found) return status::bad_address;
  drop_cursor();
  const recman::Status copied = copy_out(record, request.key_number, request, reply);
  pos.state = Position::State::on_record;
  pos.key = request.key_number;
  pos.address = address;
  codecs_[static_cast<std::size_t>(pos.key)].entry_for_record(record, address, &pos.entry);
  pos.entry_known = true;
  // Token 0 matches no cursor, so the next get searches from the entry just built, in the order of
  // the key number given here.
  pos.cursor_token = 0;
  return copied;
}

Answer KeyedFile::get_position(const Request& request, const Position& pos, Reply& reply) {
  if (pos.state != Position::State::on_record) return status::no_current_record;
  std::vector<std::uint8_t> record;
  bool found = false;
  Answer s = begin_read();
  if (s != status::ok) return s;
  // The record is read just to confirm that it still exists; a position can outlast its record.
  // The 4 bytes returned have the form get_direct() accepts.
  s = read_record(pos.address, &record, &found);
  if (s != status::ok) return s;
  if (!found) return status::no_current_record;
  std::array<std::uint8_t, 4> bytes{};
  platform::put_u32(bytes, 0, pos.address);
  return put_answer(bytes, request, reply);
}

recman::Status KeyedFile::record_from_data(const Request& request,
                                           std::span<const std::uint8_t>* record) {
  const std::size_t fixed = spec_->record_length;
  if (request.data_length < fixed) return status::bad_data_length;
  // With a fixed length of 100, data of 80 bytes is refused and data of 120 bytes gives a record
  // of 100 in a fixed-length file and of 120 in a variable-length one. The result points into the
  // request's buffer and is valid no longer than that.
  const std::size_t n = spec_->variable_length() ? request.data_length : fixed;
  if (n > kMaxVariableRecord) return status::bad_data_length;
  *record = request.data.first(n);
  return status::ok;
}


Answer KeyedFile::stat(const Request& request, Reply& reply) {
  drop_cursor();
  const Answer began = begin_read();
  if (began != status::ok) return began;
  std::uint32_t records = 0;
  {
    StatementUse use(q_->count_records);
    const int rc = use.step();
    if (rc != SQLITE_ROW) return status_of(rc);
    records = static_cast<std::uint32_t>(use.row().column_int(0));
  }
  std::vector<std::uint32_t> distinct(codecs_.size());
  for (std::size_t k = 0; k < codecs_.size(); ++k) {
    // For a key with duplicates, entries A 1, A 2 and B 3 count as 2 distinct values. For other
    // keys each entry stands for its own value, and a plain count gives the answer without
    // comparing values.
    StatementUse use(codecs_[k].duplicates() ? q_->count_distinct : q_->count_keys);
    const int rc = use.bind(1, static_cast<std::int64_t>(k)).step();
    if (rc != SQLITE_ROW) return status_of(rc);
    distinct[k] = static_cast<std::uint32_t>(use.row().column_int(0));
  }
  const std::vector<std::uint8_t> wire = encode_file_spec(*spec_, records, distinct);
  return put_answer(wire, request, reply);
}

}  // namespace lorvik::mervane
