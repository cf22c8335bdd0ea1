#include <string>
#include <vector>

#include "mervane/resident.h"
#include "mvutil/mvutil.h"
#include "mvutil/progress.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  lorvik::platform::ClosedStreams closed;
  if (!lorvik::platform::ensure_standard_streams(&closed)) return 1;
  // Records and results written to a closed standard output would reach
  // /dev/null: the run must not end as if they had been delivered.
  if (closed.output) lorvik::platform::mark_standard_output_lost();
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Progress lines are drawn only when the standard error is a terminal.
  return lorvik::mvutil::run_mvutil(args, lorvik::platform::Env::host(),
                                    lorvik::platform::Console::standard(),
                                    lorvik::platform::Console::standard_error(),
                                    lorvik::mervane::resident_machine(),
                                    lorvik::mvutil::standard_error_terminal());
}
