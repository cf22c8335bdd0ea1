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

}  // namespace lorvik::platform
