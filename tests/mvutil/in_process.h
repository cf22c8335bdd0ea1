// mvutil run in this process on real keyed files, through the resident
// record manager, and records in the sequential form load takes.
#pragma once

#include <string>
#include <vector>

#include "mervane/resident.h"
#include "mvutil/mvutil.h"
#include "platform/console.h"
#include "platform/env.h"

namespace lorvik::mvutil {

struct Outcome {
  int status;
  std::string output;
};

inline Outcome mvutil(const std::vector<std::string>& args,
                      platform::Env& env = platform::Env::host(), const std::string& input = {}) {
  platform::StringConsole console(input);
  const int status = run_mvutil(args, env, console, mervane::resident_machine());
  return {status, console.output()};
}

inline std::string seq(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += std::to_string(r.size()) + "," + r + "\r\n";
  return out;
}

}  // namespace lorvik::mvutil
