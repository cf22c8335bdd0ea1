/*
 * Builds the text that heads a run's log and puts the log file in place without losing an earlier
 * one. The start time reaches log_header as ready text in the form local_time_text produces, so
 * the header itself reads no clock. create_log works on the file system through env and reports by
 * its status and by kept_as together.
 */
#include "upgrade/run_log.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/whole_output.h"
#include "upgrade/console.h"
#include "upgrade/upgrade.h"

namespace lorvik::upgrade {

std::string log_header(const std::vector<std::string>& parameters, const Settings& settings,
                       std::string_view started) {
  std::string switches;
  for (const std::string& p : parameters) {
    if (!switches.empty()) switches += ' ';
    // Only the second character decides, in either case, and three characters at most are kept:
    // "/P:ABC" is shown as "/P:***" and a bare "/P" as "/P***".
    const bool owner = p.size() >= 2 && (p[1] == 'P' || p[1] == 'p');
    switches += owner ? p.substr(0, std::min<std::size_t>(p.size(), 3)) + "***" : shown(p);
  }
  const std::string directory =
      settings.directory.empty() ? "(the current directory)" : shown(settings.directory);
  return std::string(kBanner.substr(0, kBanner.size() - 2)) + "Started: " + std::string(started) +
         "\r\nDictionary directory: " + directory + "\r\nSwitches: " + switches + "\r\n\r\n";
}

std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return "(unknown)";
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return "(unknown)";
  return text;
}

platform::Status create_log(platform::Env& env, const std::string& name,
                            std::unique_ptr<platform::WritableFile>* log, std::string* kept_as) {
  kept_as->clear();
  std::string existing;
  std::error_code error;
  // symlink_status does not follow links, so a symbolic link of that name is not renamed, and
  // neither is a directory.
  if (env.resolve_existing(name, &existing).is_ok() &&
      std::filesystem::is_regular_file(std::filesystem::symlink_status(existing, error))) {
    std::string backup;
    platform::Status s = platform::backup_name(env, existing, &backup);
    if (s.is_ok()) s = env.rename(existing, backup);
    if (!s.is_ok()) return s;
    *kept_as = backup;
  }
  platform::Status s = env.create(name, log);
  // kept_as is emptied only when the rename back succeeds; if it is still set after a failure, the
  // old log remains under its backup name.
  if (!s.is_ok() && !kept_as->empty() && env.rename(*kept_as, existing).is_ok()) kept_as->clear();
  return s;
}

}  // namespace lorvik::upgrade
