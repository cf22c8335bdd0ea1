// The command vocabulary shared by everything that reads or writes command
// files: the command keywords with the menu texts they choose, the named keys
// with their scan codes, the typed characters with their scan codes, and the
// four control keystrokes.  The tables are fixed data; the lookups never
// allocate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lorvik::cmdfile {

// A command keyword and the text of the menu entry it chooses.
struct CommandKeyword {
  std::string_view keyword;
  std::string_view menu_text;
};

// A named key and the scan code written after a zero byte for it.
struct KeyName {
  std::string_view name;
  std::uint8_t scan_code;
};

// A keystroke with a character code: ESC, ENTER, TAB and BACKSPACE.
struct ControlKeystroke {
  std::string_view name;
  std::uint8_t character;
  std::uint8_t scan_code;
};

// 246 rows in byte order of the keyword.
std::span<const CommandKeyword> command_keywords();
// 41 rows in byte order of the name.
std::span<const KeyName> key_names();
// ESC, ENTER, TAB, BACKSPACE.
std::span<const ControlKeystroke> control_keystrokes();

// The lowest and highest character a text item can type.
inline constexpr unsigned char kFirstTypedCharacter = 0x20;  // blank
inline constexpr unsigned char kLastTypedCharacter = 0x7D;   // '}'

// Scan codes of the typed characters from blank to '}', in character order:
// the key that types the character on a US keyboard, shifted or not.  Blank
// is stored as 0x3A and the quotation mark as 0x2B; compiled files have always
// carried those two codes.
inline constexpr std::array<std::uint8_t, kLastTypedCharacter - kFirstTypedCharacter + 1>
    kTypedScanCodes{{
    // blank !     "     #     $     %     &     '
    0x3A, 0x02, 0x2B, 0x04, 0x05, 0x06, 0x08, 0x28,
    // (   )     *     +     ,     -     .     /
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    // 0   1     2     3     4     5     6     7
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
    // 8   9     :     ;     <     =     >     ?
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    // @   A     B     C     D     E     F     G
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
    // H   I     J     K     L     M     N     O
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // P   Q     R     S     T     U     V     W
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,
    // X   Y     Z     [     \     ]     ^     _
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    // `   a     b     c     d     e     f     g
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
    // h   i     j     k     l     m     n     o
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // p   q     r     s     t     u     v     w
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,
    // x   y     z     {     |     }
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B,
}};

// The same by character code, with 0 for every byte that cannot be typed.
inline constexpr std::array<std::uint8_t, 256> kScanCodeByCharacter = [] {
  std::array<std::uint8_t, 256> codes{};
  for (std::size_t i = 0; i < kTypedScanCodes.size(); ++i) {
    codes[kFirstTypedCharacter + i] = kTypedScanCodes[i];
  }
  return codes;
}();

// Scan codes of the two keys whose operands follow them in a compiled file.
inline constexpr std::uint8_t kFchainScanCode = 0x5A;
inline constexpr std::uint8_t kFmenuScanCode = 0x58;

// Keyword (already upper-cased) to menu text, by binary search.
std::optional<std::string_view> menu_text_for_keyword(std::string_view keyword);
// Menu text to the keyword of the row that has it (menu texts are unique).
std::optional<std::string_view> keyword_for_menu_text(std::string_view menu_text);
// Key name (already upper-cased) to scan code, by binary search.
std::optional<std::uint8_t> scan_code_for_key_name(std::string_view name);
// Scan code to the name of the first row that has it.
std::optional<std::string_view> key_name_for_scan_code(std::uint8_t scan_code);
// A typed character (blank to '}') to the scan code of its key on a US
// keyboard; not found for every other byte.
inline std::optional<std::uint8_t> scan_code_for_character(char c) {
  const std::uint8_t scan = kScanCodeByCharacter[static_cast<unsigned char>(c)];
  if (scan == 0) return std::nullopt;
  return scan;
}

// The control keystroke of that name (already upper-cased), or null.
const ControlKeystroke* control_keystroke_for_name(std::string_view name);
// The control keystroke of that character and scan code, or null.
const ControlKeystroke* control_keystroke_for_pair(std::uint8_t character,
                                                   std::uint8_t scan_code);

}  // namespace lorvik::cmdfile
