// One keyed file open in this process, whatever holds it: the operations the
// engine performs on it, and where each caller stands in it.  Two kinds hold
// keyed files: an SQLite database on the host (sqlite_file.h) and a database
// server shared by many machines (server_file.h).  The walk along a key, the
// position it leaves and the records' shape are the same for both and live
// here, and so are the writes' checks and the transaction around each; each
// kind gives the rows it reads and writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mervane/answer.h"
#include "mervane/file_spec.h"
#include "mervane/key_codec.h"
#include "mervane/request.h"
#include "recman/status.h"

namespace lorvik::mervane {

// An accelerated open's batch is committed once it is this old, and reads
// share one read transaction for at most this long.
inline constexpr std::chrono::milliseconds kBatchAge{200};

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
  std::string host_path;
  OpenMode mode = OpenMode::normal;
  std::string_view owner;  // as given; empty when none
};

class KeyedFile;

// Where keyed files of one kind live, by their host paths.
class FileStore {
 public:
  virtual ~FileStore() = default;
  // Whether a keyed file is there (the DOS name it was asked for, and the
  // host path it leads to).
  virtual bool exists(std::string_view dos_name, const std::string& host_path) = 0;
  // Makes a new keyed file at host_path, replacing any there; file_in_use
  // while another process has it open.
  virtual recman::Status create(const std::string& host_path, const FileSpec& spec) = 0;
  // Busy when the file is held for a moment by another process.
  virtual Answer open(const OpenRequest& request, std::unique_ptr<KeyedFile>* file) = 0;
  // Gives the keyed file at from_host the name to_host (both this store's,
  // each with the DOS name it was asked for): file_not_found when none is at
  // the old name, file_exists when one is at the new, file_in_use while
  // another process has it open.
  virtual recman::Status rename(std::string_view from_dos, const std::string& from_host,
                                std::string_view to_dos, const std::string& to_host) = 0;
  // Removes the keyed file at host_path and its records: file_not_found,
  // file_in_use as rename.
  virtual recman::Status remove(std::string_view dos_name, const std::string& host_path) = 0;
  // Makes a keyed file at to_host that holds what the one at from_host
  // holds (specification, records at their addresses, owner): the
  // statuses of rename; the copy is there whole or not at all.
  virtual recman::Status copy(std::string_view from_dos, const std::string& from_host,
                              std::string_view to_dos, const std::string& to_host) = 0;
};

class KeyedFile {
 public:
  virtual ~KeyedFile() = default;
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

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
  virtual Answer verify(const Request& request, Reply& reply) = 0;
  // The records of the data buffer (recman::op::insert_batch), each inserted
  // as insert would; answers the status of the first one refused, and puts
  // how many went in first into the data buffer.  Busy only when none went
  // in.  A kind with a faster way for many rows overrides it.
  virtual Answer insert_batch(const Request& request, Position& pos, Reply& reply);

  // Commits the batch of an accelerated open when it is older than `age`
  // (always with a zero age).  A batch that meets another process's lock
  // stays open for the next try; answers ok, or the failure that rolled the
  // batch back.
  recman::Status commit_batch_if_older(std::chrono::milliseconds age);
  bool batch_open() const { return batch_open_; }
  // Reads share one snapshot until a write or until it is `age` old.
  virtual void end_read_if_older(std::chrono::milliseconds age) = 0;
  virtual void end_read() = 0;
  // Ends the open: commits an open batch durably.  Answers its status
  // (io_error when the commit met another process's lock: the batch is
  // lost).
  virtual recman::Status close() = 0;

 protected:
  KeyedFile() = default;

  // The searches along one key, in the stored forms' order.
  enum class Query { first, last, at_least, above, below };
  // One key entry with its record, as a kind reads it: the bytes stay
  // valid until the kind's next read.
  struct Row {
    std::span<const std::uint8_t> entry;
    std::uint32_t address = 0;
    std::span<const std::uint8_t> record;
  };

