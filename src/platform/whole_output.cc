/*
 * Writes an output beside its final name and renames it into place once the write and close
 * results are good. create settles the target path and opens the temporary, file hands out the
 * stream, and commit or abandon ends the object's one use. A wrapper around the stream keeps the
 * first failure, so commit learns of it from close alone. The destructor goes through abandon,
 * which does nothing after a successful commit.
 */
#include "platform/whole_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace lorvik::platform {

namespace {

constexpr unsigned kMostBackups = 9999;
constexpr unsigned kMostTemporaries = 100;

// For target ORDERS.LKC and process 812, attempt 0 gives ORDERS.LKC.812.tmp and attempt 1 gives
// ORDERS.LKC.812-1.tmp.
std::string temporary_name(const std::string& target, unsigned attempt) {
  std::string name = target + "." + std::to_string(::getpid());
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return name + ".tmp";
}

}  // namespace

// The temporary's file, which remembers the first write that failed.
class WholeOutput::RecordingFile final : public WritableFile {
 public:
  explicit RecordingFile(std::unique_ptr<WritableFile> file) : file_(std::move(file)) {}
  Status write(std::string_view data) override {
    Status s = file_->write(data);
    if (!s.is_ok() && first_failure_.is_ok()) first_failure_ = s;
    return s;
  }
  Status sync() override { return file_->sync(); }
  // Closes once; the first failure of any write or of the close, every time.
  Status close() override {
    if (!closed_) {
      closed_ = true;
      Status s = file_->close();
      if (!s.is_ok() && first_failure_.is_ok()) first_failure_ = s;
    }
    return first_failure_;
  }

 private:
  std::unique_ptr<WritableFile> file_;
  Status first_failure_;
  bool closed_ = false;
};

Status backup_name(Env& env, std::string_view host_path, std::string* backup) {
  for (unsigned n = 1; n <= kMostBackups; ++n) {
    std::string candidate = std::string(host_path) + ".~" + std::to_string(n) + "~";
    std::string found;
    if (!env.resolve_existing(candidate, &found).is_ok()) {
      *backup = std::move(candidate);
      return Status::ok();
    }
  }
  return Status::already_exists(std::string(host_path) + ": no free backup name");
}

WholeOutput::WholeOutput(Env& env, std::string dos_name) : env_(env), dos_name_(std::move(dos_name)) {}

WholeOutput::WholeOutput(Env& env, ExactPath exact)
    : env_(env), dos_name_(std::move(exact.host_path)), exact_(true) {}

WholeOutput::~WholeOutput() { abandon(); }

Status WholeOutput::create() {
  Status s;
  if (exact_) {
    target_ = dos_name_;
  } else {
    s = env_.resolve_for_create(dos_name_, &target_);
  }
  if (!s.is_ok()) return s;
  struct stat st {};
  // A rename onto a link would replace the link itself, so the target becomes the path it leads
  // to, and the temporary is made next to that.
  if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    target_ = followed_host_path(target_);
  }
  std::unique_ptr<WritableFile> file;
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a FIFO: nothing to rename over, written as it is.
    s = env_.create(dos_name_, &file);
    if (s.is_ok()) file_ = std::make_unique<RecordingFile>(std::move(file));
    return s;
  }
  replaces_ = exists;
  // A file the user may not write is not replaced, as a create would not.
  if (replaces_ && ::access(target_.c_str(), W_OK) != 0) {
    return Status::io_error(target_ + ": not writable");
  }
  // Only a name already taken moves on to the next attempt; another failure ends the search, and
  // after 100 taken names the last status is returned.
  for (unsigned attempt = 0; attempt < kMostTemporaries; ++attempt) {
    const std::string name = temporary_name(target_, attempt);
    s = env_.create_new(name, &file);
    if (s.is_already_exists()) continue;
    if (!s.is_ok()) return s;
    temporary_ = name;
    removal_ = SignalCleanup::removal(temporary_);
    file_ = std::make_unique<RecordingFile>(std::move(file));
    return s;
  }
  return s;
}

// Valid only after a successful create and before commit or abandon, since both of those reset the
// pointer.
WritableFile& WholeOutput::file() { return *file_; }

void keep_file_attributes(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return;
  // The owner first: changing it may clear the set-id bits the mode gives back.
  if (::geteuid() == 0) {
    [[maybe_unused]] const int owned = ::chown(to.c_str(), st.st_uid, st.st_gid);
  }
  ::chmod(to.c_str(), st.st_mode & 07777);
}

Status WholeOutput::put_in_place(Replaced replaced) {
  struct stat st {};
  // The target is looked at again here, so a file that appeared or vanished since create is
  // treated as it stands now.
  const bool keep = replaced == Replaced::kept && ::lstat(target_.c_str(), &st) == 0 &&
                    S_ISREG(st.st_mode);
  if (!keep) {
    return exact_ ? env_.rename_host_file(temporary_, target_) : env_.rename(temporary_, target_);
  }
  std::string backup;
  Status s = backup_name(env_, target_, &backup);
  if (!s.is_ok()) return s;
  s = env_.rename(target_, backup);
  if (!s.is_ok()) return s;
  s = env_.rename(temporary_, target_);
  if (!s.is_ok()) {
    env_.rename(backup, target_);
    return s;
  }
  kept_as_ = std::move(backup);
  return s;
}

Status WholeOutput::commit(Replaced replaced) {
  if (done_ || !file_) return Status::invalid_argument(dos_name_ + ": no output to put in place");
  Status s = file_->close();
  // An empty temporary name means the output was written directly, and closing it is all there is
  // to do.
  if (s.is_ok() && !temporary_.empty()) {
    // Must come before the rename, while the target's name still leads to the old file and its
    // mode.
    if (replaces_) keep_file_attributes(target_, temporary_);
    s = put_in_place(replaced);
  }
  if (!s.is_ok()) {
    abandon();
    return s;
  }
  removal_.release();
  file_.reset();
  done_ = true;
  return s;
}

void WholeOutput::abandon() {
  if (done_) return;
  // Set before the cleanup, so a later commit is refused and the destructor's call returns at
  // once.
  done_ = true;
  file_.reset();
  if (!temporary_.empty()) env_.remove(temporary_);
  removal_.release();
}

std::string WholeOutput::kept_note() const {
  if (kept_as_.empty()) return {};
  return target_ + " written; the file it replaced is now " + kept_as_;
}

}  // namespace lorvik::platform
