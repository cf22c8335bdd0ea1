#include "platform/env.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_name.h"

namespace lorvik::platform {

namespace {

Status host_failure(const std::string& what, int err) {
  // ENOTDIR means a parent in the path is no directory, so nothing can exist there.
  if (err == ENOENT || err == ENOTDIR) return Status::not_found(what);
  if (err == ENOSPC || err == EDQUOT) return Status::no_space(what + ": " + std::strerror(err));
  return Status::io_error(what + ": " + std::strerror(err));
}

}  // namespace

Status Env::remove_host_file(const std::string& host_path) {
  if (::unlink(host_path.c_str()) != 0) return host_failure(host_path, errno);
  return Status::ok();
}

Status Env::rename_host_file(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return host_failure(from, errno);
  return Status::ok();
}

Status Env::create_new(std::string_view dos_name, std::unique_ptr<WritableFile>* file) {
  // An Env that does not override this, such as FaultEnv, goes through its own create, injected
  // failures included.
  if (file_exists(dos_name)) return Status::already_exists(std::string(dos_name));
  return create(dos_name, file);
}

Status Env::make_directory(std::string_view dos_name) {
  const DosPath path = parse_dos_path(dos_name);
  std::string prefix = path.absolute ? "/" : "";
  for (const std::string& component : path.components) {
    prefix += component;
    std::string host_path;
    Status s = resolve_for_create(prefix, &host_path);
    if (!s.is_ok()) return s;
    if (::mkdir(host_path.c_str(), 0777) != 0) {
      const int err = errno;
      struct stat st {};
      if (err != EEXIST) return host_failure(host_path, err);
      if (::stat(host_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return Status::io_error(host_path + ": not a directory");
      }
    }
    prefix += '/';
  }
  return Status::ok();
}

std::string followed_host_path(const std::string& host_path) {
  namespace fs = std::filesystem;
  constexpr int kMostLinks = 40;  // as the host gives up with ELOOP
  std::error_code error;
  fs::path path = host_path;
  for (int i = 0; i < kMostLinks && fs::is_symlink(fs::symlink_status(path, error)); ++i) {
    const fs::path target = fs::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  const fs::path real = fs::weakly_canonical(path, error);
  return error ? path.string() : real.string();
}

bool names_same_file(Env& env, std::string_view existing, std::string_view to_create) {
  std::string existing_path;
  std::string created_path;
  if (!env.resolve_existing(existing, &existing_path).is_ok()) return false;
  if (!env.resolve_for_create(to_create, &created_path).is_ok()) return false;
  std::error_code error;
  // The error_code overload does not throw; a target that does not exist yet yields false.
  return std::filesystem::equivalent(existing_path, created_path, error);
}

bool names_any_same_file(Env& env, std::span<const std::string> existing,
                         std::string_view to_create) {
  for (const std::string& name : existing) {
    if (names_same_file(env, name, to_create)) return true;
  }
  return false;
}

}  // namespace lorvik::platform
