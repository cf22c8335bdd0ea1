// MSGBANK: load a help text file into a help record file, or export one.
#include "mervane/resident.h"
#include "msgbank/about.h"
#include "msgbank/msgbank.h"
#include "platform/command_tail.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  using namespace lorvik::platform;
  if (!ensure_standard_streams()) return 1;
  Console& console = Console::standard();
  if (const auto status = answer_self_request(argc, argv, lorvik::msgbank::kAbout, console, [&] {
        lorvik::msgbank::run_msgbank({}, Env::host(), console, lorvik::mervane::resident_machine());
      })) {
    return checked_exit_status(console, *status);
  }
  const auto parameters = program_parameters(argc, argv, TailRule::quotes_group);
  const int status = lorvik::msgbank::run_msgbank(parameters, Env::host(), console,
                                                  lorvik::mervane::resident_machine());
  return checked_exit_status(console, status);
}
