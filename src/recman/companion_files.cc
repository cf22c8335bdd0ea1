/*
 * Decides whether creating one file would land on a keyed file or on a name that stands beside it.
 * journal_files builds the suffixed names, companion_files extends them with the create's
 * temporary, and keyed_file_reach tests a candidate against both, first by file identity and then
 * by directory and name. reaches_keyed_file reduces that answer to yes or no.
 */
#include "recman/companion_files.h"

#include <filesystem>
#include <system_error>

#include "platform/dos_name.h"

namespace lorvik::recman {

namespace {

namespace fs = std::filesystem;

// The path with its links followed, from the root (a name in the current
// directory has a directory part to compare).
fs::path real_path(const std::string& host_path) {
  const fs::path followed(platform::followed_host_path(host_path));
  std::error_code error;
  const fs::path absolute = fs::absolute(followed, error);
  return error ? followed : absolute;
}

}  // namespace

std::vector<std::string> journal_files(std::string_view name) {
  std::vector<std::string> names;
  for (std::string_view suffix : kJournalSuffixes) names.push_back(std::string(name) + std::string(suffix));
  return names;
}

std::vector<std::string> companion_files(std::string_view name) {
  std::vector<std::string> names = journal_files(name);
  const std::string temporary = std::string(name) + std::string(kCreateSuffix);
  names.push_back(temporary);
  // For HELP.HLP this adds HELP.HLP.mvnew-wal, -shm and -journal, which makes seven names in all.
  for (std::string& journal : journal_files(temporary)) names.push_back(std::move(journal));
  return names;
}

bool reaches_keyed_file(platform::Env& env, std::string_view keyed_file,
                        std::string_view to_create) {
  return keyed_file_reach(env, keyed_file, to_create) != Reach::none;
}

Reach keyed_file_reach(platform::Env& env, std::string_view keyed_file,
                       std::string_view to_create) {
  if (platform::names_same_file(env, keyed_file, to_create)) return Reach::itself;
  const std::vector<std::string> companions = companion_files(keyed_file);
  if (platform::names_any_same_file(env, companions, to_create)) return Reach::companion;
  // Names that do not exist (yet): compared by directory and name, in any case.
  std::string keyed_path;
  std::string created_path;
  // The second resolve runs only when the first fails, so a keyed file that has no host file still
  // gets a path to compare.
  if (!env.resolve_existing(keyed_file, &keyed_path).is_ok() &&
      !env.resolve_for_create(keyed_file, &keyed_path).is_ok()) {
    return Reach::none;
  }
  if (!env.resolve_for_create(to_create, &created_path).is_ok()) return Reach::none;
  const fs::path keyed = real_path(keyed_path);
  const fs::path created = real_path(created_path);
  std::error_code error;
  // equivalent answers false on an error, so a directory that does not exist ends here as none.
  if (!fs::equivalent(keyed.parent_path(), created.parent_path(), error)) return Reach::none;
  const std::string created_name = created.filename().string();
  const std::string keyed_name = keyed.filename().string();
  if (platform::equal_ignoring_case(created_name, keyed_name)) return Reach::itself;
  // The companions are built again from the resolved last name, since only last names are compared
  // here.
  for (const std::string& companion : companion_files(keyed_name)) {
    if (platform::equal_ignoring_case(created_name, companion)) return Reach::companion;
  }
  return Reach::none;
}

}  // namespace lorvik::recman
