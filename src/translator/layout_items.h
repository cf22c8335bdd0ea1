// The items of a report layout as keystrokes: page headings, report fields
// and texts, groups with their group fields, summaries and page footers, each
// list written in the order Lorvik's report menus take them.
//
//   if (!layout_items_valid(layout)) ...   // "Invalid Layout File."
//   Status st = write_layout_items(layout, out, constant_text);
#pragma once

#include <cstdint>

#include "layoutfile/layout.h"
#include "translator/layout_summaries.h"
#include "translator/script_writer.h"

namespace lorvik::translator {

// Whether every item can be written as it stands: summary and operand
// functions and operators from their tables, every reference naming a group
// user-defined summary read before it, and no group summary outside a group.
bool layout_items_valid(const layoutfile::Layout& layout);

// The comment "Define report items", then every list from the top one down,
// groups inside their group's steps.  ok, or the first failure.
Status write_layout_items(const layoutfile::Layout& layout, ScriptWriter& out,
                          const ConstantText& constant_text);

}  // namespace lorvik::translator