  // Starts a search along `key` (the bound is not used by first and last)
  // and reads its first row: ok, end_of_file when there is none, or the
  // failure.
  virtual Answer first_row(Query query, int key, std::string_view bound, Row* row) = 0;
  // The next row of the search last started, in its direction.
  virtual Answer next_row(Row* row) = 0;
  // The search last started will not be stepped again.
  virtual void release_rows() = 0;
  // A read begins (a kind that shares one snapshot among reads starts it).
  virtual Answer begin_read() = 0;
  // Reads the record at `address` into *record; *found false when there is
  // none.
  virtual Answer read_record(std::uint32_t address, std::vector<std::uint8_t>* record,
                             bool* found) = 0;
  // The link to the file is gone (a lost connection): every request
  // answers io_error.
  virtual bool lost() const { return false; }

  // The rows a write changes, each inside the transaction that
  // start_transaction began; each answers ok, busy or the failure, and
  // leaves giving up the transaction to the caller.
  //
  // Begins a write transaction holding the file's write lock; *mark is the
  // highest record address the file has had.
  virtual Answer start_transaction(std::uint32_t* mark) = 0;
  // Stores last_address_ when last_address_raised_, then commits.  A busy
  // commit sets *again when the transaction is still there to be committed
  // later.
  virtual Answer commit_transaction(bool* again) = 0;
  // Rolls back the write transaction, when one is open.
  virtual void rollback_transaction() = 0;
  // Adds the record row, at `next` where the kind does not choose the
  // address itself, and answers its address.
  virtual Answer add_record(std::span<const std::uint8_t> record, std::uint32_t next,
                            std::uint32_t* address) = 0;
  virtual Answer replace_record(std::uint32_t address, std::span<const std::uint8_t> record) = 0;
  virtual Answer remove_record(std::uint32_t address) = 0;
  // Adds one key entry; *clashed, and nothing added, when an entry of that
  // value is there already.
  virtual Answer add_entry(int key, std::string_view entry, std::uint32_t address,
                           bool* clashed) = 0;
  virtual Answer remove_entry(int key, std::string_view entry) = 0;
  // The address of the entry of that value along `key`; *found false when
  // there is none.
  virtual Answer entry_address(int key, std::string_view entry, std::int64_t* address,
                               bool* found) = 0;
  // Whether the file has an owner name.
  virtual Answer read_owner(bool* has_owner) = 0;
  // Stores the owner name's hash and access mode, or (hash nullptr) clears
  // both.
  virtual Answer store_owner(const std::string* hash, std::int64_t mode) = 0;

  // The counts stat answers and verify checks: the records; the entries
  // along `key`, or (distinct) their values without the address that a
  // key allowing duplicates adds.
  virtual Answer count_records(std::uint64_t* n) = 0;
  virtual Answer count_entries(int key, bool distinct, std::uint64_t* n) = 0;
  // The records in the order of their addresses, as verify walks them: ok,
  // end_of_file after the last, or the failure.  A row's bytes stay valid
  // until the next step; end_records ends the walk, wherever it stands.
  struct RecordRow {
    std::int64_t address = 0;
    std::span<const std::uint8_t> data;
  };
  virtual Answer first_record(RecordRow* row) = 0;
  virtual Answer next_record(RecordRow* row) = 0;
  virtual void end_records() = 0;

  // verify's check of the records against the keys: each record's address
  // (above 0, at most `highest`) and length, its entry along every key, and
  // each key's count of entries.  Answers the failure of a read, or ok with
  // the verdict in *verdict and what is wrong in *problem.
  Answer check_records(std::int64_t highest, recman::Status* verdict, std::string* problem);

  // The records of an insert_batch request: ok, or bad_data_length when one
  // runs past the data length.
  static recman::Status batch_records(const Request& request,
                                      std::vector<std::span<std::uint8_t>>* records);
  // Inserts records[from..] one by one; *inserted counts those that went in.
  Answer insert_each(const Request& request, std::span<const std::span<std::uint8_t>> records,
                     Position& pos, std::uint32_t* inserted);
  // Answers an insert_batch request: the count into the data buffer.
  static Answer batch_answer(Answer answer, std::uint32_t inserted, const Request& request,
                             Reply& reply);

