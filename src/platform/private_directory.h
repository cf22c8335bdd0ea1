// A directory of the program's own under the host's temporary directory
// ($TMPDIR, else /tmp) or a directory the caller names, made with mode 0700 under a name no other process
// has, and removed with everything in it when the object goes, or when a
// signal ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT: see
// signal_cleanup.h) while it is there.
//
//   PrivateDirectory work;
//   if (!work.make("upgrade-check").is_ok()) ...
//   ... work.path() + "/copy" ...
#pragma once

#include <string>
#include <string_view>

#include "platform/signal_cleanup.h"
#include "platform/status.h"

namespace lorvik::platform {

class PrivateDirectory {
 public:
  PrivateDirectory() = default;
  ~PrivateDirectory() { remove(); }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  // Makes the directory, named `stem` and six characters of its own, in
  // `parent` (a host path; empty: the temporary directory).
  Status make(std::string_view stem, std::string_view parent = {});
  // Makes a directory inside it (a plain name).
  Status make_inside(std::string_view name, std::string* host_path) const;
  // Removes the directory and all it holds; nothing made any more.
  void remove();

  const std::string& path() const { return path_; }
  bool made() const { return !path_.empty(); }

 private:
  std::string path_;
  SignalCleanup on_signal_;
};

}  // namespace lorvik::platform
