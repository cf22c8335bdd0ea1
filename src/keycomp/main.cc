// KEYCOMP: compile a text command file, or list a compiled one.
#include "keycomp/keycomp.h"
#include "platform/command_tail.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  using namespace lorvik::platform;
  if (!ensure_standard_streams()) return 1;
  const auto parameters = program_parameters(argc, argv, TailRule::quotes_group);
  Console& console = Console::standard();
  const int status = lorvik::keycomp::run_keycomp(parameters, Env::host(), console);
  return checked_exit_status(console, status);
}
