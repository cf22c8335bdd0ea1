#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lorvik::platform {
namespace {

class StandardConsole final : public Console {
 public:
  explicit StandardConsole(std::FILE* out) : out_(out) {}

  void write(std::string_view text) override {
    if (failed_) return;
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) failed_ = true;
    unflushed_ = true;
  }
  int read_char() override {
    // What was written (a question, say) shows before the program waits.
    flush();
    const int c = getchar_unlocked();
    return c == EOF ? -1 : c;
  }
  void flush() override {
    if (!unflushed_) return;
    if (std::fflush(out_) != 0) failed_ = true;
    unflushed_ = false;
  }
  bool write_failed() const override { return failed_; }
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

void keep_standard_streams_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
    if (fd == 1) standard_output().mark_failed();
  }
}

}  // namespace lorvik::platform
