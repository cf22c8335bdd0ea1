// The line editor: what each key does to the field, in overwrite and insert
// mode, and what is drawn.
#include "upgrade/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorvik::upgrade {
namespace {

using platform::Key;
namespace scan = platform::scan;

Key ch(char c) { return Key{static_cast<std::uint8_t>(c), 0}; }
// Character code 0 marks a key known by its scan code alone. ch makes the opposite kind, a
// character with scan code 0.
Key sc(std::uint8_t code) { return Key{0, code}; }
const Key kEnterKey{13, scan::enter};
const Key kEscKey{27, scan::escape};
// Both halves matter: this key deletes, while the last case of the table sends the same byte with
// scan code 0 and expects no more than a move left.
const Key kBackspace{8, scan::backspace};

std::vector<Key> typed(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(ch(c));
  return keys;
}

struct Case {
  // Becomes the suffix of the test's name, so it must be unique in the list and hold nothing but
  // letters, digits and underscores, as GoogleTest requires.
  const char* what;
  // Its length is the width of the field, and each expected value has that length too: insert
  // pushes the last character out, and a deletion brings in a blank at the end.
  std::string start;
  std::vector<Key> keys;  // Enter is added at the end
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and names the case in a failure message
// instead of dumping the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class EditorCase : public ::testing::TestWithParam<Case> {};

TEST_P(EditorCase, GivesTheField) {
  const Case& c = GetParam();
  std::vector<Key> keys = c.keys;
  keys.push_back(kEnterKey);
  platform::ScriptedTerminal terminal(keys);
  std::string field = c.start;
  // Should the script run dry, the substitute Esc ends the edit with a code other than kEnter, so
  // the test fails instead of reading an empty key.
  const std::uint8_t ending = edit_field(
      field, [&] { return terminal.read_key().value_or(kEscKey); }, terminal);
  EXPECT_EQ(ending, kEnter);
  EXPECT_EQ(field, c.expected);
  // Keys would be left over if the edit had ended before the Enter added above.
  EXPECT_EQ(terminal.keys_left(), 0u);
}

// Positions count from 0. In the del case two rights reach 2, del takes out 'c' to give "abd " and
// steps back to 1, and X then replaces 'b': "aXd ". Backspace after "abc" goes from 3 to 2,
// deletes there and, like del, steps left once more, so X lands at 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditorCase,
    ::testing::Values(
        Case{"typing_overwrites_from_the_start", "abcdef", typed("XY"), "XYcdef"},
        Case{"typing_past_the_end_keeps_replacing_the_last_place", "    ", typed("ABCDEF"),
             "ABCF"},
        Case{"insert_moves_the_rest_right_and_loses_the_last", "abcd",
             std::vector<Key>{sc(scan::insert)} + typed("XY"), "XYab"},
        Case{"insert_toggles_back_to_overwrite", "abcd",
             std::vector<Key>{sc(scan::insert), ch('X'), sc(scan::insert), ch('Y')}, "XYbc"},
        Case{"home_then_del_removes_the_first_and_blanks_the_last", "abcd",
             std::vector<Key>{sc(scan::end), sc(scan::home), sc(scan::del)}, "bcd "},
        Case{"del_moves_the_position_left_afterwards", "abcd",
             std::vector<Key>{sc(scan::right), sc(scan::right), sc(scan::del), ch('X')}, "aXd "},
        Case{"backspace_moves_left_then_deletes_as_del", "abc   ",
             typed("abc") + std::vector<Key>{kBackspace, ch('X')}, "aX    "},
        Case{"backspace_at_the_start_deletes_the_first", "abc",
             std::vector<Key>{kBackspace}, "bc "},
        Case{"end_goes_to_the_end_of_the_text", "ab    ",
             std::vector<Key>{sc(scan::end), ch('X')}, "abX   "},
        Case{"end_in_a_full_field_goes_to_the_last_place", "abcd",
             std::vector<Key>{sc(scan::end), ch('X')}, "abcX"},
        Case{"end_never_moves_backward", "a     ",
             std::vector<Key>{sc(scan::right), sc(scan::right), sc(scan::right), sc(scan::end),
                              ch('X')},
             "a  X  "},
        Case{"left_stops_at_the_first_place", "abc",
             std::vector<Key>{sc(scan::left), sc(scan::left), ch('X')}, "Xbc"},
        Case{"right_stops_at_the_last_place", "abc",
             std::vector<Key>{sc(scan::right), sc(scan::right), sc(scan::right), ch('X')}, "abX"},
        Case{"ignored_keys_change_nothing", "abc",
             std::vector<Key>{sc(scan::right), sc(scan::up), sc(scan::down), sc(scan::page_up),
                              sc(scan::page_down), sc(scan::ctrl_left), sc(scan::ctrl_right),
                              sc(scan::ctrl_end), sc(scan::ctrl_page_down), sc(scan::ctrl_home),
                              sc(scan::ctrl_page_up), ch('X')},
             "aXc"},
        Case{"another_code_0_key_moves_left", "abc",
             std::vector<Key>{sc(scan::right), sc(scan::right), sc(0x3B), ch('X')}, "aXc"},
        Case{"a_backspace_byte_without_scan_code_only_moves_left", "abc",
             std::vector<Key>{sc(scan::right), Key{8, 0}, ch('X')}, "Xbc"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.what); });

TEST(LineEditor, EscEndsTheEditAndKeepsWhatWasTyped) {
  platform::ScriptedTerminal terminal({ch('Q'), kEscKey});
  std::string field = "ab";
  // The key is dereferenced unchecked, so the script has to finish with a key that ends the edit.
  EXPECT_EQ(edit_field(field, [&] { return *terminal.read_key(); }, terminal), kEscape);
  EXPECT_EQ(field, "Qb");
}

TEST(LineEditor, DrawsTheFieldAndShowsInsertModeByTheCursorShape) {
  platform::ScriptedTerminal terminal({ch('a'), sc(scan::insert), ch('b'), kEnterKey});
  std::string field = "   ";
  edit_field(field, [&] { return *terminal.read_key(); }, terminal);
  using D = platform::ScriptedTerminal::Draw;
  EXPECT_EQ(terminal.fields(), 1);
  // One draw comes before the first key and one after each key but Enter. The insert key changes
  // no text, yet the field is drawn again, hence "a  " twice.
  EXPECT_EQ(terminal.draws(), (std::vector<D>{{"   ", 0}, {"a  ", 1}, {"a  ", 1}, {"ab ", 2}}));
  using S = platform::CursorShape;
  EXPECT_EQ(terminal.shapes(),
            (std::vector<S>{S::overwrite, S::overwrite, S::insert, S::insert, S::insert}));
}

}  // namespace
}  // namespace lorvik::upgrade
