#include "platform/console.h"

#include <cstdio>

namespace lorvik::platform {
namespace {

class StandardConsole final : public Console {
 public:
  void write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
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
    std::fflush(stdout);
    unflushed_ = false;
  }

 private:
  bool unflushed_ = false;
};

}  // namespace

Console& Console::standard() {
  static StandardConsole console;
  return console;
}

}  // namespace lorvik::platform
