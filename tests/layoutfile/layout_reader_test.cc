// Reading layout files of both release forms into the item tree.
#include "layoutfile/layout_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmdfile/memory_files.h"
#include "layoutfile/layout_bytes.h"

namespace lorvik::layoutfile {
namespace {

using testing::Bytes;
using testing::padded;

LayoutStatus read(const std::string& bytes, Layout* layout,
                  Release2Reading reading = Release2Reading::deftrans) {
  lorvik::testing::MemoryReadable file(bytes);
  return read_layout(file, reading, layout);
}

// The items of a list in file order.
std::vector<Index> list_of(const Layout& layout, Index first) {
  // Children are not followed: a group stands for itself, and its contents need a second call with
  // its first_child.
  std::vector<Index> out;
  for (Index i = first; i != kNone; i = layout.items[i].next) out.push_back(i);
  return out;
}

TEST(LayoutReader, ReadsEveryKindOfARelease42File) {
  const std::string bytes = testing::every_item_kind();
  Layout layout;
  ASSERT_EQ(read(bytes, &layout), LayoutStatus());

  const Frame& f = layout.frame;
  EXPECT_EQ(f.form, Form::release_4_2);
  EXPECT_EQ(f.dimension1, 66);
  EXPECT_EQ(f.dimension2, 80);
  EXPECT_EQ(f.print_switches, 5);
  EXPECT_EQ(f.dimension3, 2);
  // Dimension 3 is 2, not 1, so four extra words stand between it and the page heading value.
  EXPECT_EQ(f.extra, (std::array<std::int16_t, 4>{3, 4, 5, 66}));
  EXPECT_EQ(f.page_heading, 1);
  EXPECT_EQ(f.page_footer, 2);
  EXPECT_EQ(f.printer_attributes, 0x1203);

  const std::vector<Index> top = list_of(layout, layout.first);
  // The two items between the group's code 48 and its end code 254 hang below the group, so the
  // seven items of the file leave five here.
  ASSERT_EQ(top.size(), 5u);
  const Item& heading = layout.items[top[0]];
  EXPECT_EQ(heading.code, code::page_heading_text);
  EXPECT_EQ(heading.shape, Shape::text);
  EXPECT_EQ(heading.position2, 10);
  EXPECT_EQ(heading.name, padded("Title"));
  EXPECT_EQ(heading.spare, 7);
  EXPECT_EQ(heading.text, "Sales");

  const Item& field = layout.items[top[1]];
  EXPECT_EQ(field.position2, -3);
  EXPECT_FALSE(field.has_name());
  EXPECT_EQ(field.value_kind(), 2u);
  EXPECT_EQ(field.field_name, padded("Amount"));
  EXPECT_EQ(field.mask, padded("ZZ9.99"));

  const Item& group = layout.items[top[2]];
  EXPECT_EQ(group.shape, Shape::group);
  EXPECT_EQ(group.field_name, padded("Order Date"));
  EXPECT_EQ(group.group_answer, 1);
  EXPECT_EQ(group.date_part, 2);
  const std::vector<Index> inner = list_of(layout, group.first_child);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(layout.items[inner[0]].code, code::group_field);
  const Item& tally = layout.items[inner[1]];
  EXPECT_EQ(tally.code, code::group_user_summary);
  // The word -1 where other items have the word before their field name means that no name
  // follows; the expression comes later in the item.
  EXPECT_FALSE(tally.names_field());
  ASSERT_TRUE(tally.has_expression());
  const Node& operand = layout.nodes[tally.expression];
  EXPECT_EQ(operand.kind, Node::Kind::operand);
  EXPECT_EQ(operand.field_name, padded("Amount"));
  EXPECT_EQ(operand.function, 59);
  // References count within this list, in file order, not within all items.
  EXPECT_EQ(layout.group_user_summaries, std::vector<Index>{inner[1]});

  const Item& total = layout.items[top[3]];
  EXPECT_EQ(total.function, 59);
  EXPECT_FALSE(total.has_expression());
  EXPECT_EQ(total.text, "Total");
  EXPECT_EQ(total.text_flags, 0x400);
  EXPECT_EQ(total.level, 2);

  const Item& scaled = layout.items[top[4]];
  ASSERT_TRUE(scaled.has_expression());
  const Node& times = layout.nodes[scaled.expression];
  EXPECT_EQ(times.kind, Node::Kind::operation);
  // The file opens an operation with the word -1, then gives the left operand, the right operand
  // and last the operator: -1, the reference, 2.5, -14.
  EXPECT_EQ(times.operator_code, -14);
  const Node& reference = layout.nodes[times.left];
  // A field flag of 0 makes the operand a reference by number, with no field name in the file.
  EXPECT_EQ(reference.field_flag, 0);
  EXPECT_EQ(reference.reference, 0);
  // I = 0 is the first group user-defined summary of the file.
  EXPECT_EQ(reference.referenced, inner[1]);
  const Node& constant = layout.nodes[times.right];
  EXPECT_EQ(constant.kind, Node::Kind::constant);
  EXPECT_EQ(constant.first_word, 2);
  // The node keeps the constant as its raw eight bytes, so they are copied into a double to
  // compare them.
  double value = 0;
  std::memcpy(&value, constant.value.data(), 8);
  EXPECT_EQ(value, 2.5);
}

TEST(LayoutReader, ReferencesCountOnlyTheGroupSummariesReadBefore) {
  // A reference to the second group user-defined summary while only one was
  // read names none.
  const std::string bytes = Bytes()
                                .version("lyt4.2")
                                .frame(66, 80, 0, 0, 0, 0)
                                .b(113).w(1).w(1).w(0).b(0).w(-1).b(0).b(0)
                                .w(1).w(0).w(1).b(0).w(0)
                                .b(0)
                                .b(255);
  Layout layout;
  ASSERT_EQ(read(bytes, &layout), LayoutStatus());
  // The number is 1, which needs a second entry in the list. The read still succeeds, so a user of
  // the tree has to test for kNone before following a reference.
  EXPECT_EQ(layout.nodes[layout.items[0].expression].referenced, kNone);
}

// A release 2 file: no name flags, no date parts, names as the two readings
// take them.
struct Release2Case {
  // Also the suffix of the test's name, so it takes only letters, digits and underscores and must
  // be unique within the suite.
  const char* what;
  Release2Reading reading;
  std::string bytes;
  LayoutStatus status;
};

class Release2 : public ::testing::TestWithParam<Release2Case> {};

TEST_P(Release2, IsReadAsEachProgramReadsIt) {
  Layout layout;
  EXPECT_EQ(read(GetParam().bytes, &layout, GetParam().reading), GetParam().status);
}

// Cases start from a copy, since each writing call appends to the object it is called on.
const Bytes kRelease2Head = Bytes().version("lyt2.0").frame(66, 80, 0, 0, 0, 0);

// Without a name flag, the word before the field name directly follows an item's first three
// words. For code 81, deftrans takes the name up to its 0 byte and then two bytes, while upgrade
// takes twenty bytes, a mask flag and, when that is 1, twenty bytes of mask before the same two.
// The accepted codes also depend on reading and release: deftrans refuses 79 in release 2, upgrade
// refuses it in release 4.2, and upgrade takes 95 as a text in release 2.
INSTANTIATE_TEST_SUITE_P(
    Forms, Release2,
    ::testing::Values(
        Release2Case{"group_without_date_part", Release2Reading::deftrans,
                     Bytes(kRelease2Head).b(48).w(1).w(1).w(0).w(0).name("Region").b(1).b(0)
                         .b(47).w(1).w(1).w(0).w(1).w(0).raw("x").b(254).b(255),
                     LayoutStatus()},
        Release2Case{"summary_text_field_without_mask_for_deftrans", Release2Reading::deftrans,
                     Bytes(kRelease2Head).b(81).w(1).w(1).w(0).w(3).name("Amount").b(0).b(0)
                         .b(255),
                     LayoutStatus()},
        Release2Case{"summary_text_field_with_mask_for_upgrade", Release2Reading::upgrade,
                     Bytes(kRelease2Head).b(81).w(1).w(1).w(0).w(3).fixed("Amount", '\0')
                         .b(1).fixed("ZZ9").b(0).b(0).b(255),
                     LayoutStatus()},
        Release2Case{"code_79_refused_by_deftrans", Release2Reading::deftrans,
                     Bytes(kRelease2Head).b(79).w(1).w(1).w(0).w(1).w(0).raw("x").b(255),
                     kInvalidLayout},
        Release2Case{"code_95_a_text_for_upgrade", Release2Reading::upgrade,
                     Bytes(kRelease2Head).b(95).w(1).w(1).w(0).w(1).w(0).raw("x").b(255), LayoutStatus()},
        Release2Case{"code_79_refused_in_release_42_by_both", Release2Reading::upgrade,
                     Bytes().version("lyt4.2").frame(66, 80, 0, 0, 0, 0)
                         .b(79).w(1).w(1).w(0).b(0).w(1).w(0).raw("x").b(255),
                     kInvalidLayout}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST(LayoutReader, UpgradeTakesRelease2NamesAsTwentyBytes) {
  const std::string bytes = Bytes(kRelease2Head)
                                .b(32).w(1).w(1).w(0).w(1).fixed("TOTAL", '\0').b(0)
                                .b(255);
  Layout upgrade;
  ASSERT_EQ(read(bytes, &upgrade, Release2Reading::upgrade), LayoutStatus());
  // The fifteen 0 bytes that fill the name come out as blanks.
  EXPECT_EQ(upgrade.items[0].field_name, padded("TOTAL"));
  // DEFTRANS's reading stops at the first 0 byte and meets the rest as
  // what follows: here the mask flag, then item codes of 0.
  Layout deftrans;
  EXPECT_EQ(read(bytes, &deftrans, Release2Reading::deftrans), kInvalidLayout);
}

// Files that are not layouts or end too soon.
struct BadCase {
  const char* what;
  std::string bytes;
  // Two kinds are told apart: a version text that is short or unknown, or a code that cannot stand
  // where it does, is an invalid layout, while bytes that run out after the version are a failed
  // read.
  LayoutStatus status;
};

class BadFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFile, IsRefused) {
  Layout layout;
  EXPECT_EQ(read(GetParam().bytes, &layout), GetParam().status);
}

const Bytes kHead = Bytes().version("lyt4.2").frame(66, 80, 0, 0, 0, 0);

// With a dimension 3 of 2 the extra block needs four words and gets one. The long text announces
// 60000 bytes where four are left. End code 254 needs an open group and 255 needs none open, and a
// file without 255 is incomplete even when no item follows the frame.
INSTANTIATE_TEST_SUITE_P(
    Damaged, BadFile,
    ::testing::Values(
        BadCase{"empty", "", kInvalidLayout},
        BadCase{"short_version", Bytes().b(0xFF).b(0xFF).raw("lyt4"), kInvalidLayout},
        BadCase{"other_version", Bytes().version("lyt3.0").frame(1, 1, 0, 0, 0, 0).b(255),
                kInvalidLayout},
        BadCase{"version_without_its_zero", Bytes().b(0).b(0).raw("lyt4.2x"), kInvalidLayout},
        BadCase{"frame_cut_short", Bytes().version("lyt4.2").w(66).w(80), kReadFailed},
        BadCase{"extra_block_cut_short", Bytes().version("lyt4.2").w(66).w(80).w(0).w(2).w(1),
                kReadFailed},
        BadCase{"no_end_code", kHead, kReadFailed},
        BadCase{"unknown_code", Bytes(kHead).b(17).b(255), kInvalidLayout},
        BadCase{"group_end_at_the_top", Bytes(kHead).b(254).b(255), kInvalidLayout},
        BadCase{"layout_end_inside_a_group",
                Bytes(kHead).b(48).w(1).w(1).w(0).b(0).w(0).name("G").b(0).b(0).b(0).b(255),
                kInvalidLayout},
        BadCase{"group_never_ended",
                Bytes(kHead).b(48).w(1).w(1).w(0).b(0).w(0).name("G").b(0).b(0).b(0),
                kReadFailed},
        BadCase{"text_longer_than_the_file",
                Bytes(kHead).b(47).w(1).w(1).w(0).b(0).w(60000).w(0).raw("abc").b(255),
                kReadFailed},
        BadCase{"name_cut_short", Bytes(kHead).b(32).w(1).w(1).w(0).b(1).raw("Amou"),
                kReadFailed},
        BadCase{"expression_cut_short",
                Bytes(kHead).b(97).w(1).w(1).w(0).b(0).w(-1).b(0).b(0).w(-1).w(-1).w(5),
                kReadFailed},
        BadCase{"level_byte_missing",
                Bytes(kHead).b(81).w(1).w(1).w(0).b(0).w(-1).b(0).b(1).w(1).w(0x400).raw("x"),
                kReadFailed}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST(LayoutReader, AReadFailureOfTheFileIsAFailedRead) {
  const std::string bytes = Bytes(kHead).b(47).w(1).w(1).w(0).b(0).w(3).w(0).raw("abc").b(255);
  // The bytes form a whole layout, so only the file can cause the failure. The limit is the offset
  // of the last letter of abc, inside the text.
  lorvik::testing::MemoryReadable file(bytes, bytes.size() - 2);
  Layout layout;
  EXPECT_EQ(read_layout(file, Release2Reading::deftrans, &layout), kReadFailed);
}

TEST(LayoutReader, NestsGroupsAndExpressionsWithoutRecursion) {
  // Far deeper than any stack would hold if each level took a call.
  constexpr int kDepth = 200000;
  Bytes groups(kHead);
  for (int i = 0; i < kDepth; ++i) groups.b(48).w(1).w(1).w(0).b(0).w(0).name("G").b(0).b(0).b(0);
  for (int i = 0; i < kDepth; ++i) groups.b(254);
  groups.b(255);
  Layout layout;
  ASSERT_EQ(read(groups, &layout), LayoutStatus());
  EXPECT_EQ(layout.items.size(), static_cast<std::size_t>(kDepth));
  // Items are added as they open, so the last one is the innermost group.
  EXPECT_EQ(layout.items.back().first_child, kNone);

  Bytes expression(kHead);
  expression.b(97).w(1).w(1).w(0).b(0).w(-1).b(0).b(0);
  // At depth 2 the values run -1, -1, 1, 2, 12, 2, 12, leaving out the word before each constant.
  // Every -1 opens an operation that becomes the left operand of the one before it, and each 2
  // with its 12 completes the innermost one still open.
  for (int i = 0; i < kDepth; ++i) expression.w(-1);
  expression.w(0).dbl(1);
  for (int i = 0; i < kDepth; ++i) expression.w(0).dbl(2).w(12);
  expression.b(0).b(255);
  ASSERT_EQ(read(expression, &layout), LayoutStatus());
  // Each level has one operation and one right-hand constant, and the innermost left constant
  // comes on top: 5 nodes at depth 2, 400001 here.
  EXPECT_EQ(layout.nodes.size(), static_cast<std::size_t>(2 * kDepth + 1));
}

}  // namespace
}  // namespace lorvik::layoutfile
