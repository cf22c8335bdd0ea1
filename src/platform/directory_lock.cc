#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lorvik::platform {

namespace {

// The host directory that holds (or would hold) a DOS name.
Status directory_of(Env& env, std::string_view dos_name, std::string* directory) {
  std::string host;
  if (const Status s = env.resolve_for_create(dos_name, &host); !s.is_ok()) return s;
  const std::size_t slash = host.find_last_of('/');
  *directory = slash == std::string::npos ? std::string(".") : host.substr(0, slash == 0 ? 1 : slash);
  return Status::ok();
}

}  // namespace

DirectoryLock::Taken DirectoryLock::take(Env& env, std::string_view dos_name) {
  release();
  std::string directory;
  if (const Status s = directory_of(env, dos_name, &directory); !s.is_ok()) {
    error_ = s.message();
    return Taken::no_directory;
  }
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = directory + ": " + std::strerror(errno);
    return Taken::failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    error_ = directory + ": " + std::strerror(e);
    return e == EWOULDBLOCK ? Taken::by_another : Taken::failed;
  }
  fd_ = fd;
  return Taken::held;
}

bool DirectoryLock::holds_directory_of(Env& env, std::string_view dos_name) const {
  std::string directory;
  struct stat held {}, there {};
  return fd_ >= 0 && directory_of(env, dos_name, &directory).is_ok() &&
         ::fstat(fd_, &held) == 0 && ::stat(directory.c_str(), &there) == 0 &&
         held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

void DirectoryLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // the lock goes with the last descriptor of its open
  fd_ = -1;
}

}  // namespace lorvik::platform
