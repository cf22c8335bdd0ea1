// KEYCOMP: compile a text command file, or list a compiled one.
#include "keycomp/about.h"
#include "keycomp/keycomp.h"
#include "platform/command_tail.h"
#include "platform/standard_streams.h"

// Sets up the standard streams first, then either answers a self request or runs the conversion;
// both ways end in checked_exit_status.
int main(int argc, char** argv) {
  using namespace lorvik::platform;
  if (!ensure_standard_streams()) return 1;
  Console& console = Console::standard();
  // With an empty list run_keycomp prints its banner and usage line and touches no file; its
  // status 1 is dropped here.
  if (const auto status = answer_self_request(argc, argv, lorvik::keycomp::kAbout, console, [&] {
        lorvik::keycomp::run_keycomp({}, Env::host(), console);
      })) {
    return checked_exit_status(console, *status);
  }
  const auto parameters = program_parameters(argc, argv, TailRule::quotes_group);
  const int status = lorvik::keycomp::run_keycomp(parameters, Env::host(), console);
  return checked_exit_status(console, status);
}
