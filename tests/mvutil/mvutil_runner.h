// mvutil run in-process on the resident record manager: its exit status,
// standard output and diagnostics.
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
  std::string output;  // the standard output
  std::string errors;  // the diagnostics
};

inline Outcome mvutil(const std::vector<std::string>& args,
                      platform::Env& env = platform::Env::host(), const std::string& input = {}) {
  platform::StringConsole console(input);
  platform::StringConsole diagnostics;
  const int status = run_mvutil(args, env, console, diagnostics, mervane::resident_machine());
  return {status, console.output(), diagnostics.output()};
}

// A sequential file of these records.
inline std::string seq(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += std::to_string(r.size()) + "," + r + "\r\n";
  return out;
}

}  // namespace lorvik::mvutil
