// A pseudo-terminal for tests: its controlling side and the terminal side,
// both opened (neither becomes the test's controlling terminal).
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace lorvik::testing {

struct Pty {
  Pty() {
    control = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (control >= 0 && ::grantpt(control) == 0 && ::unlockpt(control) == 0) {
      terminal = ::open(::ptsname(control), O_RDWR | O_NOCTTY);
    }
  }
  ~Pty() {
    if (terminal >= 0) ::close(terminal);
    if (control >= 0) ::close(control);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  int control = -1;
  int terminal = -1;
};

}  // namespace lorvik::testing
