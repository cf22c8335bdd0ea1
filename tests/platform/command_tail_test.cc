/*
 * Checks how a command tail is split into parameters and how one is built from arguments. Both
 * rules group with double quotes but differ on backslashes: under quotes_group a backslash escapes
 * a quote and otherwise stands for itself, under backslash_escapes it gives way to the character
 * after it. The last two tests take an argv to parameters through program_parameters.
 */
#include "platform/command_tail.h"

#include <gtest/gtest.h>

namespace lorvik::platform {
namespace {

using Params = std::vector<std::string>;

struct SplitCase {
  const char* tail;
  TailRule rule;
  Params expected;
};
// GoogleTest finds this function by argument-dependent lookup and prints a failing parameter with
// it; the brackets make blanks at the ends of a tail visible.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << (c.rule == TailRule::quotes_group ? "quotes group: " : "backslash escapes: ") << '['
      << c.tail << ']';
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SplitsByTheProgramsRule) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(split_command_tail(c.tail, c.rule), c.expected) << "tail: " << c.tail;
}

constexpr TailRule Q = TailRule::quotes_group;
constexpr TailRule B = TailRule::backslash_escapes;

// Quotes may open in the middle of a parameter: a"b c"d gives the single parameter ab cd. A bare
// pair of quotes gives one empty parameter, while an empty tail gives none.
INSTANTIATE_TEST_SUITE_P(
    Tails, SplitTest,
    ::testing::Values(
        SplitCase{"", Q, {}}, SplitCase{"   \t ", B, {}},
        SplitCase{"A.LKA  \tB.LKC", Q, {"A.LKA", "B.LKC"}},
        SplitCase{"\"my file.lka\" out", Q, {"my file.lka", "out"}},
        SplitCase{"a\"b c\"d", Q, {"ab cd"}},
        SplitCase{"..\\dir\\A.LKA", Q, {"..\\dir\\A.LKA"}},
        SplitCase{"say\\\"hi", Q, {"say\"hi"}},
        SplitCase{"\"a\\\" b\"", Q, {"a\" b"}},
        SplitCase{"trailing\\", Q, {"trailing\\"}},
        SplitCase{"\"\"", Q, {""}},
        SplitCase{"/D:C:\\\\DATA", B, {"/D:C:\\DATA"}},
        SplitCase{"/D:C:\\DATA", B, {"/D:C:DATA"}},
        SplitCase{"/V:\"Sales by region\" /O:x", B, {"/V:Sales by region", "/O:x"}},
        SplitCase{"a\\ b", B, {"a b"}},
        SplitCase{"\"q\\\"uote\"", B, {"q\"uote"}},
        SplitCase{"end\\", B, {"end"}},
        SplitCase{"\"open quote runs on", B, {"open quote runs on"}}));

TEST(BuildTail, QuotesArgumentsWithBlanksAndJoinsWithOneBlank) {
  EXPECT_EQ(build_command_tail(Params{"/F:My File", "/O:out", "a\tb"}),
            "\"/F:My File\" /O:out \"a\tb\"");
  EXPECT_EQ(build_command_tail(Params{}), "");
}

TEST(BuildTail, ShellQuotedBackslashesSurviveTheTranslatorRule) {
  // What a Linux shell passes for '/D:C:\\DATA'.
  char prog[] = "deftrans";
  // The argument itself holds two backslashes, and the escape rule leaves one.
  char arg[] = "/D:C:\\\\DATA";
  char* argv[] = {prog, arg, nullptr};
  EXPECT_EQ(program_parameters(2, argv, TailRule::backslash_escapes), Params{"/D:C:\\DATA"});
}

TEST(BuildTail, ArgumentWithBlankComesBackWhole) {
  char prog[] = "keycomp";
  char arg[] = "my file.lka";
  char* argv[] = {prog, arg, nullptr};
  // Split without quotes, the tail would give two parameters, my and file.lka.
  EXPECT_EQ(program_parameters(2, argv, TailRule::quotes_group), Params{"my file.lka"});
}

}  // namespace
}  // namespace lorvik::platform
