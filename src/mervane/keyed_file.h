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

#include "mervane/env_vfs.h"
#include "mervane/file_spec.h"
#include "mervane/key_codec.h"
#include "mervane/open_mark.h"
#include "mervane/request.h"
#include "mervane/sqlite_db.h"

namespace lorvik::mervane {

// Answered inside the engine when the request met another process's lock;
// never handed to a caller (the reply says "not taken" instead).
inline constexpr std::int16_t kBusy = -1;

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
  static std::int16_t create(const EnvVfs& vfs, const std::string& host_path,
                             const FileSpec& spec);

  static std::int16_t open(const OpenRequest& request, std::unique_ptr<KeyedFile>* file);

  const std::string& host_path() const { return host_path_; }
  int key_count() const { return static_cast<int>(codecs_.size()); }

  // Each operation answers a status (or kBusy) and fills `reply`'s length.
  std::int16_t get(std::int16_t operation, const Request& request, Position& pos, Reply& reply);
  std::int16_t get_direct(const Request& request, Position& pos, Reply& reply);
  std::int16_t get_position(const Request& request, const Position& pos, Reply& reply);
  std::int16_t insert(const Request& request, Position& pos);
  std::int16_t update(const Request& request, Position& pos);
  std::int16_t erase(Position& pos);
  std::int16_t stat(const Request& request, Reply& reply);
  std::int16_t set_owner(const Request& request);
  std::int16_t clear_owner();
  std::int16_t verify(const Request& request, Reply& reply);

  // Commits the batch of an accelerated open when it is older than `age`
  // (always with a zero age).  Answers kBusy or a failure status.
  std::int16_t commit_batch_if_older(std::chrono::milliseconds age);
  bool batch_open() const { return batch_open_; }
  // Reads share one read transaction until a write or until it is `age` old.
  void end_read_if_older(std::chrono::milliseconds age);
  void end_read();
  // Ends the open: commits an open batch durably.  Answers its status.
  std::int16_t close();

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
  std::int16_t connect(const OpenRequest& request);
  std::int16_t connect_read_only(const OpenRequest& request);
  // The status of a failure to open or first read the database.
  std::int16_t open_failure(int rc) const;
  std::int16_t prepare_statements();
  std::int16_t load_spec();
  std::int16_t check_schema();
  // verify: whether the segment rows say what the stored specification says
  // (else `problem` tells where they part).
  bool segments_agree(std::string* problem);
  void drop_cursor();
  // Starts the query `stmt` on key `key` with the bound form `bound` (when
  // has_bound) and reads its first row into the caller's buffers.  With an
  // equal_size, a first row whose entry is not `bound` (plus the address
  // suffix, making equal_size bytes) answers key_not_found and reads nothing.
  std::int16_t run_query(Statement& stmt, int key, std::string_view bound, bool has_bound,
                         bool forward, const Request& request, Position& pos, Reply& reply,
                         std::size_t equal_size = 0);
  std::int16_t take_row(Statement& stmt, int key, bool forward, const Request& request,
                        Position& pos, Reply& reply);
  std::int16_t step_cursor(const Request& request, Position& pos, Reply& reply);
  // The stored form where `pos` stands, or a status.
  std::int16_t entry_of(const Position& pos, std::string* entry);
  // Reads the record at `address` into *record; false when there is none.
  std::int16_t read_record(std::uint32_t address, std::vector<std::uint8_t>* record, bool* found);
  std::int16_t record_from_data(const Request& request, std::span<const std::uint8_t>* record);
  // Runs a statement without parameters or rows (begin, commit, rollback).
  int run(Statement& stmt);
  // Adds or removes one key entry; answer SQLite's result code.
  int put_key(std::int64_t key, std::string_view entry, std::uint32_t address);
  int remove_key(std::int64_t key, std::string_view entry);
  std::int16_t begin_read();
  std::int16_t begin_write();
  std::int16_t end_write();
  // Runs COMMIT for the open write transaction, storing a raised address
  // mark first; answers SQLite's result code.
  int commit_write();
  std::int16_t abort_write(int rc);
  // Refuses a write that changed nothing: a normal open's transaction ends;
  // an accelerated open's batch goes on.  Answers `status`.
  std::int16_t refuse_write(std::int16_t status);
  bool record_is_sound(std::span<const std::uint8_t> record) const;
  // Puts the record into the caller's buffer and its key value into the key
  // buffer; answers put_answer's status.
  std::int16_t copy_out(std::span<const std::uint8_t> record, int key, const Request& request,
                        Reply& reply);

  std::string host_path_;
  // Shows other processes that the file is open; released after the
  // connection has closed.
  std::shared_ptr<OpenMark> mark_;
  OpenMode mode_ = OpenMode::normal;
  bool read_only_ = false;
  // What a write answers when read_only_: 46 for a read-only open, or what
  // keeps this user from writing the file (18, 94, 95).
  std::int16_t read_only_status_ = st::read_only;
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
  std::int16_t lost_batch_ = 0;
  std::vector<std::uint8_t> value_;
};

}  // namespace lorvik::mervane
