// mvutil salvage FILE SEQFILE: every record that can still be read from a
// damaged keyed file, in address order and ignoring the keys, written as a
// sequential file that mvutil load takes.
#pragma once

#include <string>

namespace lorvik::platform {
class Console;
class Env;
}  // namespace lorvik::platform

namespace lorvik::mvutil {

struct SalvageRequest {
  std::string file;
  std::string seq_file;  // "-": the standard output
  std::string owner;
};

// Answers the exit status: 0 when every record was read, 2 when SEQFILE
// holds what could be read but some records could not be, 1 on a failure
// (with its one line on `diagnostics`, and no SEQFILE that this run made
// left behind).  The records of SEQFILE "-" and the report go to `output`.
// progress_terminal: where the progress line goes, or nullptr.
int run_salvage(const SalvageRequest& request, platform::Env& env, platform::Console& output,
                platform::Console& diagnostics, platform::Console* progress_terminal);

}  // namespace lorvik::mvutil
