/*
 * Checks how msgbank's parameters become a direction, an output name, a load mode and an export
 * range. The input name in upper case gives the direction, and name_output takes that direction
 * together with the parameters. The direction decides which switches are accepted and whether the
 * output ends in .HLP or .TXT. Tables of cases drive the first two tests, and the last one checks
 * the limits of a switch number.
 */
#include "msgbank/command_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/dos_name.h"

namespace lorvik::msgbank {
namespace {

TEST(CommandLine, DirectionFollowsTheTextAfterTheFirstDotOfTheLastComponent) {
  // In "A.B.TXT" the text after the first dot is "B.TXT", which matches neither TXT nor HLP, so
  // the name is invalid although it ends in .TXT.
  const std::vector<std::pair<std::string, Direction>> cases = {
      {"HELP.TXT", Direction::load},
      {"HELP.HLP", Direction::export_},
      {"HELP.TXTX", Direction::load},  // only three characters are compared
      {"HELP.HLPS", Direction::export_},
      {"HELP.HL", Direction::invalid},
      {"HELP", Direction::invalid},
      {"HELP.DOC", Direction::invalid},
      {"..\\HELP.HLP", Direction::export_},  // a directory's '.' is no extension
      {"A.B.TXT", Direction::invalid},
      {"DIR.TXT\\HELP.HLP", Direction::export_},
      {"DIR.TXT/HELP", Direction::invalid},
      {"./SUB.D/HELP.TXT", Direction::load},
  };
  for (const auto& [name, direction] : cases) {
    EXPECT_EQ(direction_of(name), direction) << name;
  }
}

struct NamingCase {
  std::vector<std::string> parameters;
  std::string output_name;
  // Compared only for a load; the export rows hold ask as a filler.
  LoadMode mode;
  // Empty when no range was given, and also for a start of -1.
  std::optional<ExportRange> range;
  // When this is not empty, the error is all that is compared, and the output name in the row has
  // no effect.
  std::string error;
};

const std::string kLoadSwitch = " Error:   Invalid Argument. Switch must be +C or -C\r\n";
const std::string kExportSwitch = " Error:   Usage is /S:<Starting index>,<Number of records>\r\n";

TEST(CommandLine, NamingAndSwitches) {
  constexpr LoadMode ask = LoadMode::ask;
  constexpr LoadMode create = LoadMode::create;
  constexpr LoadMode no_create = LoadMode::no_create;
  // The output extension replaces what follows the last dot of the last component: "OUT..X" gives
  // "OUT..HLP". The direction goes by the first dot instead. A final parameter that begins with
  // neither a sign nor a slash is a name, so "C" gives "C.HLP". Range numbers stop at the first
  // character that is no digit, so "12abc,3x" is 12 and 3, and an empty number is 0.
  const std::vector<NamingCase> cases = {
      {{"HELP.TXT"}, "HELP.HLP", ask, {}, ""},
      {{"HELP.TXT", "+C"}, "HELP.HLP", create, {}, ""},
      {{"help.txt", "+c"}, "HELP.HLP", create, {}, ""},
      {{"HELP.TXT", "-c"}, "HELP.HLP", no_create, {}, ""},
      {{"HELP.TXT", "+Cxyz"}, "HELP.HLP", create, {}, ""},
      {{"HELP.TXT", "NEW", "-C"}, "NEW.HLP", no_create, {}, ""},
      {{"HELP.TXT", "new.dat"}, "NEW.HLP", ask, {}, ""},
      {{"HELP.TXT", "A", "B"}, "B.HLP", ask, {}, ""},  // the second is not used
      {{"HELP.TXT", "..\\OUT"}, "..\\OUT.HLP", ask, {}, ""},
      {{"HELP.TXT", ".\\sub\\out.x", "+C"}, ".\\SUB\\OUT.HLP", create, {}, ""},
      {{"HELP.TXT", "../sub/out"}, "../SUB/OUT.HLP", ask, {}, ""},
      {{"HELP.TXT", "OUT."}, "OUT.HLP", ask, {}, ""},
      {{"HELP.TXT", "a.b\\out"}, "A.B\\OUT.HLP", ask, {}, ""},
      {{"HELP.TXT", "tmp/a.b/out.x"}, "TMP/A.B/OUT.HLP", ask, {}, ""},
      {{"HELP.TXT", "OUT..X"}, "OUT..HLP", ask, {}, ""},
      {{"D.TXT\\HELP.HLP"}, "D.TXT\\HELP.TXT", ask, {}, ""},
      {{"MY$HELP.TXT"}, "MY$HELP.HLP", ask, {}, ""},
      {{"HELP.TXT", "/S:1,2"}, "HELP.HLP", ask, {}, kLoadSwitch},
      {{"HELP.TXT", "+X"}, "HELP.HLP", ask, {}, kLoadSwitch},
      {{"HELP.TXT", "-"}, "HELP.HLP", ask, {}, kLoadSwitch},
      {{"HELP.TXT", "OUT", "C"}, "C.HLP", ask, {}, ""},
      {{"HELP.HLP", "OUT"}, "OUT.TXT", ask, {}, ""},
      {{"HELP.HLP", "/S:100,10"}, "HELP.TXT", ask, ExportRange{100, 10}, ""},
      {{"HELP.HLP", "OUT", "/s:5,1"}, "OUT.TXT", ask, ExportRange{5, 1}, ""},
      {{"HELP.HLP", "/S: +7,-2"}, "HELP.TXT", ask, ExportRange{7, -2}, ""},
      {{"HELP.HLP", "/S:12abc,3x"}, "HELP.TXT", ask, ExportRange{12, 3}, ""},
      {{"HELP.HLP", "/S:,"}, "HELP.TXT", ask, ExportRange{0, 0}, ""},
      {{"HELP.HLP", "/S:1,2,3"}, "HELP.TXT", ask, ExportRange{1, 2}, ""},
      {{"HELP.HLP", "/S:-1,5"}, "HELP.TXT", ask, {}, ""},  // -1: every message
      {{"HELP.HLP", "+C"}, "HELP.TXT", ask, {}, kExportSwitch},
      {{"HELP.HLP", "/S:100"}, "HELP.TXT", ask, {}, kExportSwitch},
      {{"HELP.HLP", "/S"}, "HELP.TXT", ask, {}, kExportSwitch},
      {{"HELP.HLP", "/S;1,2"}, "HELP.TXT", ask, {}, kExportSwitch},
      {{"HELP.HLP", "/T:1,2"}, "HELP.TXT", ask, {}, kExportSwitch},
  };
  for (const NamingCase& c : cases) {
    // The direction is taken from the upper-case name, which is how "help.txt" counts as a load.
    const std::string upper_input = platform::to_upper_ascii(c.parameters[0]);
    const Direction direction = direction_of(upper_input);
    const Naming naming = name_output(c.parameters, upper_input, direction);
    const std::string what = ::testing::PrintToString(c.parameters);
    EXPECT_EQ(naming.error, c.error) << what;
    if (!c.error.empty()) continue;
    EXPECT_EQ(naming.output_name, c.output_name) << what;
    if (direction == Direction::load) {
      EXPECT_EQ(naming.mode, c.mode) << what;
    }
    // Both sides must agree before the values are read, because naming.range is dereferenced
    // below. A mismatch ends the whole test, not just this case.
    ASSERT_EQ(naming.range.has_value(), c.range.has_value()) << what;
    if (c.range) {
      EXPECT_EQ(naming.range->start, c.range->start) << what;
      EXPECT_EQ(naming.range->count, c.range->count) << what;
    }
  }
}

// Values out of range stop at the nearest limit and do not wrap: 2147483648 is one too many and
// gives 2147483647. The long rows of nines would overflow 64 bits as well. Text without digits
// gives 0.
TEST(CommandLine, SwitchNumbersAreHeldToThirtyTwoBits) {
  constexpr auto kHighest = std::numeric_limits<std::int32_t>::max();
  constexpr auto kLowest = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(switch_number("2147483647"), kHighest);
  EXPECT_EQ(switch_number("2147483648"), kHighest);
  EXPECT_EQ(switch_number("99999999999999999999999"), kHighest);
  EXPECT_EQ(switch_number("-2147483648"), kLowest);
  EXPECT_EQ(switch_number("-99999999999999999999999"), kLowest);
  EXPECT_EQ(switch_number(""), 0);
  EXPECT_EQ(switch_number("-"), 0);
}

}  // namespace
}  // namespace lorvik::msgbank
