/*
 * Passes one ViewRun through eight steps in a fixed order, the three that write commands last. The
 * first status that is not ok is returned unchanged and no later step runs, so output already
 * written by then is not taken back here.
 */
#include "translator/view_translation.h"

#include "translator/view_steps.h"

namespace lorvik::translator {

Status translate_view(dictionary::Dictionary& dict, std::string_view view_name, ScriptWriter& out,
                      platform::Console& console, const Clock& clock) {
  ViewRun run(dict, view_name, out, console, clock);
  if (const Status st = translate_files(run); !st.ok()) return st;
  if (const Status st = read_sort(run); !st.ok()) return st;
  if (const Status st = read_fields(run); !st.ok()) return st;
  console.write("Reading restrict expression...\r\n");
  if (const Status st = read_expression(run, run.restriction); !st.ok()) return st;
  if (const Status st = read_view_buffer(run); !st.ok()) return st;
  if (const Status st = write_fields(run); !st.ok()) return st;
  if (const Status st = write_restriction(run); !st.ok()) return st;
  return write_sort(run);
}

}  // namespace lorvik::translator
