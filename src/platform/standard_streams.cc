#include "platform/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace lorvik::platform {

bool ensure_standard_streams(ClosedStreams* closed) {
  ClosedStreams found;
  bool* flags[] = {&found.input, &found.output, &found.errors};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    *flags[fd] = true;
    // The lowest free descriptor is this one: those below it are open.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      if (closed != nullptr) *closed = found;
      return false;
    }
  }
  if (closed != nullptr) *closed = found;
  return true;
}

}  // namespace lorvik::platform
