// The summaries of a report layout: field summaries with their function,
// summary texts, and user-defined summaries with their expression.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "layoutfile/layout.h"
#include "translator/script_writer.h"

namespace lorvik::translator {

// The text typed for the constant of a summary expression, from its eight
// bytes; none when it cannot be made.
using ConstantText =
    std::function<std::optional<std::string>(const std::array<std::uint8_t, 8>&)>;

// AVERAGE, COUNT, MAX, MIN, SUM for 3, 16, 36, 37, 59; none for any other.
std::optional<std::string_view> function_keyword(std::uint8_t function);
// PLUS, MINUS, TIMES, DIVIDED, DIV, MOD for 12 to 15, 17, 18 or the same
// codes negative; none for any other.
std::optional<std::string_view> operator_keyword(std::int16_t operator_code);

// Codes 64, 65 and 113.
bool is_group_summary(std::uint8_t item_code);

// A summary's text as Lorvik takes it: "@level/", the group level and "/"
// in front when its text flags say so, and each value reference from "[" on
// replaced by "@value" (as many characters as the mask has without its
// trailing blanks, or without a mask up to and including the next "]").
std::string converted_summary_text(const layoutfile::Item& item);

// One summary of a summary run, from its first answer to the ADD that ends
// it.  The codes have been checked (layout_items_valid).
Status write_summary(ScriptWriter& out, const layoutfile::Layout& layout,
                     const layoutfile::Item& item, const ConstantText& constant_text);

}  // namespace lorvik::translator
