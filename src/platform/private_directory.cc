/*
 * Makes a uniquely named directory and keeps its path, which also tells whether one is held. A
 * signal registration accompanies it until remove() deletes the tree.
 */
#include "platform/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace lorvik::platform {

Status PrivateDirectory::make(std::string_view stem, std::string_view parent) {
  // A second make() first deletes the directory of the one before.
  remove();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = !parent.empty()                   ? std::string(parent)
                        : (tmp != nullptr && *tmp != '\0') ? tmp
                                                           : "/tmp";
  pattern += "/" + std::string(stem) + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    return Status::io_error(pattern + ": " + std::strerror(errno));
  }
  path_ = name.data();
  // Registered only now, since the directory must exist to be armed.
  on_signal_ = SignalCleanup::tree_removal(path_);
  return Status::ok();
}

Status PrivateDirectory::make_inside(std::string_view name, std::string* host_path) const {
  const std::string path = path_ + "/" + std::string(name);
  if (::mkdir(path.c_str(), 0700) != 0) return Status::io_error(path + ": " + std::strerror(errno));
  *host_path = path;
  return Status::ok();
}

void PrivateDirectory::remove() {
  if (path_.empty()) return;
  on_signal_.release();
  // Failures land here instead of being thrown, which matters because the destructor calls this.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  path_.clear();
}

}  // namespace lorvik::platform
