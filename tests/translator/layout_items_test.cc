// DEFTRANS /L: the items of a layout, groups and summaries, as keystrokes.
#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace lorvik::translator::testing {
namespace {

// Tests of how the item list of a layout becomes keystrokes. A test builds layout bytes behind the
// plain frame, translates them through LayoutTest and looks at the command file, either whole or
// for the part it is about. The parameterized suite covers page headings, report fields, constant
// texts and page footers one list at a time. The separate tests cover what depends on several
// items together: list order, groups and their summaries, nesting, release 2 bytes and summary
// expressions. The item() and named() helpers supply the common start of an item, and each test
// appends the rest by hand in file order.
struct ItemsCase {
  const char* what;
  std::string items;     // the item list after the plain frame, end code included
  std::string expected;  // what follows the comment "Define report items"
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ItemsCase. A failing case is then shown by its description and not by a dump of the struct.
void PrintTo(const ItemsCase& c, std::ostream* os) { *os << c.what; }

// WithParamInterface adds the parameter to the existing fixture, so these cases share translate()
// with the plain TEST_F tests on LayoutTest.
class LayoutItems : public LayoutTest, public ::testing::WithParamInterface<ItemsCase> {};

// The frame is the same for every case, so a difference in the output comes from the items. The
// checks are EXPECTs, so a wrong status still shows the console and the command file that came
// with it.
TEST_P(LayoutItems, AreWrittenAsKeystrokes) {
  const RunResult r = translate(plain_layout().str() + GetParam().items);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printable(r.console), printable(kTranslatedConsole));
  EXPECT_EQ(printable(output()), printable(plain_command_file(GetParam().expected)));
}

// These lines introduce the steps of one item. The expected strings keep a fixed order: text, then
// mask, then position, then name, then attributes, and a step that an item does not need leaves
// out its comment as well.
const std::string kPositionComment = comment("Position the item on the report");
const std::string kTextComment = comment("Specify item text");
const std::string kMaskComment = comment("Specify item value mask");
const std::string kNameComment = comment("Specify item name");
const std::string kAttributeComment = comment("Specify item attributes");

// Item bytes: code and header of an unnamed item at positions p1, p2.
Bytes item(int code, int p1, int p2, int flags = 0) {
  // The last byte says whether an item name follows; 0 means none. The caller appends what the
  // item code needs after that. This header fits release 4.2 only, as release 2 items have no name
  // byte.
  return Bytes().b(code).w(p1).w(p2).w(flags).b(0);
}
// The same header with the name byte set to 1 and the name behind it. The name is the item's own,
// such as "Total Due", and is separate from the field name that the caller adds later.
Bytes named(int code, int p1, int p2, int flags, std::string_view name) {
  return Bytes().b(code).w(p1).w(p2).w(flags).b(1).name(name);
}

// One letter fills each piece of the split at 70 characters: 70 a, 70 b and the remaining 10 c. A
// cut at any other place would show as two letters in one piece.
const std::string k150 = std::string(70, 'a') + std::string(70, 'b') + std::string(10, 'c');

// Flags 0x1005 hold value kind 2 (0x1000 >> 11), so a mask is asked, and bits 0x01 and 0x04, which
// give BOLD and UNDERLINE. Position -3 is typed as "+3" and two DELs, while 1000 simply outgrows
// the three-column width. Names and masks are padded to 20 characters. Only the last piece of a
// long text gets ENTER. To pick a text for its attributes, its first 18 characters stand in quotes
// between percent signs; there a percent sign is escaped and a quote is not, the reverse of typed
// text.
INSTANTIATE_TEST_SUITE_P(
    Items, LayoutItems,
    ::testing::Values(
        ItemsCase{"a page heading text answers the page heading value first",
                  item(31, 1, 10).w(5).w(0).raw("Sales").b(255),
                  comment("Add page headings") +
                      ".PAGE. .HEADING. .ADD.\r\n"
                      ".CONSTANT.\r\n"
                      "\"  2\" .ENTER.\r\n" +
                      kTextComment + "\"Sales\" .ENTER.\r\n" + kPositionComment +
                      "\"  1\" .ENTER.\r\n"
                      "\" 10\" .ENTER. .ESC.\r\n"
                      ".ESC. .ESC. .ESC.\r\n"},
        ItemsCase{"a named report field with a mask, attributes and a negative position",
                  named(32, -3, 1000, 0x1005, "Total Due").w(0).name("Amount").b(1).name("ZZ9.99")
                      .b(255),
                  comment("Add report fields") + ".FIELD. .ADD.\r\n" +
                      comment("Select field from menu") + "%Amount              %\r\n" +
                      kMaskComment + "\"ZZ9.99              \" .ENTER. \r\n" + kPositionComment +
                      "\"+3\" .DEL. .DEL. .ENTER.\r\n"
                      "\"1000\" .ENTER. .ESC.\r\n" +
                      kNameComment + ".ESC. .NAME.\r\n%Amount              %\r\n" +
                      "\"Total Due           \" .ENTER. \r\n" + kAttributeComment +
                      ".ESC. .ATTRIBUTE.\r\n%Total Due           %\r\n"
                      ".BOLD. .UNDERLINE. .ESC.\r\n"
                      ".ESC. .ADD.\r\n"
                      ".ESC. .ESC.\r\n"},
        ItemsCase{"value kinds 0, 10 and 11 ask no mask; 0 is a position of +0",
                  Bytes(item(32, 0, 1, 10 << 11)).w(0).name("A").b(0)
                      .raw(item(32, 1, 1, 11 << 11).w(0).name("B").b(0).str())
                      .raw(item(32, 1, 1, 1 << 11).w(0).name("C").b(0).str())
                      .b(255),
                  comment("Add report fields") + ".FIELD. .ADD.\r\n" +
                      comment("Select field from menu") + "%A                   %\r\n" +
                      kPositionComment + "\"+0\" .DEL. .DEL. .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" +
                      comment("Select field from menu") + "%B                   %\r\n" +
                      kPositionComment + "\"  1\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" +
                      comment("Select field from menu") + "%C                   %\r\n" + kMaskComment +
                      ".ENTER.\r\n" + kPositionComment +
                      "\"  1\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n"
                      ".ESC. .ESC.\r\n"},
        ItemsCase{"a long text in pieces of 70; quotes, percent signs and backslashes escaped",
                  Bytes(item(47, 1, 1, 0x02)).w(150).w(0).raw(k150)
                      .raw(item(47, 2, 1, 0x08).w(21).w(0).raw("say \"50%\" \\ then more").str())
                      .b(255),
                  comment("Add report fields") + ".FIELD. .ADD.\r\n" + ".CONSTANT.\r\n" +
                      kTextComment + "\"" + std::string(70, 'a') + "\"\r\n\"" +
                      std::string(70, 'b') + "\"\r\n\"cccccccccc\" .ENTER.\r\n" +
                      kPositionComment + "\"  1\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" +
                      kAttributeComment + ".ESC. .ATTRIBUTE.\r\n" + "%\"" +
                      std::string(18, 'a') + "\"% \r\n" + ".CONDENSE. .ESC.\r\n.ESC. .ADD.\r\n" +
                      ".CONSTANT.\r\n" + kTextComment +
                      "\"say \\\"50%\\\" \\\\ then more\" .ENTER.\r\n" + kPositionComment +
                      "\"  2\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" + kAttributeComment +
                      ".ESC. .ATTRIBUTE.\r\n" + "%\"say \"50\\%\" \\\\ then m\"% \r\n" +
                      ".WIDE. .ESC.\r\n.ESC. .ADD.\r\n" + ".ESC. .ESC.\r\n"},
        ItemsCase{"an empty text gives only its comment and ENTER; page footers count nothing",
                  Bytes(item(111, 5, 6)).w(0).w(0)
                      .raw(item(96, 7, 8).w(0).name("Page").b(0).str())
                      .b(255),
                  comment("Add page footers") + ".PAGE. .FOOTING. .ADD.\r\n" + ".CONSTANT.\r\n" +
                      "\"  3\" .ENTER.\r\n" + kTextComment + ".ENTER.\r\n" + kPositionComment +
                      "\"  5\" .ENTER.\r\n\"  6\" .ENTER. .ESC.\r\n" +
                      comment("Select field from menu") + "%Page                %\r\n" +
                      kPositionComment + "\"  7\" .ENTER.\r\n\"  8\" .ENTER. .ESC.\r\n" +
                      ".ESC. .ESC. .ESC.\r\n"}),
    [](const auto& param_info) {
      // GoogleTest allows only letters, digits and underscores in a parameter name and wants each
      // name in the suite to be unique, so blanks and punctuation are dropped from the
      // description.
      std::string name;
      for (char c : std::string(param_info.param.what)) {
        // std::isalnum is undefined for negative values, which a plain char can hold, hence the
        // cast.
        if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
      }
      // Two descriptions that agree in their first 60 letters and digits would get the same name,
      // and GoogleTest would refuse the suite. Keep the difference near the front of a new
      // description.
      return name.substr(0, 60);
    });

// The order of a list: page headings, report items and group fields in file
// order, groups, summaries, page footers; UP answers for the items written
// since the group's place in the file.
TEST_F(LayoutTest, WritesEachListInMenuOrder) {
  // The file order is mixed on purpose: footer F, the group, report text R, heading H, report text
  // S. The group ends at once with 254, so it has no fields or summaries of its own. R and S stand
  // on both sides of H to show that the report items keep their file order once they are
  // collected.
  const std::string bytes = Bytes(plain_layout())
                                .raw(item(111, 1, 1).w(1).w(0).raw("F").str())
                                .raw(item(48, 4, 5).w(0).name("Region").b(1).b(0).b(0).str())
                                .b(254)
                                .raw(item(47, 1, 1).w(1).w(0).raw("R").str())
                                .raw(item(31, 1, 1).w(1).w(0).raw("H").str())
                                .raw(item(47, 1, 1).w(1).w(0).raw("S").str())
                                .b(255);
  const RunResult r = translate(bytes);
  ASSERT_EQ(r.status, 0) << printable(r.console);
  // With first_value the text is preceded by "  2", the page heading value that plain_layout()
  // puts into the frame. Report texts have no such answer, so R and S pass false.
  auto text_item = [&](const std::string& text, bool first_value) {
    return ".CONSTANT.\r\n" + std::string(first_value ? "\"  2\" .ENTER.\r\n" : "") +
           kTextComment + "\"" + text + "\" .ENTER.\r\n" + kPositionComment +
           "\"  1\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n";
  };
  // Page footers answer with the frame's other value, 3, which is why text_item does not serve
  // here.
  const std::string footer = ".CONSTANT.\r\n\"  3\" .ENTER.\r\n" + kTextComment +
                             "\"F\" .ENTER.\r\n" + kPositionComment +
                             "\"  1\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n";
  // The number of UPs is the items already written less the group's place in the file: H, R and S
  // make 3, less 1, gives the two UPs. Moving an item across the group in the bytes changes that
  // count. The footer comes first in the file and last in the output.
  EXPECT_EQ(printable(output()),
            printable(plain_command_file(
                comment("Add page headings") + ".PAGE. .HEADING. .ADD.\r\n" + text_item("H", true) +
                ".ESC. .ESC. .ESC.\r\n" + comment("Add report fields") + ".FIELD. .ADD.\r\n" +
                text_item("R", false) + text_item("S", false) + ".ESC. .ESC.\r\n" +
                // The page heading and both report texts were written; the
                // group stood after the footer only, at place 1.
                comment("Add group to report") + ".GROUP. .ADD.\r\n" +
                "%Region              % .YES.\r\n" + ".UP.\r\n.UP.\r\n" + kPositionComment +
                "\"  4\" .ENTER.\r\n\"  5\" .ENTER. .ESC.\r\n" +
                // Its empty list leaves the state at 3.
                ".ESC. .ESC. .ESC. \r\n" + comment("Add page footers") +
                ".PAGE. .FOOTING. .ADD.\r\n" + footer + ".ESC. .ESC. .ESC.\r\n")));
}

// A group on a date field with group fields and group summaries, named and
// with attributes, followed by report summaries.
TEST_F(LayoutTest, WritesGroupsWithTheirFieldsAndSummaries) {
  // The last byte of a release 4.2 group chooses the date part, here 2 for MONTH; the nesting test
  // uses 3 for YEAR. The group flag 0x01 asks for BOLD, and the report summary's 0x04 for
  // UNDERLINE. Function byte 59 is written as SUM and 16 as COUNT. The word before a raw text is
  // its length: 10 for "Total [##]" and 4 for "Sum:".
  const std::string bytes =
      Bytes(plain_layout())
          .raw(item(32, 1, 1).w(0).name("Amount").b(0).str())
          .raw(item(32, 1, 9).w(0).name("Customer").b(0).str())
          // the group, third in the file: no UP
          .raw(named(48, 2, 1, 0x01, "By Month").w(0).name("Order Date").b(0).b(0).b(2).str())
          .raw(item(49, 3, 1).w(0).name("Order Date").b(0).str())
          // a group summary of a field, with a text holding a value reference
          .raw(item(64, 4, 20).w(1).name("Amount").b(1).name("ZZZ9").b(59)
                   .b(1).w(10).w(0).raw("Total [##]").str())
          // a named group summary text with a level
          .raw(named(65, 4, 1, 0, "Caption").w(-1).b(0).b(1).w(4).w(0x400).raw("Sum:").b(1).str())
          .b(254)
          // a report summary counting a field, unnamed, with attributes
          .raw(item(80, 6, 1, 0x04).w(1).name("Amount").b(0).b(16).b(0).str())
          .b(255);
  const RunResult r = translate(bytes);
  ASSERT_EQ(r.status, 0) << printable(r.console);
  // The two report fields differ only in name and second position. They matter here for their
  // number: two items written and a group at place 2 leave no UP to type.
  const std::string report_field = comment("Select field from menu") +
                                   "%Amount              %\r\n" + kPositionComment +
                                   "\"  1\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n";
  const std::string customer = comment("Select field from menu") +
                               "%Customer            %\r\n" + kPositionComment +
                               "\"  1\" .ENTER.\r\n\"  9\" .ENTER. .ESC.\r\n";
  // The states named below tell how many ESCs are still needed to leave the group's menus: an
  // empty group leaves 3, and group fields, which close with two ESCs of their own, leave 2. The
  // closing keys of one part therefore fix the opening keys of the next, and a change to either
  // must be followed through the rest of the string.
  EXPECT_EQ(
      printable(output()),
      printable(plain_command_file(
          comment("Add report fields") + ".FIELD. .ADD.\r\n" + report_field + customer +
          ".ESC. .ESC.\r\n" +
          // the group
          comment("Add group to report") + ".GROUP. .ADD.\r\n" +
          "%Order Date          % .MONTH.\r\n.NO.\r\n" + kPositionComment +
          "\"  2\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" +
          // its group field: state 3, so no ESC before ADD
          comment("Add group fields") + ".ADD.\r\n" + comment("Select field from menu") +
          "%Order Date          %\r\n" + kPositionComment +
          "\"  3\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" + ".ESC. .ESC.\r\n" +
          // its summaries: state 2
          ".ESC. .ESC. \r\n" + comment("Add group summaries") +
          comment("Position at correct group") + ".GROUP. .MODIFY.\r\n" +
          "%By Month            % .MONTH.\r\n.NO.\r\n" + ".ENTER. .ENTER. .ESC.\r\n" +
          comment("Skip past group field menu") + ".ESC.\r\n" + ".ADD.\r\n" +
          // the field summary
          comment("Select field to summarize") + "%Amount              % .SUM.\r\n" +
          kTextComment + "\"Total @value\" .ENTER.\r\n" + kMaskComment +
          "\"ZZZ9                \" .ENTER. \r\n" + kPositionComment +
          "\"  4\" .ENTER.\r\n\" 20\" .ENTER. .ESC.\r\n" + ".ESC.\r\n" + ".ESC. " +
          // the summary text, named
          comment("Type in constant summary text") + ".CONSTANT.\r\n" + kTextComment +
          "\"@level/1/Sum:\" .ENTER.\r\n" + kPositionComment +
          "\"  4\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" + kNameComment + ".ESC. .NAME.\r\n" +
          "%\"@level/1/Sum:\"% \r\n" + "\"Caption             \" .ENTER. \r\n" + ".ESC. " +
          ".ESC. .ESC. .ESC.\r\n" +
          // the end of the group: state 0; its name and attributes
          ".GROUP. .NAME.\r\n%Order Date          %\r\n\"By Month            \" .ENTER. \r\n" +
          ".ESC.\r\n" + ".ATTRIBUTE. %By Month            %\r\n.BOLD. .ESC.\r\n.ESC. " +
          ".ESC.\r\n" +
          // the report summary
          comment("Add report summaries") + ".SUMMARY. .ADD.\r\n" +
          comment("Select field to summarize") + "%Amount              % .COUNT.\r\n" +
          kTextComment + ".ENTER.\r\n" + kMaskComment + ".ENTER.\r\n" + kPositionComment +
          "\"  6\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" + ".ESC.\r\n" + ".ESC. " +
          kAttributeComment + ".ESC. .ATTRIBUTE.\r\n" + "%Amount              % .COUNT.\r\n" +
          ".UNDERLINE. .ESC.\r\n" + ".ESC. .ESC. .ADD.\r\n" + ".ESC. .ESC.\r\n")));
}

// With a mask, as many characters as the mask is wide are replaced from the bracket on; without
// one, everything up to the closing bracket, or to the end if there is none. In "[12345]x" the
// mask Z9 covers "[1", which leaves "@value2345]x". In "cut [" the mask is wider than what
// remains, so the replacement stops at the end of the text. A mask of blanks has width 0, so
// "@value" is put in and the bracket stays behind it.
TEST_F(LayoutTest, ConvertsValueReferencesOfSummaryTexts) {
  struct Case {
    std::string text;
    std::string mask;  // empty: no mask
    std::string converted;
  };
  for (const Case& c : {Case{"Total [##]", "ZZZ9", "Total @value"},
                        Case{"[#] and [##]", "", "@value and @value"},
                        Case{"open [ to the end", "", "open @value"},
                        Case{"[12345]x", "Z9", "@value2345]x"},
                        Case{"cut [", "ZZZZZ", "cut @value"},
                        Case{"keep [", "   ", "keep @value["}}) {
    // A report summary of a field with that mask and text.
    Bytes bytes(plain_layout());
    bytes.raw(item(80, 1, 1).w(1).name("Amount").str());
    // No mask and a blank mask are different inputs. The first is a 0 byte with nothing after it;
    // the second is a 1 byte followed by a name of three blanks.
    if (c.mask.empty()) {
      bytes.b(0);
    } else {
      bytes.b(1).name(c.mask);
    }
    // 59 is the SUM function and the 1 announces a text. The length comes from the text itself, so
    // a new case needs no count of its own.
    bytes.b(59).b(1).w(static_cast<int>(c.text.size())).w(0).raw(c.text).b(255);
    const RunResult r = translate(bytes);
    ASSERT_EQ(r.status, 0) << printable(r.console);
    // The search includes the opening quote and the closing quote with ENTER, so the whole
    // converted text must match and not just a part of it.
    EXPECT_NE(output().find(kTextComment + "\"" + c.converted + "\" .ENTER.\r\n"),
              std::string::npos)
        << c.text << " gave " << printable(output());
  }
}

// A translator that called itself for each nested group would use stack for every level, and 20000
// levels are meant to exhaust it. Each group opened in the first loop needs its own 254 in the
// second, before the 255 that ends the list.
TEST_F(LayoutTest, GroupsNestedThousandsDeepAreWrittenWithoutRecursion) {
  constexpr int kDepth = 20000;
  Bytes bytes(plain_layout());
  for (int i = 0; i < kDepth; ++i) bytes.raw(item(48, 1, 1).w(0).name("G").b(0).b(0).b(0).str());
  for (int i = 0; i < kDepth; ++i) bytes.b(254);
  bytes.b(255);
  const RunResult r = translate(bytes);
  ASSERT_EQ(r.status, 0) << printable(r.console);
  // Every group is added with one ".GROUP. .ADD." line, so counting these lines shows that none
  // was lost on the way down or back up.
  std::size_t groups = 0;
  const std::string text = output();
  for (std::size_t at = text.find(".GROUP. .ADD."); at != std::string::npos;
       at = text.find(".GROUP. .ADD.", at + 1)) {
    ++groups;
  }
  EXPECT_EQ(groups, static_cast<std::size_t>(kDepth));
  // The command file of this one is not compiled: it is there to be big.
  std::remove(dir_.file("Deftrans.lka").c_str());
}

// The bytes are written by hand because item() would put in the name byte. After the flags comes
// the word that stands before the field name, and the group closes with two bytes where release
// 4.2 has three, the date part being absent. One byte too many would shift everything behind it.
TEST_F(LayoutTest, ARelease2LayoutHasNoNamesOrDateParts) {
  const std::string bytes = Bytes()
                                .version("lyt2.0")
                                .frame(66, 80, 0, 2, 3, 0)
                                .b(48).w(1).w(1).w(0).w(0).name("Region").b(1).b(0)
                                .b(49).w(1).w(1).w(0).w(0).name("City").b(0)
                                .b(254)
                                .b(255);
  const RunResult r = translate(bytes);
  ASSERT_EQ(r.status, 0) << printable(r.console);
  EXPECT_EQ(printable(output()),
            printable(plain_command_file(
                comment("Add group to report") + ".GROUP. .ADD.\r\n" +
                "%Region              % .YES.\r\n" + kPositionComment +
                "\"  1\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" + comment("Add group fields") +
                ".ADD.\r\n" + comment("Select field from menu") + "%City                %\r\n" +
                kPositionComment + "\"  1\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" +
                ".ESC. .ESC.\r\n" + ".ESC. .ESC. \r\n")));
}


// User-defined summaries: the expression depth first, constants typed
// through the number mask -ZZZZZZ.ZZZZZ without their blanks.
TEST_F(LayoutTest, WritesSummaryExpressions) {
  // In an expression the word -1 opens an operation; its two operands follow, and then the
  // operator code: 12 for PLUS, 14 for TIMES, 15 or -15 for DIVIDED. The first item opens two
  // operations at once, so the inner PLUS is finished before TIMES gets its second operand. A
  // constant is a word of 0 or 7 here, followed by a double.
  const std::string bytes =
      Bytes(plain_layout())
          // (Amount SUM PLUS 0.123456) TIMES Qty
          .raw(named(97, 1, 1, 0, "Calc").w(-1).b(0).b(0)
                   .w(-1).w(-1).w(1).w(1).w(0).w(0).name("Amount").b(59).w(0)
                   .w(0).dbl(0.123456).w(12)
                   .w(1).w(1).w(0).w(0).name("Qty").b(0).w(0).w(14)
                   .b(0).str())
          // -0.125 DIVIDED 10,000,000 (a negative operator code means the same)
          .raw(item(97, 2, 1).w(-1).b(0).b(0)
                   .w(-1).w(7).dbl(-0.125).w(7).dbl(1e7).w(-15)
                   .b(0).str())
          .b(255);
  const RunResult r = translate(bytes);
  ASSERT_EQ(r.status, 0) << printable(r.console);
  // Neither summary has a text or a mask, and both questions are still answered with a bare ENTER.
  const std::string tail = kTextComment + ".ENTER.\r\n" + kMaskComment + ".ENTER.\r\n";
  // The mask has 13 columns with six digits before the point and five after it. So 0.123456 is
  // rounded to 0.12346, -0.125 is filled up to -0.12500, and 10,000,000, with eight digits,
  // becomes 13 asterisks. The named summary types its name padded to 20 characters, the unnamed
  // one an empty string.
  EXPECT_EQ(printable(output()),
            printable(plain_command_file(
                comment("Add report summaries") + ".SUMMARY. .ADD.\r\n" +
                comment("Define user-defined summary") + ".USERDEF.\r\n" +
                "%Amount              % .SUM.\r\n" + ".PLUS.\r\n" +
                ".CONSTANT. \"0.12346\" .ENTER. \r\n" + ".BRACKET.\r\n" + ".TIMES.\r\n" +
                "%Qty                 %\r\n" + ".BRACKET.\r\n" + ".COMPLETE.\r\n" +
                "\"Calc                \" .ENTER. \r\n" + tail + kPositionComment +
                "\"  1\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" + ".ESC. " +
                comment("Define user-defined summary") + ".USERDEF.\r\n" +
                ".CONSTANT. \"-0.12500\" .ENTER. \r\n" + ".DIVIDED.\r\n" +
                ".CONSTANT. \"*************\" .ENTER. \r\n" + ".BRACKET.\r\n" +
                ".COMPLETE.\r\n" + "\"\" .ENTER. \r\n" + tail + kPositionComment +
                "\"  2\" .ENTER.\r\n\"  1\" .ENTER. .ESC.\r\n" + ".ESC. " + ".ESC. .ESC.\r\n")));
}

// A reference names an earlier group user-defined summary by its item name.
TEST_F(LayoutTest, WritesReferencesToGroupSummariesByTheirNames) {
  // The operand of "Second" has 0 where a field operand has 1 in its second word, and the next
  // word, 0, picks the first summary read before it. No field name follows, so the name in the
  // output must come from the item "First". Function byte 36 is written as MAX.
  const std::string bytes =
      Bytes(plain_layout())
          .raw(item(48, 1, 1).w(0).name("Region").b(0).b(0).b(0).str())
          .raw(named(113, 1, 1, 0, "First").w(-1).b(0).b(0)
                   .w(1).w(1).w(0).w(0).name("Amount").b(59).w(0).b(0).str())
          .raw(named(113, 1, 2, 0, "Second").w(-1).b(0).b(0)
                   .w(1).w(0).w(0).b(36).w(0).b(0).str())
          .b(254)
          .b(255);
  const RunResult r = translate(bytes);
  ASSERT_EQ(r.status, 0) << printable(r.console);
  // The match runs from USERDEF to the summary's own name, which shows that the reference is the
  // whole expression: a single operand has no operator and no BRACKET.
  EXPECT_NE(output().find(".USERDEF.\r\n%First               % .MAX.\r\n.COMPLETE.\r\n"
                          "\"Second              \" .ENTER. \r\n"),
            std::string::npos)
      << printable(output());
}


// After a group inside a group, the outer group's summaries are positioned
// at the outer group again; the inner one's at the inner one.
TEST_F(LayoutTest, GroupSummariesPositionAtTheirOwnGroup) {
  // A group summary of one field with SUM, without mask or text. The field name is the only thing
  // that tells the summaries apart in the output.
  auto summary = [](const char* field) {
    return item(64, 1, 1).w(1).name(field).b(0).b(59).b(0).str();
  };
  // Outer is read before the inner group opens, so the translator has to keep it back until that
  // group is finished. The first 254 closes Order Date and the second closes Region.
  const std::string bytes = Bytes(plain_layout())
                                .raw(item(48, 1, 1).w(0).name("Region").b(0).b(0).b(0).str())
                                .raw(summary("Outer"))
                                .raw(item(48, 1, 1).w(0).name("Order Date").b(0).b(0).b(3).str())
                                .raw(summary("Inner"))
                                .b(254)
                                .b(254)
                                .b(255);
  const RunResult r = translate(bytes);
  ASSERT_EQ(r.status, 0) << printable(r.console);
  const std::string text = output();
  const std::string modify = ".GROUP. .MODIFY.\r\n";
  // The search starts at MODIFY because the field names also appear where the groups are added. A
  // group with a date part answers YEAR and then NO on its own line; Region, with none, has NO on
  // the same line.
  const std::size_t inner = text.find(modify + "%Order Date          % .YEAR.\r\n.NO.\r\n");
  const std::size_t outer = text.find(modify + "%Region              % .NO.\r\n");
  // Both positions must be real before they are compared: npos is the largest size_t, so a missing
  // outer group would otherwise pass as coming later.
  ASSERT_NE(inner, std::string::npos) << printable(text);
  ASSERT_NE(outer, std::string::npos) << printable(text);
  // The inner group and its summaries come first: groups before summaries.
  EXPECT_LT(inner, outer);
  EXPECT_LT(inner, text.find("%Inner"));
  EXPECT_LT(text.find("%Inner"), outer);
  EXPECT_LT(outer, text.find("%Outer"));
}

}  // namespace
}  // namespace lorvik::translator::testing
