// The line editor every prompt of UPGRADE is answered through: a field of
// fixed width edited in place, in overwrite or insert mode, until Enter or
// ESC.  The keys and what they do:
//
//   a character (code other than 0 and 8)   stored at the edit position (in
//        insert mode the rest moves right first, the last place is lost); the
//        position advances unless it is at the last place
//   Ins      insert mode on or off           Home, End   first place / end of the text
//   left, right                              one place, within the field
//   Del      the rest moves left over the character at the position, a blank
//            fills the last place; then the position moves left (not below 0)
//   backspace the position moves left (not below 0), then as Del
//   up, down, PgUp, PgDn, Ctrl with left, right, Home, End, PgUp, PgDn: nothing
//   any other key with code 0 or 8           the position moves left
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/terminal.h"

namespace lorvik::upgrade {

inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;

// Edits `field` in place; the field is drawn on `terminal` at the cursor where
// it stands when the edit begins.  Returns kEnter or kEscape, the key that
// ended the edit.
std::uint8_t edit_field(std::span<char> field, const std::function<platform::Key()>& read_key,
                        platform::Terminal& terminal);

}  // namespace lorvik::upgrade
