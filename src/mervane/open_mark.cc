#include "mervane/open_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "mervane/status_codes.h"

namespace lorvik::mervane {

namespace {

// The byte: beyond SQLite's lock bytes (from 0x40000000, 512 of them), and
// never data (a lock byte needs no data under it).
constexpr off_t kMarkByte = 0x40001000;

flock mark_lock(short type) {
  flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kMarkByte;
  l.l_len = 1;
  return l;
}

using FileId = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

FileId id_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

struct Registry {
  std::mutex mutex;
  std::map<FileId, std::weak_ptr<OpenMark>> marks;
};

Registry& registry() {
  static Registry* r = new Registry;  // lives as long as any mark may
  return *r;
}

// Whether an open of this process marks the file at host_path.
bool marked_here(const std::string& host_path) {
  struct stat info{};
  if (::stat(host_path.c_str(), &info) != 0) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.marks.find(id_of(info));
  return it != r.marks.end() && !it->second.expired();
}


bool same_file(int fd, const std::string& path) {
  struct stat by_fd{};
  struct stat by_name{};
  return ::fstat(fd, &by_fd) == 0 && ::stat(path.c_str(), &by_name) == 0 &&
         by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

}  // namespace

std::int16_t OpenMark::take(const std::string& host_path, std::shared_ptr<OpenMark>* mark) {
  struct stat info{};
  if (::stat(host_path.c_str(), &info) != 0) return st::file_not_found;
  const FileId id = id_of(info);
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (auto found = r.marks[id].lock()) {
    *mark = std::move(found);
    return st::ok;
  }
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? st::file_not_found : st::io_error;
  // (Closing fd on the way out drops no lock of this process's: it holds
  // none on that file, or the registry would have had its mark.)
  flock l = mark_lock(F_RDLCK);
  if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
    // A create elsewhere holds the byte while it swaps the file.
    const int err = errno;
    ::close(fd);
    return err == EAGAIN || err == EACCES ? st::file_in_use : st::io_error;
  }
  // A create that swapped the file between the open and the lock: this is
  // the old file, no longer under its name.
  if (!same_file(fd, host_path)) {
    ::close(fd);
    return st::file_in_use;
  }
  std::shared_ptr<OpenMark> m(new OpenMark);
  m->fd_ = fd;
  m->device_ = id.first;
  m->inode_ = id.second;
  r.marks[id] = m;
  *mark = std::move(m);
  return st::ok;
}

OpenMark::~OpenMark() {
  if (fd_ < 0) return;
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.marks.find({device_, inode_});
    if (it != r.marks.end() && it->second.expired()) r.marks.erase(it);
  }
  ::close(fd_);
}

std::int16_t ReplaceLock::take(const std::string& host_path) {
  // Open here (by another engine of this process): no descriptor of this
  // lock may be closed under its connections.
  if (marked_here(host_path)) return st::file_in_use;
  int fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ELOOP)) {
    // A file this user may not write (or a link) can still be replaced in
    // its directory: its byte can only be tested, not held.
    fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? st::ok : st::io_error;
    flock l = mark_lock(F_WRLCK);
    const int rc = ::fcntl(fd, F_OFD_GETLK, &l);
    ::close(fd);
    if (rc != 0) return st::io_error;
    return l.l_type == F_UNLCK ? st::ok : st::file_in_use;
  }
  if (fd < 0) return errno == ENOENT ? st::ok : st::io_error;
  flock l = mark_lock(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
    const int err = errno;
    ::close(fd);
    return err == EAGAIN || err == EACCES ? st::file_in_use : st::io_error;
  }
  fd_ = fd;
  return st::ok;
}

ReplaceLock::~ReplaceLock() {
  // No connection of this process is on the old file (take refused one
  // marked here), so closing drops no lock of theirs.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace lorvik::mervane
