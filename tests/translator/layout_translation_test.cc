// DEFTRANS /L: the report frame, and the failures of a layout translation.
#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "platform/fault_env.h"

namespace lorvik::translator::testing {
namespace {

// One row of the frame table: a layout file as bytes and the command file section its frame must
// give. The Bytes chains in the table turn into plain strings here, so a row is fixed before its
// test runs.
struct FrameCase {
  const char* what;
  std::string bytes;
  std::string frame;
};
// gtest finds this by argument-dependent lookup and prints the row's description; without it a
// failing parameter would be shown as a dump of the struct's memory.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.what; }

class LayoutFrame : public LayoutTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(LayoutFrame, IsWrittenAsRead) {
  // These layouts end their item list at once with 255, so what is left of the command file is the
  // fixed start and end lines, the frame and the items heading.
  const RunResult r = translate(GetParam().bytes);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printable(r.console), printable(kTranslatedConsole));
  EXPECT_EQ(printable(output()),
            printable(kFaster + GetParam().frame + kItemsComment + kSlower));
}

// Built at startup by comment(), above the table that uses it. The three dimension numbers of a
// row follow directly on its last line.
const std::string kFrameStart = comment("Initialize report and set report dimensions") +
                                ".REPORT.\r\n.MANAGE. .RELEASE. .ESC.\r\n.DIMENSIONS.\r\n";
const std::string kSwitchesComment = comment("Define global report print switches");

// The words of a frame come in the order dimension 1, dimension 2, switches, dimension 3. Only a
// dimension 3 above 1 is followed by four extra words; heading, footer and attributes come last.
// Switch bit 0 answers FORMFEED and bit 2 SUPPRESS, so 5 = 1 + 4 gives YES twice, while 2 gives NO
// twice and only steers the answer after extra 1. Of the attributes the low byte counts: 0xFF45
// has three bits set in 0x45 and gives three keywords, and 0x0100 gives no attribute section.
INSTANTIATE_TEST_SUITE_P(
    Frames, LayoutFrame,
    ::testing::Values(
        FrameCase{"switches 5 answer YES twice; attributes in the high byte only are not written",
                  Bytes().version("lyt4.2").frame(10, 20, 5, 0, 0, 0x0100).b(255),
                  kFrameStart + "\" 10\" .ENTER. \r\n\" 20\" .ENTER. \r\n\"  1\" .ENTER. \r\n" +
                      kSwitchesComment +
                      ".SWITCHES.\r\n.FORMFEED. .YES.\r\n.SUPPRESS. .YES. .ESC.\r\n"},
        FrameCase{"dimension 3 of 2 and extra 1 of 1: seven numbers, no answer between",
                  Bytes().version("lyt4.2").w(10).w(20).w(0).w(2).w(1).w(7).w(8).w(9)
                      .w(0).w(0).w(0).b(255),
                  kFrameStart +
                      "\" 10\" .ENTER. \r\n\" 20\" .ENTER. \r\n\"  2\" .ENTER. \r\n"
                      "\"  1\" .ENTER. \r\n\"  7\" .ENTER. \r\n\"  8\" .ENTER. \r\n"
                      "\"  9\" .ENTER. \r\n" +
                      kSwitchesComment +
                      ".SWITCHES.\r\n.FORMFEED. .NO.\r\n.SUPPRESS. .NO. .ESC.\r\n"},
        FrameCase{"extra 1 above 1 with switch bit 1 set answers NO",
                  Bytes().version("lyt4.2").w(10).w(20).w(2).w(2).w(3).w(-7).w(8).w(1234)
                      .w(0).w(0).w(0).b(255),
                  kFrameStart +
                      "\" 10\" .ENTER. \r\n\" 20\" .ENTER. \r\n\"  2\" .ENTER. \r\n"
                      "\"  3\" .ENTER. \r\n.NO.\r\n\" -7\" .ENTER. \r\n\"  8\" .ENTER. \r\n"
                      "\"1234\" .ENTER. \r\n" +
                      kSwitchesComment +
                      ".SWITCHES.\r\n.FORMFEED. .NO.\r\n.SUPPRESS. .NO. .ESC.\r\n"},
        FrameCase{"extra 1 above 1 with switch bit 1 clear answers YES",
                  Bytes().version("lyt4.2").w(10).w(20).w(1).w(5).w(2).w(7).w(8).w(9)
                      .w(0).w(0).w(0).b(255),
                  kFrameStart +
                      "\" 10\" .ENTER. \r\n\" 20\" .ENTER. \r\n\"  5\" .ENTER. \r\n"
                      "\"  2\" .ENTER. \r\n.YES.\r\n\"  7\" .ENTER. \r\n\"  8\" .ENTER. \r\n"
                      "\"  9\" .ENTER. \r\n" +
                      kSwitchesComment +
                      ".SWITCHES.\r\n.FORMFEED. .YES.\r\n.SUPPRESS. .NO. .ESC.\r\n"},
        FrameCase{"printer attributes in their keyword order",
                  Bytes().version("lyt2.0").frame(66, 80, 0, 0, 0, 0xFF45).b(255),
                  kFrameStart + "\" 66\" .ENTER. \r\n\" 80\" .ENTER. \r\n\"  1\" .ENTER. \r\n" +
                      kSwitchesComment +
                      ".SWITCHES.\r\n.FORMFEED. .NO.\r\n.SUPPRESS. .NO. .ESC.\r\n" +
                      comment("Define report printer attributes") +
                      ".ATTRIBUTE. .BOLD. .UNDERLINE. .USER3. .ESC.\r\n"}));

// Layouts that are not converted: what the console says; no command file
// is left.
struct FailureCase {
  // Shown by PrintTo when a row fails, so it has to tell the rows apart.
  const char* what;
  std::string bytes;
  // Tells how far the run came: a bad version stops before any progress message, a cut frame after
  // the first, a bad item after both.
  std::string console;  // after the banner
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class LayoutFailure : public LayoutTest, public ::testing::WithParamInterface<FailureCase> {};

// Each row runs in a fresh fixture, so a Deftrans.lka found afterwards could only come from this
// failed run.
TEST_P(LayoutFailure, EndsTheRunWithItsMessage) {
  const RunResult r = translate(GetParam().bytes);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console), printable(kBannerText + GetParam().console));
  EXPECT_FALSE(exists("Deftrans.lka"));
}

