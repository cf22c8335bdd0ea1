/*
 * Makes uniquely named directories and deletes each when its object ends; a changed default parent
 * affects only objects constructed later.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace lorvik::testing {

namespace {
std::string& default_parent() {
  static std::string parent;
  return parent;
}
}  // namespace

void TempDir::set_default_parent(const std::string& parent) { default_parent() = parent; }

TempDir::TempDir() : TempDir(default_parent()) {}

TempDir::TempDir(const std::string& base_dir) {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so with base_dir empty too the pattern is
  // /tmp/lorvik-test-XXXXXX.
  const std::string chosen =
      !base_dir.empty() ? base_dir : base != nullptr && *base != '\0' ? base : "/tmp";
  std::string pattern = chosen + "/lorvik-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

std::string memory_backed_base() {
  std::error_code ec;
  const std::filesystem::path shm = "/dev/shm";
  // Creating files in a directory takes both write and search permission.
  if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) {
    return shm.string();
  }
  return {};
}

TempDir::~TempDir() {
  std::error_code ec;
  // Emptying the directory needs owner rights, which a test may have removed; ec keeps filesystem
  // errors from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace lorvik::testing
