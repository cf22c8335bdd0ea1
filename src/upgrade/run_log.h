// The log file of /L:: a file of that name already there is kept under its
// backup name (platform/whole_output.h) before the new log is created, and
// the log begins with a header that says which run wrote it:
//
//   ZEM/Lorvik Upgrade Utility
//   Lorvik utilities for Linux, Version 4.01a
//   Started: 2026-12-31 14:05:09
//   Dictionary directory: DICT
//   Switches: /D:DICT /I:UPGRADE.RSP /L:upgrade.log /P:***
//
// The owner name given with /P: is the dictionary's access password: the
// header never shows it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "upgrade/switches.h"

namespace lorvik::upgrade {

// The header above, ended by an empty line.
std::string log_header(const std::vector<std::string>& parameters, const Settings& settings,
                       std::string_view started);

// The host's local time as "YYYY-MM-DD HH:MM:SS".
std::string local_time_text();

// Creates the log `name`.  A regular file of that name (in any case) is
// first renamed to its backup name, which `*kept_as` then holds (else it is
// emptied); it is put back when the new log cannot be created.
platform::Status create_log(platform::Env& env, const std::string& name,
                            std::unique_ptr<platform::WritableFile>* log, std::string* kept_as);

}  // namespace lorvik::upgrade
