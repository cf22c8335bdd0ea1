// Reading old view files: the signature, headings from the heading text,
// row offsets, names resolved (rename map, replacement table), the old
// expression codes converted, and the statuses of bad files.
#include <gtest/gtest.h>

#include <memory>

#include "dictionary/builder.h"
#include "dictionary/dictionary.h"
#include "dictionary/old_view_builder.h"
#include "mervane/resident.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/terminal.h"
#include "recman/recman.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "upgrade/old_view.h"
#include "upgrade/view_conversion.h"

namespace lorvik::upgrade::testing {
namespace {

using dictionary::OldViewFile;
using dictionary::Type;
using lorvik::testing::TempDir;
namespace code = dictionary::view::code;

// Each test here describes an old view as an OldViewFile, and read() encodes it, writes it to the
// temporary directory and passes it to read_old_view. The dictionary it is read against is built
// afresh for each test with two files, so a test may depend on their field sizes, offsets and
// index numbers.
class OldViewTest : public ::testing::Test {
 protected:
  // The order matters: the dictionary files must have been written by build() before the session
  // can open them, and a view's names can be looked up only once they are open.
  void SetUp() override {
    namespace fl = dictionary::index_flags;
    dictionary::DictionaryBuilder b(dir_.path());
    auto& customers = b.file("CUSTOMERS", "CUST.DAT")
                          .field("CustNo", Type::string, 6)
                          .field("Name", Type::string, 20)
                          .field("Balance", Type::money, 8, 2)
                          .index({"CustNo"})
                          .index({"Name"}, fl::duplicates);
    // CustNo stands in both files, at offset 0 in CUSTOMERS and at offset 6 here, after the 6
    // bytes of OrderNo. Desc_1_ is what the replacement table makes of Desc(1).
    auto& orders = b.file("ORDERS", "ORD.DAT")
                       .field("OrderNo", Type::string, 6)
                       .field("CustNo", Type::string, 6)
                       .field("Amount", Type::money, 8)
                       .field("Desc_1_", Type::string, 10)
                       .index({"OrderNo"});
    // The ids are taken from the builder, so the tests compare with what it assigned and hold no
    // fixed numbers.
    name_id_ = customers.field_id("Name");
    order_cust_ = orders.field_id("CustNo");
    customers_id_ = customers.id();
    orders_id_ = orders.id();
    ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
    session_ = std::make_unique<Session>(
        Settings{dir_.path(), std::string(dictionary::default_owner_name()), {},
                 kNoGlobalReplacement},
        platform::Env::host(), console_, caller_);
    for (auto [slot, name] : {std::pair{Slot::file, "file"}, std::pair{Slot::field, "field"},
                              std::pair{Slot::index, "index"}}) {
      ASSERT_TRUE(session_->open_dictionary_file(slot, name, false).ok());
    }
    // Each of these eight characters is replaced by an underscore, so a name such as Desc(1) is
    // looked up as Desc_1_.
    for (char c : std::string(":.,()@^?")) table_.set(c, '_');
  }
  void TearDown() override { session_->close_and_exit(false); }

  // Returns the status of read_old_view. The file is written anew on each call, so a test may
  // change v and read again; out may still hold the result of the call before.
  std::int16_t read(const OldViewFile& v, OldView* out) {
    const std::string path = dir_.file("V.VTB");
    const dictionary::Bytes bytes = v.encode();
    lorvik::testing::write_file(path, std::string(bytes.begin(), bytes.end()));
    return read_old_view(*session_, table_, path, out);
  }

  // A one-file view of CUSTOMERS with the fields given.
  static OldViewFile one_file(std::vector<OldViewFile::Field> fields) {
    OldViewFile v;
    // The 13 characters of the title and 67 blanks fill positions 0 to 79, so the column headings
    // start at position 80: "Number" in 8 characters, then "Name" in 12.
    v.heading = "Customer list" + std::string(67, ' ') + "Number  Name        ";
    v.files.push_back(OldViewFile::file("CUSTOMERS"));
    v.fields = std::move(fields);
    return v;
  }

