// One keyed file open in this process as an SQLite database on the host: its
// connection, its prepared statements, its cursor and the batch of an
// accelerated open; and the store of such files.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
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

  Answer verify(const Request& request, Reply& reply) override;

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

  Answer start_transaction(std::uint32_t* mark) override;
  Answer commit_transaction(bool* again) override;
  void rollback_transaction() override;
  Answer add_record(std::span<const std::uint8_t> record, std::uint32_t next,
                    std::uint32_t* address) override;
  Answer replace_record(std::uint32_t address, std::span<const std::uint8_t> record) override;
  Answer remove_record(std::uint32_t address) override;
  Answer add_entry(int key, std::string_view entry, std::uint32_t address,
                   bool* clashed) override;
  Answer remove_entry(int key, std::string_view entry) override;
  Answer entry_address(int key, std::string_view entry, std::int64_t* address,
                       bool* found) override;
  Answer count_records(std::uint64_t* n) override;
  Answer count_entries(int key, bool distinct, std::uint64_t* n) override;
  Answer first_record(RecordRow* row) override;
  Answer next_record(RecordRow* row) override;
  void end_records() override;
  // The record the walk's statement stands on.
  Answer record_row(int rc, RecordRow* row);
  Answer read_owner(bool* has_owner) override;
  Answer store_owner(const std::string* hash, std::int64_t mode) override;

  // Runs a statement without parameters or rows (begin, commit, rollback).
  int run(Statement& stmt);

  // Shows other processes that the file is open; released after the
  // connection has closed.
  std::shared_ptr<OpenMark> mark_;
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
    Statement count_records, count_keys, count_distinct, owner, set_owner, all_records;
    Statement read_mark, write_mark;
  };
  std::unique_ptr<Statements> q_ = std::make_unique<Statements>();

  // The statement of the search last started (first_row), which next_row
  // steps.
  Statement* rows_ = nullptr;
  bool read_open_ = false;
  std::chrono::steady_clock::time_point read_started_;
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
