// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace lorvik::testing {

class TempDir {
 public:
  TempDir();
  // In `base_dir` instead of $TMPDIR or /tmp (empty: as TempDir()).
  explicit TempDir(const std::string& base_dir);

  // Where TempDir() makes its directories from now on (empty: $TMPDIR, else
  // /tmp): the server runs of the program tests put them under the root
  // whose keyed files the server holds.
  static void set_default_parent(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path()/name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A directory whose files live in memory (/dev/shm) where the host has a
// writable one, else "": for tests that run a program many hundred times,
// where each sync of a disk would cost.
std::string memory_backed_base();

}  // namespace lorvik::testing
