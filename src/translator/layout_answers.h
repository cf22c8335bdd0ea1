// The answers that every layout item types into Lorvik's report menus: its
// position, value mask, text, the text that chooses it in a menu, and its
// print attributes.  All write through the script writer and answer ok or
// the writer's first failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "layoutfile/layout.h"
#include "translator/script_writer.h"

namespace lorvik::translator {

// The most characters of an item text written between one pair of quotes.
inline constexpr std::size_t kTextPiece = 70;
// A text choice holds the text whole up to this length, else its first 18.
inline constexpr std::size_t kTextChoiceWhole = 18;

// A position: a value above 0 right-aligned in three columns between double
// quotes; any other as "+" and its absolute value, with DEL for each of the
// four columns it leaves empty.  Then ENTER, ESC when `then_escape`, and the
// line end.
Status write_position(ScriptWriter& out, std::int16_t value, bool then_escape);

// The comment, position 1, and position 2 followed by ESC.
Status write_positions(ScriptWriter& out, const layoutfile::Item& item);

// The comment, then the mask as a text token when the item has one, else
// ENTER.
Status write_mask_answer(ScriptWriter& out, const layoutfile::Item& item);

// The comment, the text in quoted pieces of at most 70 characters on lines of
// their own, then ENTER ending the line.
Status write_item_text(ScriptWriter& out, std::string_view text);

// %"text"% and a blank, the text cut to its first 18 characters when it is
// longer than that.
Status write_text_choice(ScriptWriter& out, std::string_view text);

// BOLD, CONDENSE, UNDERLINE, WIDE, USER1, USER2, USER3 for the bits set in
// `attributes`, in that order, then ESC ending the line.
Status write_attribute_keywords(ScriptWriter& out, std::uint8_t attributes);

// ESC written `times` times, each followed by a blank.
Status write_escapes(ScriptWriter& out, int times);

}  // namespace lorvik::translator
