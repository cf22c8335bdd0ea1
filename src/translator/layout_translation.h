// DEFTRANS /L: the translation of a report layout file into the keystrokes
// that build the same report through Lorvik's report menus: the report frame
// (dimensions, print switches, printer attributes) as the file is read, then
// every item (layout_items.h).
//
//   Status st = translate_layout(layout_file, out, console, constant_text);
//   // ok, or reported after "Invalid Layout File." and/or "Error Converting
//   // Layout File."
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/env.h"
#include "translator/layout_summaries.h"
#include "translator/script_writer.h"

namespace lorvik::translator {

Status translate_layout(platform::ReadableFile& file, ScriptWriter& out, platform::Console& console,
                        const ConstantText& constant_text);

}  // namespace lorvik::translator
