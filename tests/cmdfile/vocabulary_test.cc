/*
 * Checks the fixed tables that translate command keywords to menu texts and back, key names to
 * scan codes and back, and typed characters or control keys to their codes. The first test
 * establishes the order and uniqueness that the lookups depend on. The later ones compare
 * hand-written pairs, then feed table rows back through the lookup functions, so a wrong row and a
 * wrong search can both show. Near misses follow, since a search that stops too early or too late
 * tends to accept a prefix or an extended word. The tests share no state and can run in any order.
 */
#include "cmdfile/vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lorvik::cmdfile {
namespace {

// Builds a menu heading: the word with a run of 0xC4 bytes on either side and no blanks between.
// rule(6, "ALL", 5) gives 6 + 3 + 5 = 14 bytes. The two counts are separate because many headings
// are not centred evenly.
std::string rule(int before, std::string_view word, int after) {
  return std::string(static_cast<std::size_t>(before), '\xC4') + std::string(word) +
         std::string(static_cast<std::size_t>(after), '\xC4');
}

// The binary searches only work on tables in byte order (unsigned, a prefix
// first), so check the order itself and not just a few lookups.
TEST(Vocabulary, TablesAreCompleteAndInByteOrder) {
  const auto keywords = command_keywords();
  ASSERT_EQ(keywords.size(), 246u);
  std::set<std::string_view> texts;
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    if (i > 0) {
      // string_view compares bytes as unsigned and puts a prefix first, which is the order
      // required here. Strictly less also rules out a repeated keyword.
      EXPECT_LT(keywords[i - 1].keyword, keywords[i].keyword) << i;
    }
    EXPECT_GE(keywords[i].keyword.size(), 2u);
    EXPECT_LE(keywords[i].keyword.size(), 13u);
    EXPECT_GE(keywords[i].menu_text.size(), 2u);
    EXPECT_LE(keywords[i].menu_text.size(), 23u);
    // insert reports false for a text already seen. Two rows with one menu text would make the way
    // back to a keyword ambiguous.
    EXPECT_TRUE(texts.insert(keywords[i].menu_text).second) << keywords[i].keyword;
  }
  const auto keys = key_names();
  ASSERT_EQ(keys.size(), 41u);
  for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1].name, keys[i].name);
}

