// DEFTRANS: the definition translator.
#include "mervane/resident.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/standard_streams.h"
#include "translator/about.h"
#include "translator/deftrans.h"

// Runs the translator from the command line. Without usable standard streams it exits with 1
// before touching the console. A self request is answered next and ends the program, its callback
// able to run run_deftrans with empty parameters; otherwise the parsed parameters are run. Both
// results pass through checked_exit_status.
int main(int argc, char** argv) {
  using namespace lorvik;
  if (!platform::ensure_standard_streams()) return 1;
  platform::Console& console = platform::Console::standard();
  if (const auto status =
          platform::answer_self_request(argc, argv, translator::kAbout, console, [&] {
            translator::run_deftrans({}, platform::Env::host(), console,
                                     mervane::resident_machine());
          })) {
    return platform::checked_exit_status(console, *status);
  }
  const auto parameters =
      platform::program_parameters(argc, argv, platform::TailRule::backslash_escapes);
  const int status = translator::run_deftrans(parameters, platform::Env::host(), console,
                                              mervane::resident_machine());
  return platform::checked_exit_status(console, status);
}
