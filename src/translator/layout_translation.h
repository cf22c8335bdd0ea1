// DEFTRANS /L: the translation of a report layout file into the keystrokes
// that build the same report through Lorvik's report menus: the report frame
// (dimensions, print switches, printer attributes) as the file is read, then
// every item (layout_items.h).
//
//   std::int16_t st = translate_layout(layout_file, out, console, constant_text);
//   // 0, or -1 after "Invalid Layout File." and/or "Error Converting Layout File."
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/env.h"
#include "translator/layout_summaries.h"
#include "translator/script_writer.h"

namespace lorvik::translator {

inline constexpr std::int16_t kLayoutFailed = -1;

std::int16_t translate_layout(platform::ReadableFile& file, ScriptWriter& out,
                              platform::Console& console, const ConstantText& constant_text);

}  // namespace lorvik::translator
