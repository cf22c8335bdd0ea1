// UPGRADE: the dictionary upgrade utility.
#include "mervane/resident.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/terminal.h"
#include "upgrade/upgrade.h"

int main(int argc, char** argv) {
  using namespace lorvik;
  const auto parameters =
      platform::program_parameters(argc, argv, platform::TailRule::backslash_escapes);
  platform::PosixTerminal terminal;
  return upgrade::run_upgrade(parameters, platform::Env::host(), platform::Console::standard(),
                              mervane::resident_machine(), terminal);
}
