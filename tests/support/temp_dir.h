// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace lorvik::testing {

class TempDir {
 public:
  TempDir();
  // A fresh directory inside `parent` (empty: as TempDir()).
  explicit TempDir(const std::string& parent);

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

}  // namespace lorvik::testing