  // The order of these members is part of the setup. The console is made from the screen and the
  // terminal, and the session from the console and the caller. As members are destroyed in
  // reverse, the session goes before the things it was given and before the directory that holds
  // its files.
  TempDir dir_;
  platform::StringConsole screen_;
  platform::ScriptedTerminal terminal_ = platform::ScriptedTerminal::stream("");
  UpgradeConsole console_{screen_, terminal_};
  recman::Caller caller_{recman::kUpgradePolicy, mervane::resident_machine()};
  std::unique_ptr<Session> session_;
  ReplacementTable table_;
  std::uint16_t name_id_ = 0, order_cust_ = 0, customers_id_ = 0, orders_id_ = 0;
};

TEST_F(OldViewTest, SignatureHeadingsAndRowOffsets) {
  // The second and third entries are the same dictionary field. Flag 0x10 makes the third a title
  // field, whose heading is cut from position 0 of the text and not from position 80.
  OldViewFile v = one_file({OldViewFile::field("CustNo", "CUSTOMERS", Type::string, 6, 0, 8),
                            OldViewFile::field("Name", "CUSTOMERS", Type::string, 20, 8, -12),
                            OldViewFile::field("Name", "CUSTOMERS", Type::string, 20, 0, 13,
                                               0x10)});
  // Three fields of sizes 6, 20 and 20: row offsets 0, 6 and 26.
  OldView view;
  v.signature = "lvt2.0";
  ASSERT_EQ(read(v, &view), 0);
  ASSERT_EQ(view.fields.size(), 3u);
  EXPECT_EQ(view.fields[0].row_offset, 0);
  EXPECT_EQ(view.fields[1].row_offset, 6);
  EXPECT_EQ(view.fields[2].row_offset, 26);
  // Column 0 width 8: positions 80 to 87; column 8 width -12: 88 to 99; the
  // title field at column 0 width 13: positions 0 to 12.
  EXPECT_EQ(dictionary::view_of(view.fields[0].heading), "Number              ");
  EXPECT_EQ(dictionary::view_of(view.fields[1].heading), "Name                ");
  EXPECT_EQ(dictionary::view_of(view.fields[2].heading), "Customer list       ");
  EXPECT_EQ(view.fields[1].field_id, name_id_);
  EXPECT_EQ(view.fields[1].file_id, customers_id_);

  // After the good read, view still holds three fields. A refused signature must therefore also
  // empty the result, so that a caller can't take the fields of an earlier view for those of this
  // one.
  for (const char* bad : {"lvt3", "LVT2.1", ""}) {
    v.signature = bad;
    EXPECT_EQ(read(v, &view), kOldViewSignature) << bad;
    EXPECT_TRUE(view.fields.empty());
  }
}

TEST_F(OldViewTest, AFieldIsTakenFromTheFileItNames) {
  // CustNo is a field of both files: the one of ORDERS is meant.
  OldViewFile v;
  v.files.push_back(OldViewFile::file("ORDERS"));
  v.fields = {OldViewFile::field("CustNo", "ORDERS", Type::string, 6, 0, 6)};
  OldView view;
  ASSERT_EQ(read(v, &view), 0);
  // Three values tell the two CustNo fields apart: the field id, the file id and the offset, which
  // would be 0 if the field of CUSTOMERS had been taken.
  EXPECT_EQ(view.fields[0].field_id, order_cust_);
  EXPECT_EQ(view.fields[0].file_id, orders_id_);
  EXPECT_EQ(view.fields[0].record_offset, 6);
}

TEST_F(OldViewTest, ARestrictionWithAConstantBecomesAComparisonOfTwoOperands) {
  OldViewFile v = one_file({OldViewFile::field("Name", "CUSTOMERS", Type::string, 20, 0, 20)});
  // The constant as the field operand's value: "Smith" with a zero byte and
  // what followed it in the old record.
  std::string value = "Smith";
  value += '\0';
  value += "xyz";
  v.restriction = OldViewFile::compare(1, "Name", Type::string, value);
  OldView view;
  ASSERT_EQ(read(v, &view), 0);
  const OldExpression& e = view.restriction;
  // The single old node becomes three: the comparison stays at index 0 as the root, and two
  // operand leaves follow it, one for the field and one for the constant.
  ASSERT_EQ(e.nodes.size(), 3u);
  EXPECT_EQ(e.root, 0);
  EXPECT_EQ(e.nodes[0].code, 1);
  EXPECT_EQ(e.nodes[1].code, code::operand);
  // In an operand leaf, left is an index into e.operands and not into e.nodes.
  EXPECT_EQ(e.nodes[1].left, 0);
  EXPECT_EQ(e.nodes[2].code, code::operand);
  EXPECT_EQ(e.nodes[2].left, 1);
  ASSERT_EQ(e.operands.size(), 2u);
  EXPECT_EQ(e.operands[0].field_id, name_id_);
  EXPECT_EQ(e.operands[0].value.size(), 20u);  // the field's size
  const auto& constant = e.operands[1];
  // File id -1 with field id 0 marks an operand that is a constant and no dictionary field.
  EXPECT_EQ(constant.file_id, -1);
  EXPECT_EQ(constant.field_id, 0);
  EXPECT_EQ(constant.type, 0);
  // Of a STRING, every byte from the first zero byte on is a blank.
  EXPECT_EQ(std::string(constant.value.begin(), constant.value.end()),
            "Smith" + std::string(15, ' '));
  EXPECT_EQ(view.carried_comparisons, 0);
}

TEST_F(OldViewTest, OldCodesByClassAndSign) {
  // (Balance GT 100) OR-negated... : old AND is class 10 (code 10 or 27).
  OldViewFile v = one_file({OldViewFile::field("Name", "CUSTOMERS", Type::string, 20, 0, 20)});
  OldViewFile::Expression e;
  // A node is given as code, parent, left and right. Parent -1 marks the root; in a comparison,
  // left is the index of its operand. A code above 17 belongs to the class 17 below it: 27 gives
  // 10 and 33 gives 16.
  e.nodes = {{-27, -1, 1, 2},  // AND (class 10), negative
             {2, 0, 0, -1},    // GT on operand 0
             {33, 0, 1, -1}};  // NOTCONTAINS (class 16) above 17: 10 value bytes
  OldViewFile::Operand balance;
  balance.type = dictionary::code_of(Type::money);
  balance.value = dictionary::Bytes(8, 1);
  balance.field_name = "Balance";
  OldViewFile::Operand name;
  // The two letters show which bytes the reader took. Ten times B is expected below, so the value
  // length of 4 does not limit what is read for a comparison above 17.
  name.value = dictionary::Bytes(4, 'A');  // value length 4, but 10 bytes stored
  name.stored_value = dictionary::Bytes(10, 'B');
  name.field_name = "Name";
  e.operands = {balance, name};
  v.restriction = e;
  OldView view;
  ASSERT_EQ(read(v, &view), 0);
  const OldExpression& r = view.restriction;
  // The sign is carried over apart from the code: AND becomes 272 and stays negative. GT keeps its
  // 2, and class 16 becomes 9.
  EXPECT_EQ(r.nodes[0].code, -272);
  EXPECT_EQ(r.nodes[1].code, 2);
  EXPECT_EQ(r.nodes[2].code, 9);
  // The comparison above 17 keeps the field as its right side; GT's right
  // side is a constant.
  ASSERT_EQ(r.operands.size(), 4u);
  // Goes from a comparison to its right leaf, then from the leaf's left to the operand. The old
  // nodes keep their indexes, so 1 is still GT and 2 is NOTCONTAINS.
  auto right_operand = [&](int comparison) {
    return r.operands[static_cast<std::size_t>(
        r.nodes[static_cast<std::size_t>(r.nodes[static_cast<std::size_t>(comparison)].right)]
            .left)];
  };
  EXPECT_EQ(right_operand(2).field_id, name_id_);
  // The 10 bytes read, carried in a value of the field's size.
  dictionary::Bytes carried(20, 0);
  // Ten bytes come from the file, and the other ten, up to Name's size of 20, stay zero. They are
  // not blanked as the constant of a STRING is in the test above.
  std::fill_n(carried.begin(), 10, 'B');
  EXPECT_EQ(right_operand(2).value, carried);
  // Code 33 is counted here, while GT with its code 2 is not.
  EXPECT_EQ(view.carried_comparisons, 1);
  EXPECT_EQ(right_operand(1).field_id, 0);
  EXPECT_EQ(right_operand(1).value, dictionary::Bytes(8, 1));
}

TEST_F(OldViewTest, NamesFoundThroughTheRenameMapAndTheReplacementTable) {
  // Desc(1) is found as Desc_1_ by the replacement table; a name that got a
  // global character in front is not found.
  OldViewFile v;
  v.files.push_back(OldViewFile::file("ORDERS"));
  v.fields = {OldViewFile::field("Desc(1)", "ORDERS", Type::string, 10, 0, 10)};
  OldView view;
  EXPECT_EQ(read(v, &view), 0);
  v.fields = {OldViewFile::field("XDesc_1_", "ORDERS", Type::string, 10, 0, 10)};
  EXPECT_EQ(read(v, &view), kOldViewFieldNotFound);
  // The field that could not be found is still in v, yet the answer is the status of the file:
  // files are resolved before fields.
  v.files = {OldViewFile::file("NOFILE")};
  EXPECT_EQ(read(v, &view), kOldViewFileNotFound);
}

TEST_F(OldViewTest, BadFilesAnswerTheirStatuses) {
  const OldViewFile good =
      one_file({OldViewFile::field("Name", "CUSTOMERS", Type::string, 20, 0, 20)});
  // One way to spoil a good view: the text shown on a failure, the change made to a copy, and the
  // status expected.
  struct Case {
    const char* what;
    std::function<void(OldViewFile&)> change;
    std::int16_t status;
  };
  // The join field count lies above the lowest two bits of its byte, so 5 << 2 says five fields,
  // one more than the limit. The heading text is likewise one character over its limit of 4000.
  const std::vector<Case> cases = {
      {"a stored type other than the dictionary's",
       [](OldViewFile& v) { v.fields[0].type = dictionary::code_of(Type::integer); },
       kOldViewTypeDiffers},
      {"a sort by an index that is not the primary's join index",
       [](OldViewFile& v) {
         v.user_defined_sort = 0;
         v.sort = {{"Name", 0, 20}};  // Name is index 1, the join index is 0
       },
       kOldViewTypeDiffers},
      {"a join field count above 4",
       [](OldViewFile& v) { v.files.push_back(OldViewFile::file("ORDERS", 0, 5 << 2, "CUSTOMERS")); },
       kOldViewDamaged},
      {"a heading text of 4001 characters",
       [](OldViewFile& v) { v.heading = std::string(4001, 'h'); }, kOldViewDamaged},
      {"a restriction whose node refers to a missing operand",
       [](OldViewFile& v) { v.restriction.nodes = {{1, -1, 3, -1}}; }, kOldViewDamaged},
      {"a restriction without a root",
       [](OldViewFile& v) { v.restriction = OldViewFile::compare(1, "Name", Type::string, "x");
                            // The node is now its own parent. No node with parent -1 is left, so
                            // there is nowhere for the expression to start.
                            v.restriction.nodes[0].parent = 0; },
       kOldViewDamaged},
  };
  OldView view;
  // The unchanged view must read without error first; otherwise a status below could come from the
  // view itself and not from the change under test.
  ASSERT_EQ(read(good, &view), 0);
  for (const Case& c : cases) {
    OldViewFile v = good;
    c.change(v);
    EXPECT_EQ(read(v, &view), c.status) << c.what;
  }
  // Cut anywhere: the file ended early.
  const dictionary::Bytes bytes = good.encode();
  // The cuts leave 10 bytes, half of the file, and the whole but for its last byte, so even one
  // missing byte at the end must be noticed.
  for (std::size_t n : {std::size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
    const std::string path = dir_.file("CUT.VTB");
    lorvik::testing::write_file(path, std::string(bytes.begin(), bytes.begin() + n));
    EXPECT_EQ(read_old_view(*session_, table_, path, &view), kOldViewDamaged) << n;
  }
  // For a file that does not exist, the test asks just for some status other than 0.
  EXPECT_NE(read_old_view(*session_, table_, dir_.file("NONE.VTB"), &view), 0);
}

TEST_F(OldViewTest, AnIndexSortFollowsThePrimarysJoinIndex) {
  OldViewFile v = one_file({OldViewFile::field("Name", "CUSTOMERS", Type::string, 20, 0, 20)});
  // The same sort by Name is refused in BadFilesAnswerTheirStatuses, where the join index is 0.
  // With join index 1, which is the index by Name, it agrees with the primary file and is
  // accepted.
  v.files[0].join_index = 1;
  v.user_defined_sort = 0;
  v.sort = {{"Name", 0, 20}};
  OldView view;
  ASSERT_EQ(read(v, &view), 0);
  EXPECT_EQ(view.sort[0].field_id, name_id_);
}

TEST(ViewBuffer, FormatFlagsFromTheOldFlagsByte) {
  // 0x2000 is in each of these results, even for old flags of 0. Beyond it, 0x38 adds 0x0700, 0x83
  // adds 0x4040 and 0x47 adds 0xC080: the old bits move to other places and are not copied as they
  // stand.
  EXPECT_EQ(format_flags_of(0x38), 0x2700);
  EXPECT_EQ(format_flags_of(0x00), 0x2000);
  EXPECT_EQ(format_flags_of(0x83), 0x6040);
  EXPECT_EQ(format_flags_of(0x47), 0xE080);
}

TEST(ViewBuffer, RowWidthFlagAndEntriesInTitleThenColumnOrder) {
  OldView v;
  v.sort_answer = 0x02;
  OldField title;
  title.field_id = 4;
  // Flag 0x10 sends this field to the titles. Its negative width counts by its magnitude, 12, in
  // the row width below.
  title.flags = 0x10;
  title.width = -12;
  title.heading = dictionary::make_name("  Title");
  OldField a;
  a.field_id = 5;
  a.column = 0;
  a.width = 8;
  a.heading = dictionary::make_name("A");
  OldField b;
  b.column = 10;
  b.width = -6;
  b.field_id = 0;
  b.heading = dictionary::make_name("B");
  // The title stands between the two columns, so the buffer has to pick it out by its flag while a
  // and b keep their order.
  v.fields = {a, title, b};
  const auto buffer = old_view_buffer(v);
  // The last column field: 10 + 6; the titles: 1 + (12 + 1).
  EXPECT_EQ(buffer.row_width, 16 + 14);
  EXPECT_EQ(buffer.flag, 1);
  ASSERT_EQ(buffer.titles.size(), 1u);
  // The blanks in front of the heading are dropped as well as the padding behind it.
  EXPECT_EQ(buffer.titles[0].heading, "Title");
  ASSERT_EQ(buffer.columns.size(), 2u);
  EXPECT_EQ(buffer.columns[1].display_length, 10);
  EXPECT_EQ(buffer.columns[1].reserved3, 1);  // a computed field
  EXPECT_EQ(buffer.columns[0].reserved3, 0);
}

}  // namespace
}  // namespace lorvik::upgrade::testing
