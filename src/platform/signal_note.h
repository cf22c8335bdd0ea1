// A line written to a file (or the standard output) when one of the signals
// of signal_cleanup.h ends the program: the last line of a log, saying that
// the run was interrupted and where.
//
//   SignalNote note;
//   note.open(log_host_path);        // appends to it; "" for the standard output
//   note.set("*** The run was interrupted at the replacement table\r\n");
//
// The line is kept in a buffer of fixed size (a longer one is cut), and the
// handler only writes it: nothing it does needs memory or a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/signal_cleanup.h"
#include "platform/status.h"

namespace lorvik::platform {

class SignalNote {
 public:
  static constexpr std::size_t kMaxLine = 240;

  SignalNote() = default;
  ~SignalNote();
  SignalNote(const SignalNote&) = delete;
  SignalNote& operator=(const SignalNote&) = delete;

  // Registers the note: it is written to the end of the file at `host_path`
  // (opened now for appending), or to the standard output for "".
  Status open(const std::string& host_path);
  // The line to write from now on ("" writes nothing).
  void set(std::string_view line);

 private:
  static void write_note(void* self);

  int fd_ = -1;
  bool own_fd_ = false;
  std::array<char, kMaxLine> line_{};
  std::atomic<std::size_t> length_{0};
  SignalCleanup registration_;
};

}  // namespace lorvik::platform
