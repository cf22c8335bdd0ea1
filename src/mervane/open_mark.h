// How other processes see that a keyed file is open here: every open holds a
// shared open-file-description lock on one byte of the database file, far
// beyond the bytes SQLite locks (docs/keyed-file-schema.md).  Create, which
// replaces the file, takes that byte exclusively for as long as it swaps the
// new file in, and refuses while another process holds it.
//
// One descriptor per file and process carries the mark, closed only when the
// last open of the file in this process has closed its connection: closing
// a descriptor of a file drops every POSIX lock this process holds on it,
// SQLite's own included.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "recman/status.h"

namespace lorvik::mervane {

class OpenMark {
 public:
  // Marks the file at host_path open.  ok; file_in_use while a create of
  // another process is replacing it; the status of a host failure.
  static recman::Status take(const std::string& host_path, std::shared_ptr<OpenMark>* mark);

  // The mark this process holds on the file at host_path, if any.
  static std::shared_ptr<OpenMark> find(const std::string& host_path);

  ~OpenMark();
  OpenMark(const OpenMark&) = delete;
  OpenMark& operator=(const OpenMark&) = delete;

  // A reader that may not write the file reads the database file alone,
  // without SQLite's locks (immutable): while one does, no checkpoint may
  // write the database file.  Its open enters (false while a checkpoint of
  // another process is writing: try again) and its close leaves.
  bool enter_lockless_read();
  void leave_lockless_read();
  // A checkpoint's first write to the database file begins it (false while
  // a lockless reader reads: the checkpoint waits for a later commit), the
  // sync that ends it, or the close, ends it.
  bool begin_checkpoint();
  void end_checkpoint();

  // An exclusive open holds this for as long as it is open, so that an open
  // elsewhere that meets SQLite's lock can tell it (85) from a moment's lock
  // of another opener (not taken: tried again).
  bool take_exclusive();
  void release_exclusive();
  bool exclusive_elsewhere();

 private:
  OpenMark() = default;
  int fd_ = -1;
  bool writable_ = false;  // fd_ is open for writing too
  std::mutex mutex_;       // the counts below: engines of a process share the mark
  int lockless_readers_ = 0;
  int checkpoints_ = 0;
  int exclusive_opens_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// Held by create while it replaces a file: the mark's byte taken exclusively.
class ReplaceLock {
 public:
  ReplaceLock() = default;
  ~ReplaceLock();
  ReplaceLock(const ReplaceLock&) = delete;
  ReplaceLock& operator=(const ReplaceLock&) = delete;

  // ok when no other process has the file at host_path open (or there is no
  // file); file_in_use when one has.
  recman::Status take(const std::string& host_path);

 private:
  int fd_ = -1;
};

}  // namespace lorvik::mervane
