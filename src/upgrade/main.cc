// UPGRADE: the dictionary upgrade utility.
#include "mervane/resident.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "upgrade/upgrade.h"

int main(int argc, char** argv) {
  using namespace lorvik;
  // This comes before the console and terminal are set up, and a failure ends the program with
  // status 1 and no message.
  if (!platform::ensure_standard_streams()) return 1;
  const auto parameters =
      platform::program_parameters(argc, argv, platform::TailRule::backslash_escapes);
  platform::Console& console = platform::Console::standard();
  platform::PosixTerminal terminal;
  const int status = upgrade::run_upgrade(parameters, platform::Env::host(), console,
                                          mervane::resident_machine(), terminal);
  // The console is handed over with the status after run_upgrade() has returned, so the check
  // follows the run's output.
  return platform::checked_exit_status(console, status);
}
