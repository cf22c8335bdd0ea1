#include "upgrade/replacement_file.h"

#include <sys/stat.h>

#include "platform/whole_output.h"

namespace lorvik::upgrade {

namespace {

// More temporary names than this standing in one directory means something
// else is wrong there; the conversion is then refused.
constexpr int kTemporaryNames = 1000;

}  // namespace

std::string directory_of(std::string_view dos_path) {
  const std::size_t cut = dos_path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string() : std::string(dos_path.substr(0, cut + 1));
}

ReplacementFile::ReplacementFile(platform::Env& env, std::string target, std::string_view stem)
    : env_(env), target_(std::move(target)), stem_(stem) {}

ReplacementFile::~ReplacementFile() { abandon(); }

platform::Status ReplacementFile::create() {
  replaced_ = target_;
  std::string host_path;
  struct stat st {};
  if (env_.resolve_existing(target_, &host_path).is_ok() &&
      ::lstat(host_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    replaced_ = platform::followed_host_path(host_path);
  }
  const std::string directory = directory_of(replaced_);
  for (int n = 0; n < kTemporaryNames; ++n) {
    std::string name = directory + stem_ + (n == 0 ? std::string() : std::to_string(n)) + ".tmp";
    // Created only where nothing stands yet: a file of that name (the
    // user's, or a link) is never replaced, and no other process's file
    // can appear under the name between a look and the create.
    status_ = env_.create_new(name, &file_);
    if (status_.is_already_exists()) continue;
    if (status_.is_ok()) {
      temporary_ = std::move(name);
      std::string temporary_host_path;
      if (env_.resolve_existing(temporary_, &temporary_host_path).is_ok()) {
        removal_ = platform::SignalCleanup::removal(temporary_host_path);
      }
    }
    return status_;
  }
  status_ = platform::Status::io_error("no free temporary name beside " + target_);
  return status_;
}

void ReplacementFile::write(std::string_view bytes) {
  if (!status_.is_ok() || file_ == nullptr) return;
  status_ = file_->write(bytes);
}

platform::Status ReplacementFile::commit() {
  if (file_ == nullptr && status_.is_ok()) {
    status_ = platform::Status::io_error("no temporary file");
  }
  if (status_.is_ok()) status_ = file_->sync();
  if (status_.is_ok()) {
    status_ = file_->close();
    file_.reset();
  }
  if (status_.is_ok()) {
    std::string original;
    std::string copy;
    if (env_.resolve_existing(replaced_, &original).is_ok() &&
        env_.resolve_existing(temporary_, &copy).is_ok()) {
      platform::keep_file_attributes(original, copy);
    }
    status_ = env_.rename(temporary_, replaced_);
  }
  if (!status_.is_ok()) {
    abandon();
    return status_;
  }
  removal_.release();
  temporary_.clear();
  return status_;
}

void ReplacementFile::abandon() {
  if (file_ != nullptr) {
    file_->close();
    file_.reset();
  }
  if (!temporary_.empty()) {
    env_.remove(temporary_);
    temporary_.clear();
  }
  removal_.release();
}

}  // namespace lorvik::upgrade