TEST(Vocabulary, KeywordsAndMenuTextsLookUpBothWays) {
  const struct {
    std::string keyword;
    std::string menu_text;
  } cases[] = {
      {"123", "123"},
      {"ALTF1", "Alt F1"},
      {"CREATENOT", "Finished - Don't Create"},
      {"DARK GRAY", "Dark Gray"},
      {"DEFINE/REMOVE", "Define/Remove"},
      {"F1", "F1"},
      {"F10", "F10"},
      {"FROMUNF", "from UNFORMATTED"},
      {"GE", "greater or equal to"},
      {"START/STOP", "Start/Stop"},
      {"ZSTRING", "ZString"},
      {"ALL", rule(6, "ALL", 5)},
      {"CONDITIONAL", rule(5, "CONDITIONAL", 4)},
      {"CONSTANT", rule(6, "CONSTANT", 6)},
      {"CURRENT", rule(6, "CURRENT", 7)},
      {"MAKE", rule(8, "MAKE", 8)},
      {"USERDEF", rule(4, "USER DEFINED", 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menu_text_for_keyword(c.keyword), c.menu_text) << c.keyword;
    EXPECT_EQ(keyword_for_menu_text(c.menu_text), c.keyword) << c.keyword;
  }
  // Walking every row makes the search reach each position, the first and last included, which the
  // sample above cannot promise.
  for (const auto& row : command_keywords()) {
    EXPECT_EQ(menu_text_for_keyword(row.keyword), row.menu_text) << row.keyword;
    EXPECT_EQ(keyword_for_menu_text(row.menu_text), row.keyword) << row.keyword;
  }
  // These sit close to real entries: ALTF is a prefix of ALTF1 and ALTF11 extends it. The last one
  // has 17 characters, more than the longest keyword's 13.
  for (std::string_view missing :
       {"", "alt f1", "ALTF", "ALTF11", "ZZZ", "0", "DARKGRAY", "DEFINE/REMOVE/X", "DEFINE/REMOVE/XYZ"}) {
    EXPECT_FALSE(menu_text_for_keyword(missing)) << missing;
  }
  // The longest menu text has 23 characters, so the last two probe just past that length and well
  // past it.
  for (std::string_view missing : {"", "ALT F1", "Alt F1 ", "Alt", "Dark Gray ",
                                   "Finished - Don't Create ", "Finished - Don't Create, then"}) {
    EXPECT_FALSE(keyword_for_menu_text(missing)) << missing;
  }
}

TEST(Vocabulary, KeyNamesAndScanCodes) {
  const struct {
    std::string_view name;
    std::uint8_t scan;
  } cases[] = {{"BACKSPACE", 0x0E}, {"CTRLPGUP", 0x84}, {"DEL", 0x53},   {"ENTER", 0x1C},
               {"ESC", 0x01},       {"FCHAIN", 0x5A},   {"FMENU", 0x58}, {"FLYTTITLE", 0x5B},
               {"TAB", 0x0F},       {"UP", 0x48}};
  for (const auto& c : cases) EXPECT_EQ(scan_code_for_key_name(c.name), c.scan) << c.name;
  // Only this direction holds for every row, because two names may share one scan code.
  for (const auto& key : key_names()) EXPECT_EQ(scan_code_for_key_name(key.name), key.scan_code);
  EXPECT_FALSE(scan_code_for_key_name("del"));
  EXPECT_FALSE(scan_code_for_key_name("CTRLRIGHTCTRLRIGHT"));
  EXPECT_FALSE(scan_code_for_key_name("F1"));

  // BACKTAB and TAB share 0x0F; the earlier row names it.
  EXPECT_EQ(key_name_for_scan_code(0x0F), "BACKTAB");
  EXPECT_EQ(key_name_for_scan_code(0x01), "ESC");
  EXPECT_EQ(key_name_for_scan_code(0x84), "CTRLPGUP");
  // The values are kept as int so that a failure prints a number; a std::uint8_t would be streamed
  // as a character.
  for (int unknown : {0x00, 0x02, 0x39, 0x99, 0xFF}) {
    EXPECT_FALSE(key_name_for_scan_code(static_cast<std::uint8_t>(unknown))) << unknown;
  }
}

TEST(Vocabulary, TypedCharactersCarryUsKeyboardScanCodes) {
  const struct {
    char c;
    std::uint8_t scan;
  } cases[] = {
      {' ', 0x3A},  {'"', 0x2B}, {'!', 0x02}, {'1', 0x02}, {'A', 0x1E}, {'a', 0x1E},
      {'b', 0x30},  {'=', 0x0D}, {'+', 0x0D}, {']', 0x1B}, {'}', 0x1B}, {'[', 0x1A},
      {'{', 0x1A},  {'\\', 0x2B}, {'|', 0x2B}, {'`', 0x29}, {'\'', 0x28}, {';', 0x27},
      {':', 0x27},  {'0', 0x0B}, {')', 0x0B}, {'-', 0x0C}, {'_', 0x0C}, {'/', 0x35},
      {'?', 0x35},  {'.', 0x34}, {'<', 0x33}, {'@', 0x03}, {'^', 0x07}, {'*', 0x09},
      {'Q', 0x10},  {'p', 0x19}, {'Z', 0x2C}, {'m', 0x32}, {'L', 0x26}, {'x', 0x2D},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_code_for_character(c.c), c.scan) << c.c;
  // Upper and lower case letters share their key.
  for (char c = 'A'; c <= 'Z'; ++c) {
    // Needed before the comparison, since two empty results would also compare equal.
    EXPECT_TRUE(scan_code_for_character(c));
    EXPECT_EQ(scan_code_for_character(c), scan_code_for_character(static_cast<char>(c + 32)));
  }
  int typed = 0;
  // The counter is an int because a char could never reach 256 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    if (scan_code_for_character(static_cast<char>(c))) ++typed;
  }
  // The characters 0x20 to 0x7D number 94; '~' at 0x7E is refused below.
  EXPECT_EQ(typed, 94);
  for (char outside : {'~', '\x7F', '\x1F', '\0', '\t', '\x80', '\xC4', '\xFF'}) {
    EXPECT_FALSE(scan_code_for_character(outside)) << int(outside);
  }
}

TEST(Vocabulary, ControlKeystrokes) {
  const struct {
    std::string_view name;
    std::uint8_t character, scan;
  } cases[] = {{"ESC", 0x1B, 0x01}, {"ENTER", 0x0D, 0x1C}, {"TAB", 0x09, 0x0F},
               {"BACKSPACE", 0x08, 0x0E}};
  for (const auto& c : cases) {
    const ControlKeystroke* key = control_keystroke_for_name(c.name);
    ASSERT_NE(key, nullptr) << c.name;
    EXPECT_EQ(key->character, c.character);
    EXPECT_EQ(key->scan_code, c.scan);
    // Compares addresses: both lookups must lead to the same table entry, not just to equal
    // values.
    EXPECT_EQ(control_keystroke_for_pair(c.character, c.scan), key);
  }
  EXPECT_EQ(control_keystroke_for_name("esc"), nullptr);
  EXPECT_EQ(control_keystroke_for_pair(0x0D, 0xFF), nullptr);
  // Each half belongs to a real key, ESC and ENTER, but the pair must match as a whole.
  EXPECT_EQ(control_keystroke_for_pair(0x1B, 0x1C), nullptr);
}

}  // namespace
}  // namespace lorvik::cmdfile
