// Removing a partly written output file when the program is interrupted.
//
// A program that is stopped by SIGINT, SIGTERM, SIGHUP or SIGQUIT while it
// writes an output file would leave a file that looks complete to the next
// program (a compiled command file with a valid header, a help text cut after
// some message).  While a RemoveOnInterrupt lives, such a signal removes the
// file it names (through the one signal handler, signal_cleanup.h), then the
// program ends as the signal asks.  Keyed files are never registered: their
// writes are transactions.
//
//   std::unique_ptr<WritableFile> file;
//   if (!env.create(name, &file).is_ok()) ...
//   RemoveOnInterrupt removal(env, name);   // right after the create
//   ... write, close ...
//   // leaving the scope (or release()) keeps the file from then on
//
// Only a regular file that is still the one registered (same device and
// inode, reached without a symbolic link) is removed; an output that is a
// link, a device or a FIFO is left alone.  Several may be registered at once.
// A signal that was ignored when the program started (nohup, a background
// job) stays ignored.
#pragma once

#include <string_view>

#include "platform/env.h"
#include "platform/signal_cleanup.h"

namespace lorvik::platform {

class RemoveOnInterrupt {
 public:
  RemoveOnInterrupt(Env& env, std::string_view dos_name);
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

  // The file stays from now on, whatever signal comes.
  void release() { registration_.release(); }
  // Whether a signal would remove the file now.
  bool armed() const { return registration_.armed(); }

 private:
  SignalCleanup registration_;
};

}  // namespace lorvik::platform
