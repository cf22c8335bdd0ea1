#include "platform/env.h"

#include <filesystem>

namespace lorvik::platform {

bool names_same_file(Env& env, std::string_view existing, std::string_view to_create) {
  std::string existing_path;
  std::string created_path;
  if (!env.resolve_existing(existing, &existing_path).is_ok()) return false;
  if (!env.resolve_for_create(to_create, &created_path).is_ok()) return false;
  std::error_code error;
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
