// Keyed files served by a database server (PostgreSQL, through libpq), for
// installations that many machines share: one catalog row per keyed file, its
// records and key entries in tables of one schema (docs/server-schema.md).
// The keys are the same stored forms as in the SQLite files, compared as
// bytea (byte by byte, then the shorter first), so the order is the same.
//
// Each open has a connection of its own.  A write takes the file's catalog
// row (FOR UPDATE NOWAIT): a write that meets another client's write is not
// taken and is tried again, as with another process's lock on the host.
// Who has a file open is told by the file's advisory lock (server_locks.h):
// shared for every open, exclusive for an exclusive open and for create
// while it replaces the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mervane/keyed_file.h"
#include "mervane/pg_connection.h"
#include "mervane/server_settings.h"

namespace lorvik::mervane {

// The version of the server schema the engine writes and reads.
inline constexpr std::int64_t kServerSchemaVersion = 1;

class ServerStore;

class ServerFile final : public KeyedFile {
 public:
  ~ServerFile() override;

  Answer verify(const Request& request, Reply& reply) override;
  // An accelerated open's batch goes in through COPY; a batch that meets a
  // unique key already there (or a record insert would refuse) goes in
  // record by record instead, as inserts would.
  Answer insert_batch(const Request& request, Position& pos, Reply& reply) override;

  void end_read_if_older(std::chrono::milliseconds age) override;
  void end_read() override;
  recman::Status close() override;

 private:
  friend class ServerStore;
  ServerFile() = default;

  Answer first_row(Query query, int key, std::string_view bound, Row* row) override;
  Answer next_row(Row* row) override;
  void release_rows() override;
  Answer begin_read() override;
  Answer read_record(std::uint32_t address, std::vector<std::uint8_t>* record,
                     bool* found) override;

  // Runs one of the file's statements; a failure that lost the connection
  // marks the open dead.
  PgResult run(std::size_t id, const PgParams& params);
  // The answer to a failed command of this open.
  Answer failure(const PgResult& result);
  // Fetches up to `limit` rows of a search into rows_.
  Answer fetch(Query query, int key, std::string_view bound, std::int64_t limit);
  Answer row_at(int index, Row* row);

  bool lost() const override { return dead_; }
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
  // Fetches the batch of records after `after` into walk_.
  Answer fetch_records(std::int64_t after, RecordRow* row);
  Answer read_owner(bool* has_owner) override;
  Answer store_owner(const std::string* hash, std::int64_t mode) override;
  // Copies the records and their key entries in, inside the open batch;
  // *clashed when a unique key clashed (nothing copied).
  Answer copy_records(const Request& request, std::span<const std::span<std::uint8_t>> records,
                      Position& pos, bool* clashed);

  ServerStore* store_ = nullptr;
  std::unique_ptr<PgConnection> conn_;
  std::int64_t id_ = 0;
  bool locked_ = false;    // holds the advisory lock of the open
  bool dead_ = false;      // the connection was lost: every request fails

  // The rows of the search last started, fetched in batches that grow.
  struct Rows {
    PgResult result;
    int at = 0;            // the row last handed out
    bool forward = true;
    int key = 0;
    bool more = false;     // the last fetch was full: more may follow
    std::int64_t next_limit = 0;
    std::chrono::steady_clock::time_point fetched;
    bool active = false;
  };
  Rows rows_;

  // verify's walk over the records: the batch fetched, and the row last
  // handed out.
  struct Walk {
    PgResult batch;
    int at = 0;
  };
  Walk walk_;
};

// The keyed files under the root directory of the settings: served by the
// server of the settings.
class ServerStore final : public FileStore {
 public:
  explicit ServerStore(ServerSettings settings);
  ~ServerStore() override;

  // Whether the file at host_path is one of the server's (under the root);
  // *canonical is then its host path in the one form of its name.
  bool serves(const std::string& host_path, std::string* canonical) const;

  bool exists(std::string_view dos_name, const std::string& host_path) override;
  recman::Status create(const std::string& host_path, const FileSpec& spec) override;
  Answer open(const OpenRequest& request, std::unique_ptr<KeyedFile>* file) override;
  recman::Status rename(std::string_view from_dos, const std::string& from_host,
                        std::string_view to_dos, const std::string& to_host) override;
  recman::Status remove(std::string_view dos_name, const std::string& host_path) override;
  recman::Status copy(std::string_view from_dos, const std::string& from_host,
                      std::string_view to_dos, const std::string& to_host) override;

  // Whether the file at a canonical host path has an owner name, and its
  // access mode (for mvutil stat, beside the engine): ok, file_not_found, or
  // the failure.
  recman::Status owner_setting(const std::string& canonical, bool* has_owner, int* mode);

  // Holds (or lets go) the directory of the file at a canonical host path
  // for this process, across every client of the server: ok, file_in_use
  // while another client holds it, io_error.  A hold lasts while its
  // connection does.
  recman::Status hold_directory(const std::string& canonical_file, bool hold);

  // A connection for one open or one create: an idle one kept from an
  // earlier open, or a new one; nullptr when the server cannot be reached.
  std::unique_ptr<PgConnection> take_connection();
  // A connection whose open has ended, kept for the next when it is sound.
  void give_back(std::unique_ptr<PgConnection> conn);

 private:
  // The catalog's name of the file at a canonical host path: its path
  // relative to the root.
  std::string catalog_name(const std::string& canonical) const;
  Answer open_on(PgConnection& conn, const OpenRequest& request, ServerFile& file);
  // Runs change(conn, id) on the file at host_path in one transaction, once
  // its catalog row is taken and no other client has it open; committed when
  // it answers ok, else rolled back.
  template <typename Change>
  recman::Status change_whole_file(const std::string& host_path, Change change);
  // The same for a change that gives the file's rows a new name (rename,
  // copy): change(conn, id, catalog name) once no file has that name;
  // cannot_create for a name that is not the server's.
  template <typename Change>
  recman::Status change_to_new_name(const std::string& from_host, const std::string& to_host,
                                    Change change);

  ServerSettings settings_;
  std::string root_;  // the root directory, resolved; empty when unusable
  std::mutex mutex_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  // The directories this process holds, by their catalog names, and the
  // connection whose session holds them.
  std::unique_ptr<PgConnection> hold_connection_;
  std::set<std::string> held_;
};

}  // namespace lorvik::mervane