  // Takes the specification read from the file, and the key codecs of it.
  void take_spec(std::unique_ptr<FileSpec> spec);
  void drop_cursor();
  bool record_is_sound(std::span<const std::uint8_t> record) const;
  // The record a write passes (its length from the request and the
  // specification), or bad_data_length.
  recman::Status record_from_data(const Request& request,
                                  std::span<const std::uint8_t>* record) const;
  // Puts the record into the caller's buffer and its key value into the key
  // buffer; answers put_answer's status.
  recman::Status copy_out(std::span<const std::uint8_t> record, int key, const Request& request,
                          Reply& reply);
  // The stored form where `pos` stands, or a status.
  Answer entry_of(const Position& pos, std::string* entry);
  // Where a caller stands after an insert: on the record it inserted
  // (along `key_number` when that is a key of the file, else nowhere).
  void stand_after_insert(Position& pos, int key_number, std::uint32_t address,
                          std::string entry) const;

  // The frame of every write: begin_write takes the write transaction (an
  // accelerated open's batch goes on), end_write commits it (an
  // accelerated open's once the batch is old enough), abort_write gives it
  // up with `answer` (a batch goes with it: its writes were never durable),
  // refuse_write answers a write that changed nothing (a normal open's
  // transaction ends, a batch goes on).
  Answer begin_write();
  Answer end_write();
  Answer abort_write(Answer answer);
  Answer refuse_write(Answer answer);
  // Commits the write transaction; *again as commit_transaction says.
  Answer commit_write(bool* again);
  // At close: commits an open batch for good, or rolls it back and answers
  // what lost it (a busy commit cannot wait any more: io_error).
  recman::Status close_batch();

  OpenMode mode_ = OpenMode::normal;
  bool read_only_ = false;
  // What a write answers when read_only_: 46 for a read-only open, or what
  // keeps this user from writing the file (18, 94, 95).
  recman::Status read_only_status_ = recman::status::read_only;
  bool batch_open_ = false;
  // Inside a write transaction: the highest record address the file has
  // had (read when the transaction begins, under the write lock, since
  // another process may have written since), and whether this transaction
  // raised it and has to store it before it commits.
  std::uint32_t last_address_ = 0;
  bool last_address_raised_ = false;
  std::chrono::steady_clock::time_point batch_started_;
  // The status of a timed batch commit that failed and rolled the batch
  // back (during a read, or by the background tick), until a write or the
  // close answers it.
  recman::Status lost_batch_ = recman::status::ok;

  std::string host_path_;
  std::unique_ptr<FileSpec> spec_;
  std::vector<KeyCodec> codecs_;

 private:
  struct Cursor {
    bool active = false;
    std::uint32_t token = 0;
    int key = 0;
    bool forward = true;
    std::uint32_t address = 0;
  };
  // Starts the search and takes its first row; with an equal_size, a first
  // row whose entry is not `bound` (plus the address suffix, making
  // equal_size bytes) answers key_not_found and reads nothing.
  Answer run_query(Query query, int key, std::string_view bound, bool forward,
                   const Request& request, Position& pos, Reply& reply,
                   std::size_t equal_size = 0);
  Answer step_cursor(const Request& request, Position& pos, Reply& reply);
  // After a delete through this open: keeps its key entries when one is too
  // long for a position block, so that a step from it goes on from there.
  void remember_deleted(std::uint32_t address, std::vector<std::string> entries);
  // Where a caller stands after an update or a delete: on that record,
  // whose entry along its key is `entry`.
  static void stand_after_change(Position& pos, std::string entry);
  // The hash of the owner name that set owner passes, after its checks:
  // the access mode, `refused` (a write this open may not make), the name
  // in both buffers.
  static recman::Status owner_to_set(const Request& request, recman::Status refused,
                                     std::string* hash);
  // Where update and delete begin: the record where `pos` stands, read
  // inside the write begun.
  Answer begin_change(const Position& pos, std::vector<std::uint8_t>* old);
  // Takes back what an insert inside a batch has added: its record row and
  // its entries of the keys before `keys`.
  Answer take_back(std::span<const std::uint8_t> record, std::uint32_t address, std::size_t keys);
  recman::Status take_row(const Row& row, int key, bool forward, const Request& request,
                          Position& pos, Reply& reply);

  Cursor cursor_;
  std::uint32_t next_token_ = 1;
  // The key entries of a record deleted through this open, by address, when
  // one is too long for a position block (a block holding a shorter one
  // needs nothing more): get next/previous from the deleted record go on
  // from where it stood.
  std::unordered_map<std::uint32_t, std::vector<std::string>> deleted_;
  std::vector<std::uint8_t> value_;
};

}  // namespace lorvik::mervane
