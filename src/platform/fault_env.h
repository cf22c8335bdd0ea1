// An Env that passes every call to another and fails the ones a test asks for:
// writes beyond a byte budget (a full disk), creates or opens of chosen names,
// removes and renames of chosen host paths, and every call that changes the
// disk after a cut (a killed process).
#pragma once

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "platform/env.h"

namespace lorvik::platform {

class FaultEnv final : public Env {
 public:
  explicit FaultEnv(Env& base) : base_(base) {}

  // Every file created from now on may take this many bytes in all before its
  // writes fail (a write that crosses the limit writes nothing).
  void fail_writes_after(std::uint64_t bytes) { write_budget_ = bytes; }
  // Names (compared ignoring case) whose create or open fails.  A failing
  // create fails the temporary an output of that name is written to as
  // well (NAME.<...>.TMP, see whole_output.h).
  void fail_create(std::string dos_name) { failing_creates_.insert(normalize(dos_name)); }
  void fail_open(std::string dos_name) { failing_opens_.insert(normalize(dos_name)); }
  void fail_close() { fail_close_ = true; }
  void fail_sync() { fail_sync_ = true; }
  // A rename onto this name (compared ignoring case) fails.
  void fail_rename(std::string dos_name) { failing_renames_.insert(normalize(dos_name)); }
  // The write that takes the files created from now on past this many bytes
  // in all is made, and then the process raises `signo` (an interrupted run).
  void signal_after_writes(int signo, std::uint64_t bytes) {
    signal_ = signo;
    signal_budget_ = bytes;
  }

  std::uint64_t bytes_written() const { return bytes_written_; }

  // A process killed after this many more of the calls that change the
  // disk (creates, writes, syncs, renames, removes, and those counted by
  // changing_call): each such call after them fails and changes nothing, so
  // that the files stay as the kill left them.
  void cut_after_calls(std::uint64_t calls) {
    cut_ = true;
    cut_at_ = changing_calls_ + calls;
  }
  // How many such calls have been made (failed ones included).
  std::uint64_t changing_calls() const { return changing_calls_; }
  // Counts one such call made beside the Env (a step of the record
  // manager's on a keyed file, which goes by host path): ok, or the
  // failure once the cut has passed.
  Status changing_call() { return passes_cut() ? Status::ok() : cut_status(); }
  // The host paths whose remove or rename fails.
  void fail_host_remove(std::string host_path) { failing_host_removes_.insert(std::move(host_path)); }
  void fail_host_rename(std::string host_path) { failing_host_renames_.insert(std::move(host_path)); }

  Status open_read(std::string_view dos_name, std::unique_ptr<ReadableFile>* file) override;
  Status create(std::string_view dos_name, std::unique_ptr<WritableFile>* file) override;
  Status create_new(std::string_view dos_name, std::unique_ptr<WritableFile>* file) override;
  Status resolve_existing(std::string_view dos_name, std::string* host_path) override {
    return base_.resolve_existing(dos_name, host_path);
  }
  Status resolve_for_create(std::string_view dos_name, std::string* host_path) override {
    return base_.resolve_for_create(dos_name, host_path);
  }
  bool file_exists(std::string_view dos_name) override { return base_.file_exists(dos_name); }
  Status remove(std::string_view dos_name) override {
    if (!passes_cut()) return cut_status();
    return base_.remove(dos_name);
  }
  Status rename(std::string_view from, std::string_view to) override;
  Status find_first(std::string_view dos_pattern, bool include_directories,
                    std::unique_ptr<FileSearch>* search, FoundFile* first) override {
    return base_.find_first(dos_pattern, include_directories, search, first);
  }
  Status remove_host_file(const std::string& host_path) override;
  Status rename_host_file(const std::string& from, const std::string& to) override;
  Status make_directory(std::string_view dos_name) override {
    if (!passes_cut()) return cut_status();
    return base_.make_directory(dos_name);
  }

 private:
  Status create_through(std::string_view dos_name, std::unique_ptr<WritableFile>* file,
                        bool only_new);
  friend class FaultWritableFile;
  static std::string normalize(std::string_view dos_name);
  // Counts a call that changes the disk; false once the cut has passed.
  bool passes_cut() {
    ++changing_calls_;
    return !cut_ || changing_calls_ <= cut_at_;
  }
  static Status cut_status() { return Status::io_error("the process was cut off (injected)"); }
  bool create_fails(const std::string& normalized_name) const;

  Env& base_;
  std::uint64_t write_budget_ = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t bytes_written_ = 0;
  bool fail_close_ = false;
  bool fail_sync_ = false;
  std::set<std::string> failing_renames_;
  std::set<std::string> failing_host_removes_;
  std::set<std::string> failing_host_renames_;
  bool cut_ = false;
  std::uint64_t cut_at_ = 0;
  std::uint64_t changing_calls_ = 0;
  int signal_ = 0;
  std::uint64_t signal_budget_ = 0;
  std::set<std::string> failing_creates_;
  std::set<std::string> failing_opens_;
};

}  // namespace lorvik::platform
