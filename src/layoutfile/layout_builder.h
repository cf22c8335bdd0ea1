// Putting a Layout together in code, for the sample installation, the
// benchmark's generated layouts and tests: items appended to the end of a
// list, expression nodes of each kind.  The result is written with
// write_layout (layout_writer.h).
//
//   Layout layout;
//   Index group = append_item(layout, kNone, group_item("Order Date", 2));
//   append_item(layout, group, field_item(code::group_field, "Order Date", 1, 1));
#pragma once

#include <string_view>

#include "layoutfile/layout.h"

namespace lorvik::layoutfile {

// Appends `item` to the end of the list of `group` (kNone: the top list) and
// returns its index.  A group user-defined summary is entered in the table of
// such summaries.
Index append_item(Layout& layout, Index group, Item item);

// Items of each shape, unnamed and without print attributes; the caller sets
// the rest.
Item text_item(std::uint8_t item_code, std::string_view text, std::int16_t position1,
               std::int16_t position2);
Item field_item(std::uint8_t item_code, std::string_view field, std::int16_t position1,
                std::int16_t position2);
// date_part: 0 none, 1 DAY, 2 MONTH, 3 YEAR.
Item group_item(std::string_view field, std::uint8_t date_part, std::int16_t position1,
                std::int16_t position2);
// A summary of `field` with `function`; an empty field names none.
Item summary_item(std::uint8_t item_code, std::string_view field, std::uint8_t function,
                  std::int16_t position1, std::int16_t position2);

// The item's name (release 4.2 only).
void set_name(Item& item, std::string_view name);
// The value mask of a field or summary.
void set_mask(Item& item, std::string_view mask);
// The text block of a summary: its text, and the group level when not 0.
void set_summary_text(Item& item, std::string_view text, std::uint8_t level = 0);

// Expression nodes, added to the layout; each returns the node's index.
Index add_operation(Layout& layout, std::int16_t operator_code, Index left, Index right);
Index add_field_operand(Layout& layout, std::string_view field, std::uint8_t function);
// The (reference+1)-th group user-defined summary appended so far.
Index add_summary_operand(Layout& layout, std::int16_t reference, std::uint8_t function);
Index add_constant(Layout& layout, double value);

}  // namespace lorvik::layoutfile
