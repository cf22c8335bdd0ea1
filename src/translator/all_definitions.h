// DEFTRANS /A:directory: every definition of an installation in one run, to
// rebuild it elsewhere.  Every file definition of the dictionary (the
// dictionary's own tables, named "Q$...", left out), every view of the
// VIEW.DDF in the current directory and every layout file (*.lyt) of the
// current directory, each into a command file of its own in the directory,
// byte for byte as its own /F:, /V: or /L: run writes it, named by
// command_file_names.h; then ALL.LKA there: those command files one after
// another, file definitions first, then the views that use them, then the
// layouts, so that one compiled command file replayed from Lorvik's main
// menu rebuilds them all.
//
//   int status = run_all_definitions(settings, env, console, machine, clock);
//
// The console shows one line for each definition (its kind, its name, the
// file written, or why it was not translated, with the translation's own
// message) and the count of ALL.LKA.  A definition that is not translated
// is left out of ALL.LKA and makes the run end with status 1, after the
// others are written.  The dictionary is opened once for the whole run.  No
// VIEW.DDF in the current directory means no views, and no layout file no
// layouts; a VIEW.DDF that is there but cannot be opened is an error.  Every
// output takes its name only when it is whole (platform/whole_output.h).
#pragma once

#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/env.h"
#include "translator/command_line.h"
#include "translator/value_format.h"

namespace lorvik::translator {

// `settings`: kind Kind::all, the directory in `name`.  After the banner;
// 0 when every definition was translated and every file written, else 1.
int run_all_definitions(const Settings& settings, platform::Env& env,
                        platform::Console& console, platform::DosMachine& machine,
                        const Clock& clock);

}  // namespace lorvik::translator
