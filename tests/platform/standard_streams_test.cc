#include "platform/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/run_program.h"

namespace lorvik::platform {
namespace {

using lorvik::testing::in_child_process;

// Whether descriptor fd is open on /dev/null.
bool on_dev_null(int fd) {
  struct stat st {};
  struct stat null {};
  return ::fstat(fd, &st) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) &&
         st.st_rdev == null.st_rdev;
}

// In a child with some of 0, 1 and 2 closed: each closed one is opened on
// /dev/null and reported, so the next file opened gets descriptor 3 or
// above; the open ones are left as they were.
TEST(StandardStreams, ClosedDescriptorsAreOpenedOnDevNull) {
  for (int closed_mask = 0; closed_mask < 8; ++closed_mask) {
    const int result = in_child_process([closed_mask] {
      const int keep = ::open("/dev/zero", O_RDONLY);  // stands for an open stream
      for (int fd = 0; fd <= 2; ++fd) {
        ::dup2(keep, fd);
        if ((closed_mask & (1 << fd)) != 0) ::close(fd);
      }
      ClosedStreams closed;
      if (!ensure_standard_streams(&closed)) return 10;
      const bool flags[] = {closed.input, closed.output, closed.errors};
      for (int fd = 0; fd <= 2; ++fd) {
        const bool was_closed = (closed_mask & (1 << fd)) != 0;
        if (flags[fd] != was_closed) return 11 + fd;
        if (on_dev_null(fd) != was_closed) return 14 + fd;
      }
      const int next = ::open("/dev/zero", O_RDONLY);
      return next > 2 ? 0 : 17;
    });
    EXPECT_EQ(result, 0) << "closed mask " << closed_mask;
  }
}

}  // namespace
}  // namespace lorvik::platform
