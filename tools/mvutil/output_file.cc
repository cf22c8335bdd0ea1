#include "mvutil/output_file.h"

#include <filesystem>
#include <system_error>

namespace lorvik::mvutil {

namespace {

namespace fs = std::filesystem;

// What the name is now, without following a link.
fs::file_status status_of(platform::Env& env, const std::string& name, std::string* host_path) {
  std::error_code error;
  if (!env.resolve_for_create(name, host_path).is_ok()) return fs::file_status(fs::file_type::unknown);
  return fs::symlink_status(*host_path, error);
}

}  // namespace

OutputFile::~OutputFile() {
  if (writer_) writer_->finish();
}

platform::Status OutputFile::create() {
  std::string host_path;
  const fs::file_status before = status_of(env_, name_, &host_path);
  std::error_code error;
  removable_ = before.type() == fs::file_type::not_found ||
               (before.type() == fs::file_type::regular && fs::hard_link_count(host_path, error) == 1);
  const platform::Status s = env_.create(name_, &file_);
  if (!s.is_ok()) return s;
  if (removable_) removal_.emplace(env_, name_);
  writer_ = std::make_unique<platform::ByteWriter>(*file_);
  return s;
}

platform::Status OutputFile::finish() {
  platform::Status s = writer_->finish();
  writer_.reset();
  file_.reset();
  // Complete (or about to be abandoned by the caller): an interrupt from
  // now on leaves it as it is.
  if (s.is_ok()) removal_.reset();
  return s;
}

void OutputFile::abandon() {
  if (writer_) writer_->finish();
  writer_.reset();
  file_.reset();
  std::string host_path;
  if (removable_ && status_of(env_, name_, &host_path).type() == fs::file_type::regular) {
    env_.remove(name_);
  }
  removal_.reset();
  removable_ = false;
}

}  // namespace lorvik::mvutil
