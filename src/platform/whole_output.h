// An output file put in place only when it is whole.
//
//   WholeOutput output(env, "ORDERS.LKC");
//   if (!output.create().is_ok()) ...
//   ByteWriter writer(output.file());   // every write goes to a temporary file
//   ...
//   Status s = output.commit();         // closed, then renamed over the name
//
// The output is written to a temporary file in the directory of the file it
// replaces (NAME.<process>.tmp, created exclusively, so nothing is replaced),
// which commit renames over the output's name.  An existing file whose name
// matches in any case is the one replaced, under its own spelling; one
// reached through a symbolic link is replaced where the link leads, and the
// link stays.  Until commit succeeds the existing file stays byte for byte as
// it was: a failed write, close or rename, an abandoned run and a signal that
// ends the program (signal_cleanup.h) all remove the temporary and nothing
// else.  The new file takes the mode of the one it replaces (and its owner
// and group, when the program may set them).  An existing file the user
// may not write is refused, as a create in place would refuse it.
//
// A write that fails is remembered: commit refuses to put in place a file one
// of whose writes failed, even if the caller went on.  An existing output
// that is not a regular file (a device such as /dev/null, a FIFO) cannot be
// replaced by a rename; it is written directly, as it is.
//
// Keeping what is replaced: commit(Replaced::kept) first renames an existing
// regular file to its backup name (backup_name below), then puts the new
// file in place; the backup is put back if that last rename fails.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/signal_cleanup.h"
#include "platform/status.h"

namespace lorvik::platform {

// The name a replaced text file is kept under: its own name (as it stands in
// the directory) followed by ".~N~", with N the smallest number from 1 at
// which nothing stands in the directory, in any case of the name.
//   ORIG.TXT -> ORIG.TXT.~1~ (or ORIG.TXT.~2~ when ORIG.TXT.~1~ is taken)
Status backup_name(Env& env, std::string_view host_path, std::string* backup);

// Gives the file at host path `to` the mode of the one at `from` (and its
// owner and group, when the program may set them: run as root).  Nothing
// is changed when `from` cannot be read.
void keep_file_attributes(const std::string& from, const std::string& to);

class WholeOutput {
 public:
  enum class Replaced { dropped, kept };

  WholeOutput(Env& env, std::string dos_name);
  // An output whose host path the caller found itself, exactly: the spelling
  // of the file that stands there, or a name that no file of its directory
  // has in any letter case.  Neither the create nor the rename then searches
  // the directory for the name, which a program writing thousands of
  // outputs into one directory could not afford (each search reads the
  // whole directory).
  struct ExactPath {
    std::string host_path;
  };
  WholeOutput(Env& env, ExactPath exact);
  // Not committed: the temporary is closed and removed.
  ~WholeOutput();
  WholeOutput(const WholeOutput&) = delete;
  WholeOutput& operator=(const WholeOutput&) = delete;

  // Opens the temporary file the output is written to.
  Status create();
  // Where to write, between create and commit.
  WritableFile& file();
  // Closes the file and puts it in place of the output's name.  On failure
  // the existing output is as it was and the temporary is gone.
  Status commit(Replaced replaced = Replaced::dropped);
  // Gives up: the temporary is removed, the existing output stays.
  void abandon();

  // The host path of the file written (the existing one's spelling when one
  // was replaced); known after create.
  const std::string& written() const { return target_; }
  // Where commit(Replaced::kept) put the file it replaced; empty when there
  // was none.
  const std::string& kept_as() const { return kept_as_; }
  // The line that tells the user so, "" when nothing was kept:
  //   "orders.lka written; the file it replaced is now orders.lka.~1~"
  std::string kept_note() const;

 private:
  class RecordingFile;
  Status put_in_place(Replaced replaced);

  Env& env_;
  std::string dos_name_;
  std::string target_;     // the host path the output ends up at
  std::string temporary_;  // empty when written directly
  bool replaces_ = false;  // a regular file stands at target_
  bool exact_ = false;     // dos_name_ is the exact host path
  std::unique_ptr<RecordingFile> file_;
  SignalCleanup removal_;
  std::string kept_as_;
  bool done_ = false;
};

}  // namespace lorvik::platform
