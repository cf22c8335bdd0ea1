#include "platform/console.h"

#include <cstdio>

namespace lorvik::platform {
namespace {

class StandardConsole final : public Console {
 public:
  void write(std::string_view text) override {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) failed_ = true;
    unflushed_ = true;
  }
  int read_char() override {
    // What was written (a question, say) shows before the program waits.
    flush();
    int c = std::getchar();
    return c == EOF ? -1 : c;
  }
  void flush() override {
    if (!unflushed_) return;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) failed_ = true;
    unflushed_ = false;
  }
  bool failed() const override { return failed_; }

 private:
  bool unflushed_ = false;
  bool failed_ = false;
};

}  // namespace

Console& Console::standard() {
  static StandardConsole console;
  return console;
}

int checked_exit_status(Console& console, int status) {
  console.flush();
  if (!console.failed()) return status;
  static constexpr char kNote[] = "error writing to the standard output\n";
  std::fwrite(kNote, 1, sizeof kNote - 1, stderr);
  return 1;
}

}  // namespace lorvik::platform
