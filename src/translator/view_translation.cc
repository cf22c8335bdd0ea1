/*
 * Chains the steps over one ViewRun, which carries what the reading steps collect to the writing
 * steps; the first nonzero status ends the run and is returned.
 */
#include "translator/view_translation.h"

#include "translator/view_steps.h"

namespace lorvik::translator {

std::int16_t translate_view(dictionary::Dictionary& dict, std::string_view view_name,
                            ScriptWriter& out, platform::Console& console, const Clock& clock) {
  ViewRun run(dict, view_name, out, console, clock);
  if (const std::int16_t st = translate_files(run)) return st;
  if (const std::int16_t st = read_sort(run)) return st;
  if (const std::int16_t st = read_fields(run)) return st;
  console.write("Reading restrict expression...\r\n");
  // An absent restriction gives 0 and leaves run.restriction empty, so write_restriction later
  // writes nothing.
  if (const std::int16_t st = read_expression(run, run.restriction)) return st;
  if (const std::int16_t st = read_view_buffer(run)) return st;
  if (const std::int16_t st = write_fields(run)) return st;
  if (const std::int16_t st = write_restriction(run)) return st;
  return write_sort(run);
}

}  // namespace lorvik::translator
