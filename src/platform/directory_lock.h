// An exclusive lock on a directory, held for as long as the object lives and
// going with the process: a killed holder leaves no lock behind.  Programs
// that must not run twice on the same files (UPGRADE on one dictionary)
// take it before they read anything there.
//
//   platform::DirectoryLock lock;
//   if (lock.take(env, "C:\\LORVIK\\FILE.DDF") == DirectoryLock::Taken::by_another) ...
//
// The lock is flock(2) on the directory itself: it stops no program that
// does not ask for it (the record manager's own locks are on the files).
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"

namespace lorvik::platform {

class DirectoryLock {
 public:
  enum class Taken { held, by_another, no_directory, failed };

  DirectoryLock() = default;
  ~DirectoryLock() { release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Locks the directory that holds (or would hold) the file `dos_name`,
  // without waiting.  `no_directory` when there is no such directory,
  // `failed` when it refuses the lock for another reason than another
  // holder (`error()` says why, as the host does).
  Taken take(Env& env, std::string_view dos_name);
  // Whether this lock is held on the directory that holds (or would hold)
  // `dos_name`: a second lock there, even in this process, is refused.
  bool holds_directory_of(Env& env, std::string_view dos_name) const;
  void release();
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace lorvik::platform
