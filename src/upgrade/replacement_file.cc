/*
 * Replaces a target file with a finished temporary copy. The calls run create, then write as often
 * as needed, then commit. One shared status_ holds the first failure, so later steps do nothing
 * and commit returns it. The destructor calls abandon, which does nothing after a successful
 * commit.
 */
#include "upgrade/replacement_file.h"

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
  const std::string directory = directory_of(target_);
  for (int n = 0; n < kTemporaryNames; ++n) {
    std::string name = directory + stem_ + (n == 0 ? std::string() : std::to_string(n)) + ".tmp";
    if (env_.file_exists(name)) continue;
    status_ = env_.create(name, &file_);
    // abandon removes the file that temporary_ names, so the name is kept only once the create
    // succeeded.
    if (status_.is_ok()) temporary_ = std::move(name);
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
    // file_ is dropped even when the close fails, so abandon then removes the file without closing
    // it a second time.
    status_ = file_->close();
    file_.reset();
  }
  if (status_.is_ok()) status_ = env_.rename(temporary_, target_);
  if (!status_.is_ok()) {
    abandon();
    return status_;
  }
  // With the name cleared, the destructor's abandon has nothing left to remove.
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
}

}  // namespace lorvik::upgrade