// Must stay above kInvalidItems, which is built from it: strings in one source file are
// initialized from top to bottom.
const std::string kItemsRead = "Extracting layout dimensions...Extracting layout items...";
// Bad content in an item gives two messages, first that the layout is invalid, then that the
// conversion failed. Items that simply stop give only the second.
const std::string kInvalidItems = kItemsRead + "Invalid Layout File.Error Converting Layout File.";
// A layout of one group holding `items`.
std::string in_group(const Bytes& items) {
  // Code 48 opens the group and 254 closes it; 255 then ends the item list of the whole file. The
  // caller's bytes go in between unchanged, so they must be complete items without an end code of
  // their own, except where the row is meant to fail.
  return Bytes(plain_layout())
      .b(48).w(1).w(1).w(0).b(0).w(0).name("Region").b(0).b(0).b(0)
      .raw(items.str())
      .b(254)
      .b(255);
}

// The rows follow the order of reading: version, frame, then items. The cut frame has dimensions
// 66 and 80 and switches 0, and ends where dimension 3 is due. The rows using in_group need an
// open group around their item, so that the bad operator 16, function 1 or summary reference is
// what stops the run.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutFailure,
    ::testing::Values(
        FailureCase{"another version", Bytes().version("lyt3.0").frame(1, 1, 0, 0, 0, 0).b(255),
                    "Invalid Layout File."},
        FailureCase{"too short for a version", "ab", "Invalid Layout File."},
        FailureCase{"frame cut after dimension 2", Bytes().version("lyt4.2").w(66).w(80).w(0),
                    "Extracting layout dimensions...Error Converting Layout File."},
        FailureCase{"an unknown item code", Bytes(plain_layout()).b(20).b(255), kInvalidItems},
        FailureCase{"items without their end code", Bytes(plain_layout()).b(47).w(1).w(1).w(0),
                    kItemsRead + "Error Converting Layout File."},
        FailureCase{"a summary function outside the table",
                    Bytes(plain_layout()).b(80).w(1).w(1).w(0).b(0).w(1).name("Amount").b(0).b(7)
                        .b(0).b(255),
                    kInvalidItems},
        FailureCase{"a group summary outside any group",
                    Bytes(plain_layout()).b(64).w(1).w(1).w(0).b(0).w(1).name("Amount").b(0).b(59)
                        .b(0).b(255),
                    kInvalidItems},
        FailureCase{"an operator outside the table",
                    in_group(Bytes().b(113).w(1).w(1).w(0).b(0).w(-1).b(0).b(0)
                                 .w(-1).w(1).w(1).w(0).w(0).name("A").b(0).w(0)
                                 .w(1).w(1).w(0).w(0).name("B").b(0).w(0).w(16)
                                 .b(0)),
                    kInvalidItems},
        FailureCase{"an operand function outside the table",
                    in_group(Bytes().b(113).w(1).w(1).w(0).b(0).w(-1).b(0).b(0)
                                 .w(1).w(1).w(0).w(0).name("A").b(1).w(0)
                                 .b(0)),
                    kInvalidItems},
        FailureCase{"a reference to a group summary not read before",
                    in_group(Bytes().b(113).w(1).w(1).w(0).b(0).w(-1).b(0).b(0)
                                 .w(1).w(0).w(0).b(0).w(0)
                                 .b(0)),
                    kInvalidItems}));

TEST_F(LayoutTest, AFailedWriteEndsTheTranslation) {
  // A small layout whose command file does not fit, and a large one whose
  // command file fails long before its end.
  Bytes large(plain_layout());
  // The 5 is the length of "Sales", whose bytes follow without a terminator; a different text
  // needs its length changed with it.
  for (int i = 0; i < 500; ++i) large.b(47).w(1).w(1).w(0).b(0).w(5).w(0).raw("Sales");
  large.b(255);
  for (const std::string& bytes :
       {Bytes(plain_layout()).b(47).w(1).w(1).w(0).b(0).w(5).w(0).raw("Sales").b(255).str(),
        large.str()}) {
    // The good run comes first because its command file is what the failed run must leave alone.
    // It also proves that the layout itself is valid, so the later failure can only come from the
    // writes.
    ASSERT_EQ(translate(bytes).status, 0);
    const std::string whole = output();
    platform::FaultEnv env(platform::Env::host());
    // The limit lies 100 bytes past the opening lines, still inside the text of the frame. Both
    // layouts share that frame, so they hit the limit at the same place however many items follow.
    env.fail_writes_after(kFaster.size() + 100);
    const RunResult r = translate(bytes, &env);
    EXPECT_EQ(r.status, 1);
    // Both progress messages are expected although the limit falls in the frame's text: the
    // failure is reported only after the items have been started.
    EXPECT_EQ(printable(r.console),
              printable(kBannerText + kItemsRead + "Error Converting Layout File."));
    // The command file of the good run is as it was.
    EXPECT_EQ(output(), whole);
    // One command file means that the failed run left no partial second file beside the good one.
    EXPECT_EQ(command_files().size(), 1u);
  }
}

}  // namespace
}  // namespace lorvik::translator::testing
