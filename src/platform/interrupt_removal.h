// Removing a partly written output file when the program is interrupted.
//
// A program that is stopped by SIGINT, SIGTERM or SIGHUP while it writes an
// output file would leave a file that looks complete to the next program (a
// compiled command file with a valid header, a help text cut after some
// message).  While a RemoveOnInterrupt lives, such a signal removes the file
// it names, then ends the program as the signal's default action does (so the
// parent sees the signal).  Keyed files are never registered: their writes
// are transactions.
//
//   std::unique_ptr<WritableFile> file;
//   if (!env.create(name, &file).is_ok()) ...
//   RemoveOnInterrupt removal(env, name);   // right after the create
//   ... write, close ...
//   // leaving the scope (or release()) keeps the file from then on
//
// Only a regular file that is still the one registered (same device and
// inode, reached without a symbolic link) is removed; an output that is a
// link, a device or a FIFO is left alone.  One output at a time: a second
// registration replaces the first.  A signal that was ignored when the
// program started (nohup, a background job) stays ignored.
#pragma once

#include <string_view>

#include "platform/env.h"

namespace lorvik::platform {

class RemoveOnInterrupt {
 public:
  RemoveOnInterrupt(Env& env, std::string_view dos_name);
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

  // The file stays from now on, whatever signal comes.
  void release();
  // Whether a signal would remove the file now.
  bool armed() const { return armed_; }

 private:
  bool armed_ = false;
  unsigned registration_ = 0;
};

}  // namespace lorvik::platform
