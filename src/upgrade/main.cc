// UPGRADE: the dictionary upgrade utility.
#include "mervane/resident.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "upgrade/about.h"
#include "upgrade/upgrade.h"

int main(int argc, char** argv) {
  using namespace lorvik;
  // This comes before the console is fetched, so a failure here can only be told by the exit
  // status 1; no text is written for it.
  if (!platform::ensure_standard_streams()) return 1;
  platform::Console& console = platform::Console::standard();
  // UPGRADE has no usage text: /? stays an invalid switch.
  if (const auto status = platform::answer_self_request(argc, argv, upgrade::kAbout, console)) {
    // An answered self request ends the program here, before the parameters are split and before
    // run_upgrade is entered. Its status leaves through checked_exit_status with the same console,
    // just as the status of a full run does below.
    return platform::checked_exit_status(console, *status);
  }
  const auto parameters =
      platform::program_parameters(argc, argv, platform::TailRule::backslash_escapes);
  platform::PosixTerminal terminal;
  const int status = upgrade::run_upgrade(parameters, platform::Env::host(), console,
                                          mervane::resident_machine(), terminal);
  return platform::checked_exit_status(console, status);
}
