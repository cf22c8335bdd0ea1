// One keyed file open in this process as an SQLite database on the host: its
// connection, its prepared statements, its cursor and the batch of an
// accelerated open; and the store of such files.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mervane/answer.h"
#include "mervane/env_vfs.h"
#include "mervane/file_spec.h"
#include "mervane/key_codec.h"
#include "mervane/keyed_file.h"
#include "mervane/open_mark.h"
#include "mervane/request.h"
#include "mervane/sqlite_db.h"
#include "recman/status.h"

namespace lorvik::mervane {

// The application id in the header of every keyed file ("MRVN"), and the
// version of the schema the engine writes.
inline constexpr std::int32_t kApplicationId = 0x4D52564E;
inline constexpr std::int32_t kSchemaVersion = 1;

class SqliteFile final : public KeyedFile {
 public:
  ~SqliteFile() override;

  // Makes a new keyed file at host_path (replacing any file there): built
  // beside it and renamed into place, through the Env of `vfs`.
  static recman::Status create(const EnvVfs& vfs, const std::string& host_path,
                               const FileSpec& spec);

  // Busy when the file is held for a moment by another process.
  static Answer open(const EnvVfs& vfs, const OpenRequest& request,
                     std::unique_ptr<SqliteFile>* file);

  Answer insert(const Request& request, Position& pos) override;
  Answer update(const Request& request, Position& pos) override;
  Answer erase(Position& pos) override;
  Answer stat(const Request& request, Reply& reply) override;
  Answer set_owner(const Request& request) override;
  Answer clear_owner() override;
  Answer verify(const Request& request, Reply& reply) override;

  recman::Status commit_batch_if_older(std::chrono::milliseconds age) override;
  bool batch_open() const override { return batch_open_; }
  void end_read_if_older(std::chrono::milliseconds age) override;
  void end_read() override;
  recman::Status close() override;

 private:
  SqliteFile() = default;

  // Opens the connection for reading and writing, or for reading only
  // without creating any file beside the database; checks the schema and
  // reads the specification.
  Answer connect(const char* vfs, const OpenRequest& request);
  Answer connect_read_only(const char* vfs, const OpenRequest& request);
  // The answer to a failure to open or first read the database.
  Answer open_failure(int rc) const;
  Answer prepare_statements();
  Answer load_spec();
  Answer check_schema();
  // verify: whether the segment rows say what the stored specification says
  // (else `problem` tells where they part).
  bool segments_agree(std::string* problem);

  Answer first_row(Query query, int key, std::string_view bound, Row* row) override;
  Answer next_row(Row* row) override;
  void release_rows() override;
  Answer begin_read() override;
  Answer read_record(std::uint32_t address, std::vector<std::uint8_t>* record,
                     bool* found) override;
  // The row the cursor's statement stands on.
  Answer row_of(int rc, Row* row);

  // Runs a statement without parameters or rows (begin, commit, rollback).
  int run(Statement& stmt);
  // Adds or removes one key entry; answer SQLite's result code.
  int put_key(std::int64_t key, std::string_view entry, std::uint32_t address);
  int remove_key(std::int64_t key, std::string_view entry);
  Answer begin_write();
  Answer end_write();
  // Runs COMMIT for the open write transaction, storing a raised address
  // mark first; answers SQLite's result code.
  int commit_write();
  Answer abort_write(int rc);
  // Refuses a write that changed nothing: a normal open's transaction ends;
  // an accelerated open's batch goes on.  Answers `answer`.
  Answer refuse_write(Answer answer);
  // begin_change with this kind's write steps.
  Answer begin_own_change(const Position& pos, std::vector<std::uint8_t>* old);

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

  // The statement of the search last started (first_row), which next_row
  // steps.
  Statement* rows_ = nullptr;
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
  // The status of a timed batch commit that failed and rolled the batch
  // back (during a read, or by the background tick), until a write or the
  // close answers it.
  recman::Status lost_batch_ = recman::status::ok;
};

// The keyed files that are SQLite databases on the host, reached through the
// engine's file layer.
class SqliteStore final : public FileStore {
 public:
  SqliteStore(platform::Env& env, KeyedFileHooks& hooks) : vfs_(env, hooks) {}

  bool exists(std::string_view dos_name, const std::string& host_path) override;
  recman::Status create(const std::string& host_path, const FileSpec& spec) override;
  Answer open(const OpenRequest& request, std::unique_ptr<KeyedFile>* file) override;
  recman::Status rename(std::string_view from_dos, const std::string& from_host,
                        std::string_view to_dos, const std::string& to_host) override;
  recman::Status remove(std::string_view dos_name, const std::string& host_path) override;
  recman::Status copy(std::string_view from_dos, const std::string& from_host,
                      std::string_view to_dos, const std::string& to_host) override;

 private:
  EnvVfs vfs_;  // every keyed file's I/O, through the engine's hooks
};

}  // namespace lorvik::mervane
