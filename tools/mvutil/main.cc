#include <unistd.h>

#include <cerrno>

#include <array>
#include <string>
#include <vector>

#include "mervane/resident.h"
#include "mvutil/mvutil.h"
#include "mvutil/progress.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/standard_streams.h"

namespace {

// The standard console, with standard input read in large pieces: mvutil
// asks no questions, and a sequential file on standard input may be large.
class ToolConsole final : public lorvik::platform::Console {
 public:
  explicit ToolConsole(Console& standard) : standard_(standard) {}
  void write(std::string_view text) override { standard_.write(text); }
  void flush() override { standard_.flush(); }
  int read_char() override {
    if (pos_ == len_) {
      if (at_end_) return -1;
      ssize_t got;
      do {
        got = ::read(0, buffer_.data(), buffer_.size());
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        at_end_ = true;
        return -1;
      }
      pos_ = 0;
      len_ = static_cast<std::size_t>(got);
    }
    return buffer_[pos_++];
  }

 private:
  Console& standard_;
  std::array<unsigned char, 64 * 1024> buffer_{};
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool at_end_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (!lorvik::platform::ensure_standard_streams()) return 1;
  const std::vector<std::string> args(argv + 1, argv + argc);
  ToolConsole console(lorvik::platform::Console::standard());
  const auto terminal = lorvik::mvutil::standard_error_terminal();
  const int status = lorvik::mvutil::run_mvutil(args, lorvik::platform::Env::host(), console,
                                                lorvik::mervane::resident_machine(), terminal.get());
  console.flush();
  return status;
}
