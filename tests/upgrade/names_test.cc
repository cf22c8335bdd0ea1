// The name rules of release 4 and the replacement table.
#include "upgrade/names.h"

#include <gtest/gtest.h>

#include <string>

namespace lorvik::upgrade {
namespace {

// Gives a name in its stored form: filled up with blanks to kNameWidth, and cut there if it is
// longer.
std::array<char, kNameWidth> name(std::string_view text) {
  std::array<char, kNameWidth> n;
  n.fill(' ');
  std::copy(text.begin(), text.begin() + std::min(text.size(), kNameWidth), n.begin());
  return n;
}

// Keeps the trailing blanks, so comparisons check the full width and the padding too.
std::string text(const std::array<char, kNameWidth>& n) { return std::string(n.data(), n.size()); }

TEST(NameRules, WhatIsInvalid) {
  struct Case {
    std::string name;
    bool invalid;
  };
  // Blanks, hyphens, underscores, dollar signs and digits are allowed inside a name. The empty
  // text becomes a name of blanks only, which is invalid.
  for (const Case& c :
       {Case{"CUSTOMERS", false}, Case{"Order lines", false}, Case{"Qty2", false},
        Case{"a-b_c$d", false}, Case{"1990SALES", true}, Case{" LEADING", true},
        Case{"\tTAB", true}, Case{"", true}, Case{"SALES:1990", true}, Case{"A.B", true},
        Case{"A,B", true}, Case{"AMT(1)", true}, Case{"X)", true}, Case{"MAIL@HOME", true},
        Case{"UP^", true}, Case{"WHAT?", true}}) {
    EXPECT_EQ(name_is_invalid(name(c.name)), c.invalid) << c.name;
  }
  // The twentieth byte counts too.
  EXPECT_TRUE(name_is_invalid(name("ABCDEFGHIJKLMNOPQRS?")));
}

TEST(NameRules, WhyANameIsInvalid) {
  struct Case {
    std::string name;
    std::string why;
  };
  // An empty reason means a valid name. 9(X breaks two rules, and the one about the first
  // character is reported first.
  for (const Case& c : {Case{"CUSTOMERS", ""}, Case{"", "a name may not be blank"},
                        Case{"1990SALES", "a name may not begin with a digit"},
                        Case{" LEADING", "a name may not begin with a blank"},
                        Case{"\tTAB", "a name may not begin with a white-space character"},
                        Case{"AMT(1)", "'(' is not allowed in a name"},
                        Case{"9(X", "a name may not begin with a digit"},
                        Case{"ABCDEFGHIJKLMNOPQRS?", "'?' is not allowed in a name"}}) {
    EXPECT_EQ(why_invalid(name(c.name)), c.why) << c.name;
  }
}

TEST(ReplacementTable, FixNameReplacesUpToTheLastNonBlank) {
  // fix_name changes the name in place and returns true while it is still invalid. A new table
  // replaces nothing until set is called.
  ReplacementTable table;
  table.set(':', '_');
  table.set('(', ' ');
  table.set(')', ' ');
  auto n = name("SALES:1990");
  EXPECT_FALSE(table.fix_name(n));
  EXPECT_EQ(text(n), "SALES_1990          ");
  n = name("AMT(1)");
  EXPECT_FALSE(table.fix_name(n));
  // Both brackets become blanks; the second one merges with the padding.
  EXPECT_EQ(text(n), "AMT 1               ");
  // Characters without a replacement stay, and the name stays invalid.
  n = name("A.B:C");
  EXPECT_TRUE(table.fix_name(n));
  EXPECT_EQ(text(n), "A.B_C               ");
  // Nothing here can be replaced, and a leading digit is beyond the table.
  n = name("1990SALES");
  EXPECT_TRUE(table.fix_name(n));
}

TEST(GlobalCharacter, GoesFirstAndATwentyCharacterNameLosesItsLast) {
  auto n = name("1990SALES");
  prefix_global_character(n, 'X');
  EXPECT_EQ(text(n), "X1990SALES          ");
  EXPECT_FALSE(name_is_invalid(n));
  // A full name: the first 19 characters move along by one and the final 0 is lost.
  n = name("12345678901234567890");
  prefix_global_character(n, 'X');
  EXPECT_EQ(text(n), "X1234567890123456789");
}

}  // namespace
}  // namespace lorvik::upgrade
