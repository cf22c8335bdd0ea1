// The command vocabulary shared by everything that reads or writes command
// files: the command keywords with the menu texts they choose, the named keys
// with their scan codes, the typed characters with their scan codes, and the
// four control keystrokes.  The tables are fixed data; the lookups never
// allocate.
#pragma once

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

// Scan codes of the two keys whose operands follow them in a compiled file.
inline constexpr std::uint8_t kFchainScanCode = 0x5A;
inline constexpr std::uint8_t kFmenuScanCode = 0x58;

// Keyword (already upper-cased) to menu text, by binary search.
std::optional<std::string_view> menu_text_for_keyword(std::string_view keyword);
// Menu text to the keyword of the first row that has it.
std::optional<std::string_view> keyword_for_menu_text(std::string_view menu_text);
// Key name (already upper-cased) to scan code, by binary search.
std::optional<std::uint8_t> scan_code_for_key_name(std::string_view name);
// Scan code to the name of the first row that has it.
std::optional<std::string_view> key_name_for_scan_code(std::uint8_t scan_code);
// A typed character (blank to '}') to the scan code of its key on a US
// keyboard; not found for every other byte.
std::optional<std::uint8_t> scan_code_for_character(char c);

// The control keystroke of that name (already upper-cased), or null.
const ControlKeystroke* control_keystroke_for_name(std::string_view name);
// The control keystroke of that character and scan code, or null.
const ControlKeystroke* control_keystroke_for_pair(std::uint8_t character,
                                                   std::uint8_t scan_code);

}  // namespace lorvik::cmdfile
