/*
 * Implements Env on POSIX calls. A DOS name is parsed into components, each is matched against the
 * real directory entries, and the resulting host path goes to the system call. Open files own
 * their descriptor, and a directory search works from a sorted list gathered in advance. The
 * environment itself holds no state, so one shared instance serves every caller.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dos_name.h"
#include "platform/env.h"

namespace lorvik::platform {
namespace {

// A full disk comes out as io_error here, with the system's text; host_failure in env.cc reports
// it as no_space.
Status errno_status(const std::string& what, int err) {
  if (err == ENOENT || err == ENOTDIR) return Status::not_found(what);
  return Status::io_error(what + ": " + std::strerror(err));
}

class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixReadableFile() override { ::close(fd_); }

  Status read(char* buf, std::size_t n, std::size_t* got) override {
    // A signal may interrupt the read before any data arrives; that is retried and not reported. A
    // count below n is a normal result.
    for (;;) {
      ssize_t r = ::read(fd_, buf, n);
      if (r >= 0) {
        *got = static_cast<std::size_t>(r);
        return Status::ok();
      }
      if (errno != EINTR) {
        *got = 0;
        return errno_status(path_, errno);
      }
    }
  }
  Status seek(std::uint64_t offset) override {
    // Seeking past the end succeeds; the next read then reports the end of the file.
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return errno_status(path_, errno);
    return Status::ok();
  }
  Status size(std::uint64_t* bytes) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno_status(path_, errno);
    *bytes = static_cast<std::uint64_t>(st.st_size);
    return Status::ok();
  }

 private:
  int fd_;
  std::string path_;
};

// Owns the descriptor; fd_ is -1 once closed. The destructor closes a file left open but drops the
// error, so call close() to learn whether closing succeeded.
class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status write(std::string_view data) override {
    if (fd_ < 0) return Status::io_error(path_ + ": closed");
    // The system may take only part of the data: of 100 bytes it may accept 60, and the loop goes
    // on with the other 40. On failure, the part already accepted stays in the file.
    while (!data.empty()) {
      ssize_t w = ::write(fd_, data.data(), data.size());
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno_status(path_, errno);
      }
      // Without this, a write that makes no progress would loop forever.
      if (w == 0) return Status::io_error(path_ + ": short write");
      data.remove_prefix(static_cast<std::size_t>(w));
    }
    return Status::ok();
  }
  Status sync() override {
    if (fd_ >= 0 && ::fsync(fd_) != 0) return errno_status(path_, errno);
    return Status::ok();
  }
  Status close() override {
    if (fd_ < 0) return Status::ok();
    int fd = fd_;
    // Cleared before the close, so that neither a second close() nor the destructor closes the
    // same number again, which may by then belong to another file.
    fd_ = -1;
    if (::close(fd) != 0) return errno_status(path_, errno);
    return Status::ok();
  }

 private:
  int fd_;
  std::string path_;
};

// Hands out a list fixed at find_first, so files created or removed during the search do not
// disturb it.
class PosixFileSearch final : public FileSearch {
 public:
  explicit PosixFileSearch(std::vector<FoundFile> matches) : matches_(std::move(matches)) {}
  Status next(FoundFile* found) override {
    if (index_ >= matches_.size()) return Status::no_more_files();
    *found = matches_[index_++];
    return Status::ok();
  }

 private:
  std::vector<FoundFile> matches_;
  std::size_t index_ = 0;
};

// Finds an entry of dir whose name equals want, exactly or else ignoring case.
bool find_entry(const std::string& dir, const std::string& want, std::string* actual) {
  // An empty dir stands for the current directory. The exact name is tried first, which spares
  // reading the directory and prefers it over other spellings; lstat also finds a link whose
  // target is missing.
  std::string probe = dir.empty() ? want : dir + "/" + want;
  struct stat st {};
  if (::lstat(probe.c_str(), &st) == 0) {
    *actual = want;
    return true;
  }
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  std::string best;
  while (dirent* e = ::readdir(d)) {
    if (equal_ignoring_case(e->d_name, want)) {
      // Several names may differ only in case on this host; take the first in
      // name order so that the choice does not depend on directory order.
      if (!found || best > e->d_name) best = e->d_name;
      found = true;
    }
  }
  ::closedir(d);
  if (found) *actual = best;
  return found;
}

std::string join(const std::string& dir, const std::string& name) {
  // A slash after an empty dir would turn a relative path into one from the root.
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// Resolves every component but the last; the directory they name must exist.
Status resolve_directory(const DosPath& path, std::size_t count, std::string* host_dir) {
  std::string dir = path.absolute ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& c = path.components[i];
    // These are passed to the host unchecked. For "..\data\x.txt" with DATA on disk and a count of
    // 2, dir goes from "" to ".." to "../DATA".
    if (c == "." || c == "..") {
      dir = join(dir, c);
      continue;
    }
    std::string actual;
    if (!find_entry(dir, c, &actual)) return Status::not_found(join(dir, c));
    dir = join(dir, actual);
  }
  *host_dir = dir;
  return Status::ok();
}

class PosixEnv final : public Env {
 public:
  Status open_read(std::string_view dos_name, std::unique_ptr<ReadableFile>* file) override {
    std::string path;
    Status s = resolve_existing(dos_name, &path);
    if (!s.is_ok()) return s;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_status(path, errno);
    struct stat st {};
    // Opening a directory read-only succeeds, so the type must be checked. fstat asks about the
    // very file opened, and the descriptor is closed by hand because no object owns it yet.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return Status::not_found(path + ": not a file");
    }
    *file = std::make_unique<PosixReadableFile>(fd, path);
    return Status::ok();
  }

  Status create(std::string_view dos_name, std::unique_ptr<WritableFile>* file) override {
    std::string path;
    Status s = resolve_for_create(dos_name, &path);
    if (!s.is_ok()) return s;
    // An existing file is emptied at this point, before anything is written. The process's umask
    // reduces the mode 0666.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno_status(path, errno);
    *file = std::make_unique<PosixWritableFile>(fd, path);
    return Status::ok();
  }

  Status create_new(std::string_view dos_name, std::unique_ptr<WritableFile>* file) override {
    DosPath path = parse_dos_path(dos_name);
    if (path.components.empty()) return Status::invalid_argument("empty file name");
    const std::string& last = path.components.back();
    if (last == "." || last == "..") return Status::invalid_argument(std::string(dos_name));
    std::string dir;
    Status s = resolve_directory(path, path.components.size() - 1, &dir);
    if (!s.is_ok()) return s;
    const std::string host_path = join(dir, last);
    // O_EXCL makes the test and the creation one step, so no other process can slip a file in
    // between. The name is not matched ignoring case: beside "Out.txt", "OUT.TXT" can become a
    // second file where the host tells case apart.
    int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      return errno == EEXIST ? Status::already_exists(host_path) : errno_status(host_path, errno);
    }
    *file = std::make_unique<PosixWritableFile>(fd, host_path);
    return Status::ok();
  }

  Status resolve_existing(std::string_view dos_name, std::string* host_path) override {
    DosPath path = parse_dos_path(dos_name);
    if (path.components.empty()) {
      // A bare "\" or "C:\" has no components but names the root; an empty name or "C:" names
      // nothing.
      if (!path.absolute) return Status::not_found(std::string(dos_name));
      host_path->assign(1, '/');
      return Status::ok();
    }
    return resolve_directory(path, path.components.size(), host_path);
  }

  Status resolve_for_create(std::string_view dos_name, std::string* host_path) override {
    DosPath path = parse_dos_path(dos_name);
    if (path.components.empty()) return Status::invalid_argument("empty file name");
    std::string dir;
    Status s = resolve_directory(path, path.components.size() - 1, &dir);
    if (!s.is_ok()) return s;
    const std::string& last = path.components.back();
    std::string actual;
    // An existing "OUT.TXT" is reused when "out.txt" is asked for, so create replaces it and does
    // not leave two files.
    if (last == "." || last == ".." || !find_entry(dir, last, &actual)) actual = last;
    *host_path = join(dir, actual);
    return Status::ok();
  }

  bool file_exists(std::string_view dos_name) override {
    std::string path;
    if (!resolve_existing(dos_name, &path).is_ok()) return false;
    struct stat st {};
    // stat follows links, so a link to a regular file counts, while a directory or a dangling link
    // does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  Status remove(std::string_view dos_name) override {
    std::string path;
    Status s = resolve_existing(dos_name, &path);
    if (!s.is_ok()) return s;
    if (::unlink(path.c_str()) != 0) return errno_status(path, errno);
    return Status::ok();
  }

  Status rename(std::string_view from, std::string_view to) override {
    std::string src, dst;
    Status s = resolve_existing(from, &src);
    if (!s.is_ok()) return s;
    // The target takes the spelling of an existing match, so the rename replaces that file.
    s = resolve_for_create(to, &dst);
    if (!s.is_ok()) return s;
    if (::rename(src.c_str(), dst.c_str()) != 0) return errno_status(src, errno);
    return Status::ok();
  }

  Status find_first(std::string_view dos_pattern, bool include_directories,
                    std::unique_ptr<FileSearch>* search, FoundFile* first) override {
    DosPath path = parse_dos_path(dos_pattern);
    if (path.components.empty()) return Status::no_more_files();
    std::string dir;
    Status s = resolve_directory(path, path.components.size() - 1, &dir);
    // A directory that is missing or cannot be read counts as having no matches, not as an error.
    if (!s.is_ok()) return Status::no_more_files();
    const std::string& pattern = path.components.back();
    std::vector<FoundFile> matches;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return Status::no_more_files();
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (!wildcard_match(pattern, name)) continue;
      struct stat st {};
      // An entry that has vanished since it was listed, or a dangling link, is skipped and does
      // not end the search.
      if (::stat(join(dir, name).c_str(), &st) != 0) continue;
      bool is_dir = S_ISDIR(st.st_mode);
      if (!is_dir && !S_ISREG(st.st_mode)) continue;
      if (is_dir && !include_directories) continue;
      matches.push_back(FoundFile{name, is_dir, static_cast<std::uint64_t>(st.st_size)});
    }
    ::closedir(d);
    std::sort(matches.begin(), matches.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    auto found = std::make_unique<PosixFileSearch>(std::move(matches));
    // The first match is consumed here, so the caller's next() starts with the second. With no
    // match, *search is left untouched.
    s = found->next(first);
    if (!s.is_ok()) return s;
    *search = std::move(found);
    return Status::ok();
  }
};

}  // namespace

Env& Env::host() {
  // Built on the first call, so it is ready even for code that runs during static initialization.
  static PosixEnv env;
  return env;
}

}  // namespace lorvik::platform
