// DOS file services on this host.  Every program reaches files only through an
// Env, so that tests can put in one that fails (see fault_env.h).
//
// Names are DOS-style strings (see dos_name.h).  Opening an existing file finds
// each component case-insensitively; creating a file replaces an existing file
// whose name matches case-insensitively, otherwise creates the name as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace lorvik::platform {

class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to n bytes into buf; *got is 0 only at the end of the file.
  virtual Status read(char* buf, std::size_t n, std::size_t* got) = 0;
  virtual Status seek(std::uint64_t offset) = 0;
  virtual Status size(std::uint64_t* bytes) = 0;
};

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all of data or fails; a short write is a failure.
  virtual Status write(std::string_view data) = 0;
  virtual Status sync() = 0;
  virtual Status close() = 0;
};

struct FoundFile {
  std::string name;  // the name as it stands in the directory
  bool is_directory = false;
  std::uint64_t size = 0;
};

// A directory search in progress (find first / find next).
class FileSearch {
 public:
  virtual ~FileSearch() = default;
  // The next match, or Status::no_more_files().
  virtual Status next(FoundFile* found) = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // Open shared, read-only.  A directory is not a file: not_found.
  virtual Status open_read(std::string_view dos_name, std::unique_ptr<ReadableFile>* file) = 0;
  // Create, replacing.  Fails when an existing file cannot be written.
  virtual Status create(std::string_view dos_name, std::unique_ptr<WritableFile>* file) = 0;
  // Create a file that is new: the last component exactly as given (the
  // directory found as for create), already_exists when anything stands at
  // that name, a link included.  Nothing is replaced or followed, and no
  // search of the directory is needed.  This default asks file_exists
  // first; the host's own services create exclusively.
  virtual Status create_new(std::string_view dos_name, std::unique_ptr<WritableFile>* file);

  // The host path of an existing file or directory, found case-insensitively.
  virtual Status resolve_existing(std::string_view dos_name, std::string* host_path) = 0;
  // The host path that create would write: an existing case-insensitive match,
  // otherwise the last component as given in the (resolved) directory.
  virtual Status resolve_for_create(std::string_view dos_name, std::string* host_path) = 0;

  virtual bool file_exists(std::string_view dos_name) = 0;
  // Makes the directory, and every directory above it that is missing
  // (each found case-insensitively as for create); ok when it is there
  // already.  Something else standing at one of the names is a failure.
  virtual Status make_directory(std::string_view dos_name);
  virtual Status remove(std::string_view dos_name) = 0;
  virtual Status rename(std::string_view from, std::string_view to) = 0;

  // Find first: the pattern's last component may hold '*' and '?', matched
  // case-insensitively; directories are included only when asked.  Matches come
  // in name order.  Returns no_more_files when nothing matches.
  virtual Status find_first(std::string_view dos_pattern, bool include_directories,
                            std::unique_ptr<FileSearch>* search, FoundFile* first) = 0;

  // Remove and rename by host path (a name already resolved, not a DOS name).
  virtual Status remove_host_file(const std::string& host_path);
  virtual Status rename_host_file(const std::string& from, const std::string& to);

  // The host's own file services.
  static Env& host();
};

// The host path `host_path` leads to: each symbolic link followed, the last
// one's target given even when nothing stands there (a dangling link), and
// the directories made canonical.
std::string followed_host_path(const std::string& host_path);

// True when creating `to_create` would write the existing file `existing`
// itself (the same file under another spelling, or through a link), so that a
// program does not empty its own input.
bool names_same_file(Env& env, std::string_view existing, std::string_view to_create);
// The same over every file a program opens for reading: true when creating
// `to_create` would write any of them.
bool names_any_same_file(Env& env, std::span<const std::string> existing,
                         std::string_view to_create);

}  // namespace lorvik::platform
