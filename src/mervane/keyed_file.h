// One keyed file open in this process: its SQLite connection, its prepared
// statements, its cursor and the batch of an accelerated open.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mervane/answer.h"
#include "mervane/env_vfs.h"
#include "mervane/file_spec.h"
#include "mervane/key_codec.h"
#include "mervane/open_mark.h"
#include "mervane/request.h"
#include "mervane/sqlite_db.h"
#include "recman/status.h"

namespace lorvik::mervane {

// An accelerated open's batch is committed once it is this old, and reads
// share one read transaction for at most this long.
inline constexpr std::chrono::milliseconds kBatchAge{200};

// The application id in the header of every keyed file ("MRVN"), and the
// version of the schema the engine writes.
inline constexpr std::int32_t kApplicationId = 0x4D52564E;
inline constexpr std::int32_t kSchemaVersion = 1;

// The highest record address.
inline constexpr std::size_t kMaxRecordAddress = 0xFFFFFFFFu;

// The longest stored key form a position block holds; a longer one is read
// again from the record.
inline constexpr std::size_t kPositionEntryRoom = 107;

// Where a caller stands in a file, as its position block holds it.
struct Position {
  enum class State : std::uint8_t { none = 0, on_record = 1, gap = 2, before_first = 3, after_last = 4 };
  State state = State::none;
  int key = 0;
  std::uint32_t address = 0;       // on_record: the current record
  std::uint32_t cursor_token = 0;  // the cursor step that put it here
  bool entry_known = false;        // `entry` holds the stored key form
  std::string entry;               // on_record: its key entry; gap: the searched form
};

enum class OpenMode { normal, accelerated, read_only, exclusive };

// Opening options taken from the request.
struct OpenRequest {
  const EnvVfs* vfs = nullptr;  // the file layer, and the Env it asks
  std::string host_path;
  OpenMode mode = OpenMode::normal;
  std::string_view owner;  // as given; empty when none
};

class KeyedFile {
 public:
  ~KeyedFile();

  // Makes a new keyed file at host_path (replacing any file there): built
  // beside it and renamed into place, through the Env of `vfs`.
  static recman::Status create(const EnvVfs& vfs, const std::string& host_path,
                               const FileSpec& spec);

  // Busy when the file is held for a moment by another process.
  static Answer open(const OpenRequest& request, std::unique_ptr<KeyedFile>* file);

  const std::string& host_path() const { return host_path_; }
  int key_count() const { return static_cast<int>(codecs_.size()); }

  // Each operation answers a status, or busy when it met another process's
  // lock and wrote nothing; it fills `reply`'s length.
  Answer get(std::int16_t operation, const Request& request, Position& pos, Reply& reply);
  Answer get_direct(const Request& request, Position& pos, Reply& reply);
  Answer get_position(const Request& request, const Position& pos, Reply& reply);
  Answer insert(const Request& request, Position& pos);
  Answer update(const Request& request, Position& pos);
  Answer erase(Position& pos);
  Answer stat(const Request& request, Reply& reply);
  Answer set_owner(const Request& request);
  Answer clear_owner();
  Answer verify(const Request& request, Reply& reply);

  // Commits the batch of an accelerated open when it is older than `age`
  // (always with a zero age).  A batch that meets another process's lock
  // stays open for the next try; answers ok, or the failure that rolled the
  // batch back.
  recman::Status commit_batch_if_older(std::chrono::milliseconds age);
  bool batch_open() const { return batch_open_; }
  // Reads share one read transaction until a write or until it is `age` old.
  void end_read_if_older(std::chrono::milliseconds age);
  void end_read();
  // Ends the open: commits an open batch durably.  Answers its status
  // (io_error when the commit met another process's lock: the batch is
  // lost).
  recman::Status close();

 private:
  KeyedFile() = default;
  struct Cursor {
    Statement* stmt = nullptr;
    std::uint32_t token = 0;
    int key = 0;
    bool forward = true;
    std::uint32_t address = 0;
  };

