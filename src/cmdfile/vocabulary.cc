/*
 * Translates between the words of command files and the texts, scan codes and keystrokes they
 * stand for. The lookups work straight on three constant tables, so the views and pointers they
 * return refer to static storage and stay valid while the program runs. Searches by keyword or key
 * name are binary and rely on those two tables being in byte order; searches the other way scan
 * the rows or use an index built on first use. Matching is exact, byte for byte, so a caller must
 * upper-case a keyword or name before asking.
 */
#include "cmdfile/vocabulary.h"

#include <algorithm>
#include <array>


namespace lorvik::cmdfile {

namespace {

// Six menu entries are horizontal rules with a word in them, drawn with the
// single horizontal line character 0xC4 of the PC character set.
constexpr std::array<CommandKeyword, 246> kCommandKeywords{{
    {"123", "123"},
    {"ABORT", "Abort"},
    {"ACCELERATED", "Accelerated"},
    {"ACCESS", "Access"},
    {"ADD", "Add"},
    {"ALL", "\xC4\xC4\xC4\xC4\xC4\xC4" "ALL" "\xC4\xC4\xC4\xC4\xC4"},
    {"ALTF1", "Alt F1"},
    {"ALTF10", "Alt F10"},
    {"ALTF2", "Alt F2"},
    {"ALTF3", "Alt F3"},
    {"ALTF4", "Alt F4"},
    {"ALTF5", "Alt F5"},
    {"ALTF6", "Alt F6"},
    {"ALTF7", "Alt F7"},
    {"ALTF8", "Alt F8"},
    {"ALTF9", "Alt F9"},
    {"AND", "And..."},
    {"APPEND", "Append..."},
    {"ATTRIBUTE", "Attribute"},
    {"ATTRIBUTES", "Attributes"},
    {"AVERAGE", "Average"},
    {"BACKGROUND", "Background"},
    {"BEGINSW", "begins with"},
    {"BFLOAT", "BFloat"},
    {"BIOS", "Bios"},
    {"BLACK", "Black"},
    {"BLUE", "Blue"},
    {"BOLD", "Bold"},
    {"BORDER", "Border"},
    {"BRACKET", "Bracket"},
    {"BROWN", "Brown"},
    {"BROWSE", "Browse"},
    {"CENTERED", "Centered"},
    {"CHAIN", "Chain"},
    {"CHARACTER", "Character"},
    {"CLEAR", "Clear"},
    {"CLICK", "Click"},
    {"COLOR", "Color"},
    {"COMMANDS", "Commands"},
    {"COMPLETE", "Complete"},
    {"COMPUTE", "Compute"},
    {"CONCAT", "Concatenate..."},
    {"CONDENSE", "Condense"},
    {"CONDITIONAL", "\xC4\xC4\xC4\xC4\xC4" "CONDITIONAL" "\xC4\xC4\xC4\xC4"},
    {"CONFIGURE", "Configure"},
    {"CONSTANT", "\xC4\xC4\xC4\xC4\xC4\xC4" "CONSTANT" "\xC4\xC4\xC4\xC4\xC4\xC4"},
    {"CONTAINS", "contains"},
    {"CONTINUE", "Continue"},
    {"COUNT", "Count"},
    {"CREATE", "Create"},
    {"CREATEFILE", "Finished - Create"},
    {"CREATENOT", "Finished - Don't Create"},
    {"CTRLF1", "Ctrl F1"},
    {"CTRLF10", "Ctrl F10"},
    {"CTRLF2", "Ctrl F2"},
    {"CTRLF3", "Ctrl F3"},
    {"CTRLF4", "Ctrl F4"},
    {"CTRLF5", "Ctrl F5"},
    {"CTRLF6", "Ctrl F6"},
    {"CTRLF7", "Ctrl F7"},
    {"CTRLF8", "Ctrl F8"},
    {"CTRLF9", "Ctrl F9"},
    {"CURRENT", "\xC4\xC4\xC4\xC4\xC4\xC4" "CURRENT" "\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
    {"CYAN", "Cyan"},
    {"DARK GRAY", "Dark Gray"},
    {"DATE", "Date"},
    {"DAY", "Day"},
    {"DECIMAL", "Decimal"},
    {"DEFAULT", "Default"},
    {"DEFINE", "Define"},
    {"DEFINE/REMOVE", "Define/Remove"},
    {"DEFINITION", "Definition"},
    {"DELETE", "Delete"},
    {"DEVICENAME", "Device Name"},
    {"DICTIONARY", "Dictionary"},
    {"DIMENSIONS", "Dimensions"},
    {"DIV", "DIV..."},
    {"DIVIDED", "Divided By..."},
    {"ECHO", "Echo"},
    {"ECHOOFF", "Echo Off"},
    {"ECHOON", "Echo On"},
    {"EDIT", "Edit"},
    {"ELSE", "Else..."},
    {"EQ", "equal to"},
    {"ERROR", "Error"},
    {"F1", "F1"},
    {"F10", "F10"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"FAST", "Fast"},
    {"FASTER", "Faster"},
    {"FIELD", "Field"},
    {"FILE", "File"},
    {"FLOAT", "Float"},
    {"FOOTING", "Footing"},
    {"FOREGROUND", "Foreground"},
    {"FORMFEED", "Form Feed"},
    {"FROMDIF", "from DIF"},
    {"FROMSDF", "from SDF"},
    {"FROMUNF", "from UNFORMATTED"},
    {"GE", "greater or equal to"},
    {"GLOBAL", "Global"},
    {"GREEN", "Green"},
    {"GROUP", "Group"},
    {"GT", "greater than"},
    {"HEADING", "Heading"},
    {"HELP", "Help"},
    {"INDEX", "Index"},
    {"INSERT", "Insert"},
    {"INTEGER", "Integer"},
    {"JOIN", "Join"},
    {"KEYS", "Keys"},
    {"LAYOUT", "Layout"},
    {"LE", "less or equal to"},
    {"LEFTJUST", "Left"},
    {"LIKE", "like"},
    {"LINETYPE", "Line Type"},
    {"LOCK", "Lock"},
    {"LOGICAL", "Logical"},
    {"LSTRING", "LString"},
    {"LT", "less than"},
    {"LTBLUE", "Light Blue"},
    {"LTCYAN", "Light Cyan"},
    {"LTGRAY", "Light Gray"},
    {"LTGREEN", "Light Green"},
    {"LTMAGENTA", "Light Magenta"},
    {"LTRED", "Light Red"},
    {"LVAR", "LVar"},
    {"MAGENTA", "Magenta"},
    {"MAKE", "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" "MAKE" "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
    {"MANAGE", "Manage"},
    {"MASK", "Mask"},
    {"MAX", "Maximum"},
    {"MEDIUM", "Medium"},
    {"MENU", "Menu"},
    {"MENUDISP", "Menu Display"},
    {"MESSAGE", "Message"},
    {"MIN", "Minimum"},
    {"MINUS", "Minus..."},
    {"MOD", "MOD..."},
    {"MODIFY", "Modify"},
    {"MODIFYALL", "Modify All"},
    {"MONEY", "Money"},
    {"MONTH", "Month"},
    {"NAME", "Name"},
    {"NE", "not equal to"},
    {"NEW", "New"},
    {"NO", "No"},
    {"NORMAL", "Normal"},
    {"NOTCONTAINS", "does not contain"},
    {"NOTE", "Note"},
    {"NOTLIKE", "not like"},
    {"NUMERIC", "Numeric"},
    {"OPENMODE", "Open Mode"},
    {"OR", "Or..."},
    {"PAGE", "Page"},
    {"PASSWORD", "Password"},
    {"PAUSE", "Pause"},
    {"PLAY", "Play"},
    {"PLUS", "Plus..."},
    {"PRINT", "Print"},
    {"PROMPT", "Prompt"},
    {"QUICKSTORE", "Quick Store"},
    {"QUIT", "Quit"},
    {"RANGE", "Range"},
    {"READ", "Read"},
    {"READONLY", "Read Only"},
    {"RECALL", "Recall"},
    {"RECORD", "Record"},
    {"RED", "Red"},
    {"REFRESH", "Refresh"},
    {"RELEASE", "Release"},
    {"REMOVE", "Remove"},
    {"REMOVEALL", "Remove All"},
    {"RENAME", "Rename"},
    {"REORGANIZE", "Reorganize"},
    {"REPLAY", "Replay"},
    {"REPORT", "Report"},
    {"REQENTER", "Require Enter"},
    {"RESTRICT", "Restrict"},
    {"RETAIN", "Retain"},
    {"REVIEW", "Review"},
    {"REVIEWDEF", "Review Definitions"},
    {"RIGHTJUST", "Right"},
    {"RUN", "Run"},
    {"SAVE", "Save"},
    {"SCROLL", "Scroll"},
    {"SECURITY", "Security"},
    {"SELECT", "Select"},
    {"SHIFTF1", "Shift F1"},
    {"SHIFTF10", "Shift F10"},
    {"SHIFTF2", "Shift F2"},
    {"SHIFTF3", "Shift F3"},
    {"SHIFTF4", "Shift F4"},
    {"SHIFTF5", "Shift F5"},
    {"SHIFTF6", "Shift F6"},
    {"SHIFTF7", "Shift F7"},
    {"SHIFTF8", "Shift F8"},
    {"SHIFTF9", "Shift F9"},
    {"SHOW", "Show"},
    {"SLOW", "Slow"},
    {"SLOWER", "Slower"},
    {"SORT", "Sort"},
    {"START/STOP", "Start/Stop"},
    {"STORE", "Store"},
    {"STRING", "String"},
    {"SUM", "Sum"},
    {"SUMMARY", "Summary"},
    {"SUPPRESS", "Suppress Blanks"},
    {"SUSPEND", "Suspend"},
    {"SWITCH", "Switch"},
    {"SWITCHES", "Switches"},
    {"THEN", "Then..."},
    {"TIME", "Time"},
    {"TIMES", "Times..."},
    {"TITLE", "Title"},
    {"TODIF", "to DIF"},
    {"TOMAIN", "To Main"},
    {"TOSDF", "to SDF"},
    {"TOUNF", "to UNFORMATTED"},
    {"TOVIEW", "to VIEW"},
    {"TRANSLATE", "Translate"},
    {"UNDEFINED", "UNDEFINED"},
    {"UNDERLINE", "Underline"},
    {"USER", "User"},
    {"USER1", "User1"},
    {"USER2", "User2"},
    {"USER3", "User3"},
    {"USERDEF", "\xC4\xC4\xC4\xC4" "USER DEFINED" "\xC4\xC4\xC4\xC4"},
    {"VALIDATION", "Validation"},
    {"VALUE", "Value"},
    {"VERIFY", "Verify"},
    {"VIEW", "View"},
    {"WHITE", "White"},
    {"WIDE", "Wide"},
    {"WRITE", "Write"},
    {"YEAR", "Year"},
    {"YELLOW", "Yellow"},
    {"YES", "Yes"},
    {"ZSTRING", "ZString"},
}};

// Rows must stay in byte order of the name for the binary search. Codes may repeat: 0x0F belongs
// to both BACKTAB and TAB, and row order then decides which name the reverse lookup gives. The
// count in the type must equal the number of rows: a smaller one does not compile, and a larger
// one leaves empty names at the end, out of order. FCHAIN and FMENU must agree with
// kFchainScanCode and kFmenuScanCode in the header.
constexpr std::array<KeyName, 41> kKeyNames{{
    {"BACKSPACE", 0x0E}, {"BACKTAB", 0x0F},  {"CTRLEND", 0x75},   {"CTRLHOME", 0x77},
    {"CTRLLEFT", 0x73},  {"CTRLPGDN", 0x76}, {"CTRLPGUP", 0x84},  {"CTRLRIGHT", 0x74},
    {"DEL", 0x53},       {"DOWN", 0x50},     {"END", 0x4F},       {"ENTER", 0x1C},
    {"ESC", 0x01},       {"FCHAIN", 0x5A},   {"FECHOOFF", 0x59},  {"FECHOON", 0x3E},
    {"FEDIT", 0x56},     {"FFASTER", 0x42},  {"FHELP", 0x3B},     {"FLYTTITLE", 0x5B},
    {"FMAIN", 0x5E},     {"FMENU", 0x58},    {"FPAUSE", 0x3F},    {"FPROMPT", 0x3D},
    {"FREFRESH", 0x43},  {"FREPLAY", 0x54},  {"FRUN", 0x71},      {"FSHOW", 0x3C},
    {"FSLOWER", 0x41},   {"FSTOP", 0x40},    {"FSTORE", 0x5C},    {"FSUSPEND", 0x70},
    {"FSWITCH", 0x44},   {"HOME", 0x47},     {"INS", 0x52},       {"LEFT", 0x4B},
    {"PGDN", 0x51},      {"PGUP", 0x49},     {"RIGHT", 0x4D},     {"TAB", 0x0F},
    {"UP", 0x48},
}};

// These rows are not in name order, so both lookups scan them instead of calling find_sorted().
// The scan codes equal those of the same names in kKeyNames, and a change in one table needs the
// same change in the other.
constexpr std::array<ControlKeystroke, 4> kControlKeystrokes{{
    {"ESC", 0x1B, 0x01},
    {"ENTER", 0x0D, 0x1C},
    {"TAB", 0x09, 0x0F},
    {"BACKSPACE", 0x08, 0x0E},
}};

// The row whose key (by `key_of`) is `key` in rows sorted by that key in
// byte order, or none.
template <typename Row, std::size_t N, typename KeyOf>
const Row* find_sorted(const std::array<Row, N>& rows, std::string_view key, KeyOf key_of) {
  // Finds the first row whose key is not less than the one sought, in about eight steps for the
  // 246 keywords. In a table out of order it could miss a row that is there. The comparison takes
  // a row and a bare key, so no dummy row is needed for the search.
  const auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                   [&](const Row& r, std::string_view k) { return key_of(r) < k; });
  // The row found may be just the next larger one, so its key is compared again: ALTF11 lands on
  // ALTF2 and gives null. A key above the last row, such as ZZZ among the keywords, gives
  // rows.end(), which must be ruled out before it is dereferenced.
  return it != rows.end() && key_of(*it) == key ? &*it : nullptr;
}

// Scan code to key name: the first row of each code, or none.
struct ScanCodeIndex {
  // One slot for each value of a std::uint8_t, so a scan code needs no range check. The braces set
  // the slots to null, which means free to the constructor and no such key to the lookup.
  std::array<const KeyName*, 256> names{};
  ScanCodeIndex() {
    for (const KeyName& key : kKeyNames) {
      // The null test lets the first row keep the slot: BACKTAB takes 0x0F, and TAB, further down
      // the table, leaves it alone.
      if (names[key.scan_code] == nullptr) names[key.scan_code] = &key;
    }
  }
};

}  // namespace

// The three spans refer to the constant tables themselves and copy nothing, so a caller may keep
// them.
std::span<const CommandKeyword> command_keywords() { return kCommandKeywords; }
std::span<const KeyName> key_names() { return kKeyNames; }
std::span<const ControlKeystroke> control_keystrokes() { return kControlKeystrokes; }

// Case counts: EQ gives the text "equal to", eq gives nothing. The rule entries come back with
// their 0xC4 bytes, so ALL gives 14 bytes, six before the word and five after it.
std::optional<std::string_view> menu_text_for_keyword(std::string_view keyword) {
  const CommandKeyword* row =
      find_sorted(kCommandKeywords, keyword, [](const CommandKeyword& r) { return r.keyword; });
  if (row == nullptr) return std::nullopt;
  return row->menu_text;
}

// The table is ordered by keyword, not by menu text, so the rows are scanned from the top. The
// whole text must match, with its case, dots and rule characters: "And..." gives AND, but "And"
// gives nothing.
std::optional<std::string_view> keyword_for_menu_text(std::string_view menu_text) {
  for (const CommandKeyword& row : kCommandKeywords) {
    if (row.menu_text == menu_text) return row.keyword;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> scan_code_for_key_name(std::string_view name) {
  const KeyName* row = find_sorted(kKeyNames, name, [](const KeyName& r) { return r.name; });
  if (row == nullptr) return std::nullopt;
  return row->scan_code;
}

std::optional<std::string_view> key_name_for_scan_code(std::uint8_t scan_code) {
  // Built on the first call and only read afterwards; the language guarantees that a local static
  // is initialised once, even when several threads arrive together.
  static const ScanCodeIndex index;
  // 0x0F finds BACKTAB, so TAB is never returned here, and TAB turned into its code and back comes
  // out as BACKTAB. A code with no row, such as 0x00, finds null.
  const KeyName* row = index.names[scan_code];
  if (row == nullptr) return std::nullopt;
  return row->name;
}

const ControlKeystroke* control_keystroke_for_name(std::string_view name) {
  for (const ControlKeystroke& key : kControlKeystrokes) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

const ControlKeystroke* control_keystroke_for_pair(std::uint8_t character,
                                                   std::uint8_t scan_code) {
  for (const ControlKeystroke& key : kControlKeystrokes) {
    // Both bytes must agree: 0x09 with 0x0F is TAB, while 0x09 with 0x1C matches no row. The scan
    // code alone would not do, because BACKTAB has 0x0F too.
    if (key.character == character && key.scan_code == scan_code) return &key;
  }
  return nullptr;
}

}  // namespace lorvik::cmdfile
