// The engine's SQLite file layer: a thin VFS over the host's default one that
// asks its KeyedFileHooks before each open, write, sync and truncate of a
// keyed file's database, journal and write-ahead log.  Every keyed file the
// engine opens goes through it, so that a test's FaultKeyedFileHooks can fail
// the n-th write of a keyed file in process, and the host's hooks change
// nothing.  The Env beside them is the one the engine removes and renames
// keyed files with.
#pragma once

#include <sqlite3.h>

#include <string>

#include "mervane/keyed_file_hooks.h"
#include "platform/env.h"

namespace lorvik::mervane {

class EnvVfs {
 public:
  // Registers a VFS of its own name with SQLite (never as the default).
  EnvVfs(platform::Env& env, KeyedFileHooks& hooks);
  ~EnvVfs();  // unregisters it; no connection may use it any more
  EnvVfs(const EnvVfs&) = delete;
  EnvVfs& operator=(const EnvVfs&) = delete;

  // The name to open connections with (sqlite3_open_v2's zVfs); nullptr,
  // SQLite's default, when it could not be registered.
  const char* name() const { return registered_ ? name_.c_str() : nullptr; }
  platform::Env& env() const { return env_; }
  KeyedFileHooks& hooks() const { return hooks_; }
  sqlite3_vfs* base() const { return base_; }

 private:
  platform::Env& env_;
  KeyedFileHooks& hooks_;
  sqlite3_vfs* base_ = nullptr;
  std::string name_;
  sqlite3_vfs vfs_{};
  bool registered_ = false;
};

}  // namespace lorvik::mervane
