#include "platform/console.h"

#include <cstdio>

namespace lorvik::platform {
namespace {

class StandardConsole final : public Console {
 public:
  explicit StandardConsole(std::FILE* out) : out_(out) {}

  void write(std::string_view text) override {
    if (failed_) return;  // what follows a lost write is lost as well
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) failed_ = true;
    unflushed_ = true;
  }
  int read_char() override {
    // What was written (a question, say) shows before the program waits.
    flush();
    // Unlocked: a large sequential file may come through here byte by byte.
    const int c = getchar_unlocked();
    return c == EOF ? -1 : c;
  }
  void flush() override {
    if (!unflushed_) return;
    if (std::fflush(out_) != 0 || std::ferror(out_) != 0) failed_ = true;
    unflushed_ = false;
  }
  bool failed() const override { return failed_; }
  void mark_failed() { failed_ = true; }

 private:
  std::FILE* out_;
  bool unflushed_ = false;
  bool failed_ = false;
};

StandardConsole& standard_output() {
  static StandardConsole console(stdout);
  return console;
}

}  // namespace

Console& Console::standard() { return standard_output(); }

Console& Console::standard_error() {
  static StandardConsole console(stderr);
  return console;
}

void mark_standard_output_lost() { standard_output().mark_failed(); }

int checked_exit_status(Console& console, int status) {
  console.flush();
  if (!console.failed()) return status;
  static constexpr char kNote[] = "error writing to the standard output\n";
  std::fwrite(kNote, 1, sizeof kNote - 1, stderr);
  return 1;
}

}  // namespace lorvik::platform
