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
  // True once a write (or a flush) has failed: what was written is lost.
  virtual bool write_failed() const { return false; }

  // The process's standard output and input.
  static Console& standard();
  // The process's standard error (written at once), for a tool's
  // diagnostics; it reads nothing.
  static Console& standard_error();
};

// Makes sure descriptors 0, 1 and 2 are open before the program opens a file
// of its own, so that no file it opens becomes one of them: a closed one is
// opened on /dev/null.  A closed standard output also makes every write to
// the standard console count as failed.  Call first in main.
void keep_standard_streams_open();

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
