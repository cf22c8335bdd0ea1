#include <string>
#include <vector>

#include "mervane/resident.h"
#include "mvutil/mvutil.h"
#include "platform/console.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  lorvik::platform::keep_standard_streams_open();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return lorvik::mvutil::run_mvutil(args, lorvik::platform::Env::host(),
                                    lorvik::platform::Console::standard(),
                                    lorvik::platform::Console::standard_error(),
                                    lorvik::mervane::resident_machine());
}
