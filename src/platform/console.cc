#include "platform/console.h"

#include <cstdio>

namespace lorvik::platform {
namespace {

class StandardConsole final : public Console {
 public:
  void write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  int read_char() override {
    std::fflush(stdout);
    int c = std::getchar();
    return c == EOF ? -1 : c;
  }
  void flush() override { std::fflush(stdout); }
};

}  // namespace

Console& Console::standard() {
  static StandardConsole console;
  return console;
}

}  // namespace lorvik::platform