  // Opens the connection for reading and writing, or for reading only
  // without creating any file beside the database; checks the schema and
  // reads the specification.
  Answer connect(const OpenRequest& request);
  Answer connect_read_only(const OpenRequest& request);
  // The answer to a failure to open or first read the database.
  Answer open_failure(int rc) const;
  Answer prepare_statements();
  Answer load_spec();
  Answer check_schema();
  // verify: whether the segment rows say what the stored specification says
  // (else `problem` tells where they part).
  bool segments_agree(std::string* problem);
  void drop_cursor();
  // Starts the query `stmt` on key `key` with the bound form `bound` (when
  // has_bound) and reads its first row into the caller's buffers.  With an
  // equal_size, a first row whose entry is not `bound` (plus the address
  // suffix, making equal_size bytes) answers key_not_found and reads nothing.
  Answer run_query(Statement& stmt, int key, std::string_view bound, bool has_bound,
                   bool forward, const Request& request, Position& pos, Reply& reply,
                   std::size_t equal_size = 0);
  recman::Status take_row(Statement& stmt, int key, bool forward, const Request& request,
                          Position& pos, Reply& reply);
  Answer step_cursor(const Request& request, Position& pos, Reply& reply);
  // The stored form where `pos` stands, or a status.
  Answer entry_of(const Position& pos, std::string* entry);
  // Reads the record at `address` into *record; false when there is none.
  Answer read_record(std::uint32_t address, std::vector<std::uint8_t>* record, bool* found);
  recman::Status record_from_data(const Request& request, std::span<const std::uint8_t>* record);
  // Runs a statement without parameters or rows (begin, commit, rollback).
  int run(Statement& stmt);
  // Adds or removes one key entry; answer SQLite's result code.
  int put_key(std::int64_t key, std::string_view entry, std::uint32_t address);
  int remove_key(std::int64_t key, std::string_view entry);
  Answer begin_read();
  Answer begin_write();
  Answer end_write();
  // Runs COMMIT for the open write transaction, storing a raised address
  // mark first; answers SQLite's result code.
  int commit_write();
  Answer abort_write(int rc);
  // Refuses a write that changed nothing: a normal open's transaction ends;
  // an accelerated open's batch goes on.  Answers `answer`.
  Answer refuse_write(Answer answer);
  bool record_is_sound(std::span<const std::uint8_t> record) const;
  // Puts the record into the caller's buffer and its key value into the key
  // buffer; answers put_answer's status.
  recman::Status copy_out(std::span<const std::uint8_t> record, int key, const Request& request,
                        Reply& reply);

  std::string host_path_;
  // Shows other processes that the file is open; released after the
  // connection has closed.
  std::shared_ptr<OpenMark> mark_;
  OpenMode mode_ = OpenMode::normal;
  bool read_only_ = false;
  // What a write answers when read_only_: 46 for a read-only open, or what
  // keeps this user from writing the file (18, 94, 95).
  recman::Status read_only_status_ = recman::status::read_only;
  // Reading the database file alone, without SQLite's locks (see OpenMark).
  bool lockless_ = false;
  bool holds_exclusive_ = false;  // counted in the mark's exclusive opens
  // A file of the first layout, whose addresses SQLite hands out.
  bool sequence_layout_ = false;
  Database db_;
  std::unique_ptr<FileSpec> spec_;
  std::vector<KeyCodec> codecs_;

  // The prepared statements, finalized together before the connection
  // closes.
  struct Statements {
    Statement first, last, ge, gt, lt;
    Statement record, exists, insert_record, insert_key, delete_key, delete_record,
        update_record;
    Statement begin, begin_read, commit, rollback;
    Statement count_records, count_keys, count_distinct, owner, set_owner;
    Statement read_mark, write_mark;
  };
  std::unique_ptr<Statements> q_ = std::make_unique<Statements>();

  Cursor cursor_;
  std::uint32_t next_token_ = 1;
  bool batch_open_ = false;
  bool read_open_ = false;
  // Inside a write transaction: the highest record address the file has
  // had (read when the transaction begins, under the write lock, since
  // another process may have written since), and whether this transaction
  // raised it and has to store it before it commits.
  std::uint32_t last_address_ = 0;
  bool last_address_raised_ = false;
  std::chrono::steady_clock::time_point read_started_;
  std::chrono::steady_clock::time_point batch_started_;
  // The key entries of a record deleted through this open, by address, when
  // one is too long for a position block (a block holding a shorter one
  // needs nothing more): get next/previous from the deleted record go on
  // from where it stood.
  std::unordered_map<std::uint32_t, std::vector<std::string>> deleted_;
  // The status of a timed batch commit that failed and rolled the batch
  // back (during a read, or by the background tick), until a write or the
  // close answers it.
  recman::Status lost_batch_ = recman::status::ok;
  std::vector<std::uint8_t> value_;
};

}  // namespace lorvik::mervane
