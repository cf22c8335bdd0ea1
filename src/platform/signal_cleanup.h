// The one handler for the signals that end a program: SIGINT, SIGTERM, SIGHUP
// and SIGQUIT, and SIGPIPE (a standard output whose reader has gone).
// Whatever must be put right before such a signal ends the program registers
// here: the terminal's mode, an output file being written, UPGRADE's
// temporaries.
//
//   SignalCleanup removal = SignalCleanup::removal(host_path);  // after the create
//   SignalCleanup restore = SignalCleanup::action(put_back, &saved);
//   ...
//   removal.release();   // or leave the scope: the file stays from now on
//
// The handler is installed once, at the first registration, for each of the
// signals that was not ignored when the program started (nohup, a
// background job): an ignored signal stays ignored.  When a signal comes, the
// actions registered then run once each, the last registered first; then the
// handler that was there before is called, or, when there was none, the
// signal's default action ends the program (so the parent sees the signal).
//
// The registry is a fixed table (kSlots places): registering takes no memory
// the handler would need, and the handler touches nothing but the table.  An
// action runs inside the handler, so it may only call what is safe there
// (write, tcsetattr, unlink, lstat...).  A removal unlinks its path only while
// it is still the regular file registered (the same device and inode, reached
// without a symbolic link); a link, a device, a FIFO or a file put there since
// is left alone.  A tree removal takes away a directory and everything in
// it, reading it with getdents64 into a fixed buffer: it descends only into
// directories it opens itself without following a link (to a bounded depth),
// removes links as links, and does nothing when the directory at the path is
// no longer the one registered.  Registrations are made from the program's
// main thread.
#pragma once

#include <cstddef>
#include <string>

namespace lorvik::platform {

class SignalCleanup {
 public:
  static constexpr std::size_t kSlots = 32;
  // An action run by the handler; `context` as registered.
  using Action = void (*)(void* context);

  // Nothing registered.
  SignalCleanup() = default;
  // Runs `run(context)` when one of the signals comes.  Not armed when every
  // place of the table is taken.
  static SignalCleanup action(Action run, void* context);
  // Removes the regular file now at `host_path` when one of the signals
  // comes.  Not armed when nothing, or no regular file, stands there, or the
  // path is longer than the host allows.
  static SignalCleanup removal(const std::string& host_path);
  // Removes the directory now at `host_path`, and all it holds, when one of
  // the signals comes.  Not armed when no directory stands there (a link to
  // one is none) or the path is too long.
  static SignalCleanup tree_removal(const std::string& host_path);

  SignalCleanup(SignalCleanup&& other) noexcept;
  SignalCleanup& operator=(SignalCleanup&& other) noexcept;
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;
  ~SignalCleanup() { release(); }

  // The registration ends: no signal runs it from now on.
  void release();
  // Whether a signal would run it now.
  bool armed() const;

 private:
  explicit SignalCleanup(int slot) : slot_(slot) {}
  int slot_ = -1;
};

}  // namespace lorvik::platform
