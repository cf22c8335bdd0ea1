#include "mervane/open_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "recman/status.h"

namespace lorvik::mervane {

namespace status = recman::status;

namespace {

// The byte: beyond SQLite's lock bytes (from 0x40000000, 512 of them), and
// never data (a lock byte needs no data under it).
constexpr off_t kMarkByte = 0x40001000;
// Held shared by lockless readers, and exclusively by a checkpoint.
constexpr off_t kLocklessReaderByte = kMarkByte + 1;
constexpr off_t kCheckpointByte = kMarkByte + 2;
// Held shared by the exclusive opens of a process.
constexpr off_t kExclusiveByte = kMarkByte + 3;

flock mark_lock(short type, off_t at = kMarkByte) {
  flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = 1;
  return l;
}

bool set_lock(int fd, short type, off_t at) {
  flock l = mark_lock(type, at);
  return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether another descriptor holds a lock on `at` that a lock of `type`
// would meet.
bool held_elsewhere(int fd, short type, off_t at) {
  flock l = mark_lock(type, at);
  return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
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

// A descriptor closed when it goes, unless released to its new owner.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset();
    fd_ = other.release();
    return *this;
  }
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  void reset() {
    if (fd_ >= 0) {
      const int saved = errno;  // a caller may still read the errno of the open
      ::close(fd_);
      errno = saved;
    }
    fd_ = -1;
  }
  int fd_;
};

}  // namespace

recman::Status OpenMark::take(const std::string& host_path, std::shared_ptr<OpenMark>* mark) {
  struct stat info{};
  if (::stat(host_path.c_str(), &info) != 0) return status::file_not_found;
  const FileId id = id_of(info);
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (auto found = r.marks[id].lock()) {
    *mark = std::move(found);
    return status::ok;
  }
  // Open for writing where it may be, so that its checkpoints can take the
  // checkpoint byte.  (Closing the descriptor on the way out drops no lock
  // of this process's: it holds none on that file, or the registry would
  // have had its mark.)
  bool writable = true;
  Descriptor fd(::open(host_path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.valid() && errno != ENOENT) {
    writable = false;
    fd = Descriptor(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
  }
  if (!fd.valid()) {
    if (errno == ENOENT) return status::file_not_found;
    return errno == EACCES || errno == EPERM ? status::no_write_permission : status::io_error;
  }
  flock l = mark_lock(F_RDLCK);
  if (::fcntl(fd.get(), F_OFD_SETLK, &l) != 0) {
    // A create elsewhere holds the byte while it swaps the file.
    return errno == EAGAIN || errno == EACCES ? status::file_in_use : status::io_error;
  }
  // A create that swapped the file between the open and the lock: this is
  // the old file, no longer under its name.
  if (!same_file(fd.get(), host_path)) return status::file_in_use;
  std::shared_ptr<OpenMark> m(new OpenMark);
  m->fd_ = fd.release();
  m->writable_ = writable;
  m->device_ = id.first;
  m->inode_ = id.second;
  r.marks[id] = m;
  *mark = std::move(m);
  return status::ok;
}

std::shared_ptr<OpenMark> OpenMark::find(const std::string& host_path) {
  struct stat info{};
  if (::stat(host_path.c_str(), &info) != 0) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.marks.find(id_of(info));
  return it == r.marks.end() ? nullptr : it->second.lock();
}

bool OpenMark::enter_lockless_read() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lockless_readers_ > 0) {
    ++lockless_readers_;
    return true;
  }
  if (!set_lock(fd_, F_RDLCK, kLocklessReaderByte)) return false;
  // The byte first, then the test: a checkpoint that began before it is
  // seen here, and one that begins after it sees the reader.
  if (held_elsewhere(fd_, F_RDLCK, kCheckpointByte)) {
    set_lock(fd_, F_UNLCK, kLocklessReaderByte);
    return false;
  }
  lockless_readers_ = 1;
  return true;
}

void OpenMark::leave_lockless_read() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lockless_readers_ > 0 && --lockless_readers_ == 0) {
    set_lock(fd_, F_UNLCK, kLocklessReaderByte);
  }
}

bool OpenMark::begin_checkpoint() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (checkpoints_ > 0) {
    ++checkpoints_;
    return true;
  }
  // A lockless reader of this process reads the database file too.
  if (lockless_readers_ > 0 || !writable_) return false;
  if (!set_lock(fd_, F_WRLCK, kCheckpointByte)) return false;
  if (held_elsewhere(fd_, F_WRLCK, kLocklessReaderByte)) {
    set_lock(fd_, F_UNLCK, kCheckpointByte);
    return false;
  }
  checkpoints_ = 1;
  return true;
}

void OpenMark::end_checkpoint() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (checkpoints_ > 0 && --checkpoints_ == 0) set_lock(fd_, F_UNLCK, kCheckpointByte);
}

bool OpenMark::take_exclusive() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (exclusive_opens_ == 0 && !set_lock(fd_, F_RDLCK, kExclusiveByte)) return false;
  ++exclusive_opens_;
  return true;
}

void OpenMark::release_exclusive() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (exclusive_opens_ > 0 && --exclusive_opens_ == 0) set_lock(fd_, F_UNLCK, kExclusiveByte);
}

bool OpenMark::exclusive_elsewhere() {
  std::lock_guard<std::mutex> lock(mutex_);
  return exclusive_opens_ > 0 || held_elsewhere(fd_, F_WRLCK, kExclusiveByte);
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

recman::Status ReplaceLock::take(const std::string& host_path) {
  // Open here (by another engine of this process): no descriptor of this
  // lock may be closed under its connections.
  if (marked_here(host_path)) return status::file_in_use;
  int fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ELOOP)) {
    // A file this user may not write (or a link) can still be replaced in
    // its directory: its byte can only be tested, not held.
    fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? status::ok : status::io_error;
    flock l = mark_lock(F_WRLCK);
    const int rc = ::fcntl(fd, F_OFD_GETLK, &l);
    ::close(fd);
    if (rc != 0) return status::io_error;
    return l.l_type == F_UNLCK ? status::ok : status::file_in_use;
  }
  if (fd < 0) return errno == ENOENT ? status::ok : status::io_error;
  flock l = mark_lock(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
    const int err = errno;
    ::close(fd);
    return err == EAGAIN || err == EACCES ? status::file_in_use : status::io_error;
  }
  fd_ = fd;
  return status::ok;
}

ReplaceLock::~ReplaceLock() {
  // No connection of this process is on the old file (take refused one
  // marked here), so closing drops no lock of theirs.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace lorvik::mervane
