/*
 * Puts out the banner, checks for one to three parameters, and lets the extension of the first
 * decide between loading and exporting. The exit status of the chosen path goes back to the caller
 * unchanged.
 */
#include "msgbank/msgbank.h"

#include "msgbank/command_line.h"
#include "msgbank/exporter.h"
#include "msgbank/loader.h"
#include "platform/dos_name.h"
#include "recman/recman.h"

namespace lorvik::msgbank {

int run_msgbank(const std::vector<std::string>& parameters, platform::Env& env,
                platform::Console& console, platform::DosMachine& machine) {
  constexpr int kFailure = 1;
  console.write("LORVIK Help File Processor (MSGBANK) Version 4.01a\r\n");
  console.write("Lorvik utilities for Linux\r\n");
  console.write("\r\n");
  if (parameters.empty() || parameters.size() > 3) {
    console.write(
        " Usage is MSGBANK <input file> [<output file>] [<+C> | <-C> | </S:Index,Length>]\r\n");
    return kFailure;
  }
  // Folded before the extension is examined, so help.txt and HELP.TXT take the same path and
  // messages show the upper-case form.
  const std::string input_name = platform::to_upper_ascii(parameters[0]);
  const Direction direction = direction_of(input_name);
  if (direction == Direction::invalid) {
    console.write(
        " Argument list error: Input file name must have extension '.HLP' or '.TXT'\r\n");
    return kFailure;
  }
  // Built only after both argument checks, so a usage error returns without involving the record
  // manager.
  recman::Caller record_manager(recman::kMsgbankPolicy, machine);
  if (direction == Direction::load) {
    return load_help_text(parameters, input_name, env, console, record_manager);
  }
  return export_help_records(parameters, input_name, env, console, record_manager);
}

}  // namespace lorvik::msgbank
