// The console: standard output for every message, standard input for the few
// answers a program reads.  Bytes are written exactly as given ("\r\n" is CR LF).
#pragma once

#include <string>
#include <string_view>

namespace lorvik::platform {

class Console {
 public:
  virtual ~Console() = default;
  virtual void write(std::string_view text) = 0;
  // One byte of standard input as 0..255, or -1 at its end.
  virtual int read_char() = 0;
  virtual void flush() {}
  // True once a write (or the flush after it) did not reach the output
  // whole: a full disk, a closed pipe.  The program then ends with status 1.
  virtual bool failed() const { return false; }

  // The process's standard output and input.
  static Console& standard();
  // The process's standard error (written at once), for a tool's
  // diagnostics; it reads nothing.
  static Console& standard_error();
};

// Makes the standard console count as failed from the start: for a program
// whose standard output was found closed (ensure_standard_streams put
// /dev/null in its place), so that what it writes there is not taken as
// delivered.
void mark_standard_output_lost();

// What main returns: `status`, or 1 when the console's output was not all
// written (after flushing it; a short note then goes to the standard error).
int checked_exit_status(Console& console, int status);

// A console for tests: collects the output, answers from a given input.
class StringConsole final : public Console {
 public:
  explicit StringConsole(std::string input = {}) : input_(std::move(input)) {}
  void write(std::string_view text) override { output_.append(text); }
  int read_char() override {
    if (read_pos_ >= input_.size()) return -1;
    return static_cast<unsigned char>(input_[read_pos_++]);
  }
  const std::string& output() const { return output_; }
  void clear() { output_.clear(); }

 private:
  std::string input_;
  std::size_t read_pos_ = 0;
  std::string output_;
};

}  // namespace lorvik::platform
