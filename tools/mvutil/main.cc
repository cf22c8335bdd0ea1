#include <string>
#include <vector>

#include "mervane/resident.h"
#include "mvutil/mvutil.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  if (!lorvik::platform::ensure_standard_streams()) return 1;
  const std::vector<std::string> args(argv + 1, argv + argc);
  lorvik::platform::Console& console = lorvik::platform::Console::standard();
  const int status = lorvik::mvutil::run_mvutil(args, lorvik::platform::Env::host(), console,
                                                lorvik::mervane::resident_machine());
  return lorvik::platform::checked_exit_status(console, status);
}
