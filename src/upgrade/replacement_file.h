// A new copy of a file, written beside it under a temporary name and put in
// its place by one rename once the copy is complete and on the disk.
//
//   ReplacementFile copy(env, "C:\\REPORTS\\MONTH.LYT", "layout");
//   if (!copy.create().is_ok()) ...          // nothing was made
//   copy.write(bytes); ...                   // a failure sticks
//   if (!copy.commit().is_ok()) ...          // the original is as it was
//
// Until commit succeeds the original is never written, and every way out
// (a failed write, sync, close or rename, the object going away, or a
// signal that ends the program: signal_cleanup.h) removes the temporary
// file, which is the only file this object ever creates.  The copy takes the
// original's mode (and owner and group, when run as root).  A target that
// is a symbolic link stays one: the file it leads to is replaced, the
// temporary beside that file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/signal_cleanup.h"
#include "platform/status.h"

namespace lorvik::upgrade {

class ReplacementFile {
 public:
  // `stem` names the temporary file: stem.tmp in the target's directory (the
  // directory of the file a link leads to), or
  // when a file of that name is there already (not one of this run's: each
  // replacement removes its own) stem1.tmp, stem2.tmp and so on.
  ReplacementFile(platform::Env& env, std::string target, std::string_view stem);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  platform::Status create();
  // Writes all of `bytes`; after the first failure nothing more is written.
  void write(std::string_view bytes);
  bool ok() const { return status_.is_ok(); }
  const platform::Status& status() const { return status_; }
  // Sync, close, then the rename over the target.  Any failure (a write's
  // before it included) removes the temporary file and is returned.
  platform::Status commit();
  // Closes and removes the temporary file.
  void abandon();

  const std::string& temporary_name() const { return temporary_; }

 private:
  platform::Env& env_;
  std::string target_;
  std::string replaced_;  // what the rename replaces: the target, or where its link leads
  std::string stem_;
  std::string temporary_;
  std::unique_ptr<platform::WritableFile> file_;
  platform::Status status_;
  platform::SignalCleanup removal_;
};

// The directory part of a DOS path, with its separator (or drive colon):
// "C:\\A\\B.LYT" gives "C:\\A\\", "C:B.LYT" gives "C:", "B.LYT" gives "".
std::string directory_of(std::string_view dos_path);

}  // namespace lorvik::upgrade
