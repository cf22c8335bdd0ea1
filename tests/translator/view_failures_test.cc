// Views DEFTRANS cannot translate: a missing or mismatched dictionary entry,
// what Lorvik's menus cannot express, and damaged view records.  Each ends
// with its message (or none where the status says it all), exit status 1 and
// no closing line in the command file.
#include <gtest/gtest.h>

#include <functional>

#include "dictionary/view_writer.h"
#include "platform/fault_env.h"
#include "view_fixture.h"

namespace lorvik::translator::testing {
namespace {

using dictionary::ExpressionBuilder;
using dictionary::Type;
using dictionary::ViewBuilder;
using dictionary::ViewRecord;
using dictionary::view::ViewDefinition;
namespace op = dictionary::op;

// Progress lines that follow the file step. They stop one line short of kViewReading, so a case
// that expects just these has failed before the restrict expression is read.
const std::string kReadFields = "Reading view sort definition...\r\nReading field definitions...\r\n";
// In the cases below this text goes with ViewCode::damaged, whereas kBufferText goes with
// Status::reported(). Swapping them would still give exit status 1, but the console and status
// checks would fail.
const std::string kDamagedText = "View definition damaged.\r\n";
const std::string kBufferText = "View buffer not compatible with LORVIK.\r\n";

// One way to break the view that the test builds. Each case sets either change or damage and
// passes nullptr for the other. An empty console means the run prints nothing between the first
// progress line and the closing text, so status is then what tells such failures apart.
struct FailureCase {
  const char* what;
  std::function<void(ViewDefinition&)> change;               // before encoding
  std::function<void(std::vector<ViewRecord>&)> damage;      // after encoding
  std::string console;                                       // after the first progress line
  Status status;                                             // what the translation answers
};
// googletest finds this by name lookup when it prints a parameter, so a failing case is shown by
// its description instead of by the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class ViewFailure : public ViewTest, public ::testing::WithParamInterface<FailureCase> {};

// Builds a sound view, breaks it in one place, stores its records and runs DEFTRANS on it. The
// change is made on the definition and has to survive encoding; the damage is done to the encoded
// records, for faults that a definition cannot express.
TEST_P(ViewFailure, EndsWithItsMessage) {
  declare_orders(b_);
  // The cases address this expression by position: operands 0 and 1 are Qty and Price, nodes 0 and
  // 1 refer to them, and node 2 is TIMES, the root. Building it in another order would make the
  // cases break something else.
  ExpressionBuilder total(b_);
  const auto line_total =
      total.done(total.op(op::TIMES, total.field("Lines", "Qty"), total.field("Lines", "Price")));
  // Qty GT 5. The constant is operand 1, which the restriction case below borrows.
  ExpressionBuilder where(b_);
  const auto restriction = where.done(where.op(
      op::GT, where.field("Lines", "Qty"),
      where.constant(Type::integer, dictionary::integer_value(5, 2))));
  // The order of the calls fixes the indexes used by the cases: files 0 to 2 are Orders, Customers
  // and Lines, and fields 0 to 2 are OrderNo, Qty and Total. So files[1].joins[0] is the join of
  // Customers on the Customer field of Orders.
  ViewBuilder v(b_, "Broken");
  v.file("Orders")
      .join("Customers", 0, {{"Orders", "Customer"}})
      .join("Lines", 0, {{"Orders", "OrderNo"}})
      .field("Orders", "OrderNo", {"Order", 11, 11})
      .field("Lines", "Qty", {"Qty", 6, 6})
      .computed("Total", Type::decimal, 6, 2, line_total, {"Total", 12, 12})
      .restrict(restriction)
      .sort_index({{"Orders", "OrderNo"}});
  // The definition is taken out here instead of calling store(), so that the records can be
  // altered before they are handed to the builder one by one.
  ViewDefinition d = v.definition();
  // A case without a change holds an empty std::function, and calling that would throw, hence the
  // test before the call.
  if (GetParam().change) GetParam().change(d);
  std::vector<ViewRecord> records;
  // A change the encoder refused would stop the test here, before DEFTRANS has seen the view.
  ASSERT_TRUE(dictionary::view::encode_view(d, records).ok());
  if (GetParam().damage) GetParam().damage(records);
  for (const ViewRecord& r : records) b_.view(r);
  ASSERT_EQ(b_.build(), recman::status::ok) << b_.failure();

  // Exit status 1 is the same for every case, so the translation is run a second time by itself on
  // the same dictionary to compare the kind and number of its status.
  const RunResult r = run_view("Broken");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console), printable(kViewStart + GetParam().console + kClosingText));
  EXPECT_FALSE(exists("Deftrans.lka"));
  EXPECT_EQ(translate_alone("Broken"), GetParam().status);
}

// The records of one section, in order.
std::vector<ViewRecord*> section(std::vector<ViewRecord>& records, std::uint8_t id) {
  // The pointers lead into the caller's vector and hold until it reallocates; resizing a record's
  // payload is fine, appending records is not. The cases take element 0 unchecked, so the view has
  // to yield at least one record of the section they ask for.
  std::vector<ViewRecord*> found;
  for (ViewRecord& r : records) {
    if (r.section == id) found.push_back(&r);
  }
  return found;
}

// Definitions that encode well but do not agree with the dictionary or cannot be expressed. The
// expected console shows how far each gets: nothing or a message of its own for the file step,
// kReadFields for the field step, and all the progress lines for the restriction.
INSTANTIATE_TEST_SUITE_P(
    Dictionary, ViewFailure,
    ::testing::Values(
        FailureCase{"a join over a computed field",
                    [](ViewDefinition& d) { d.files[1].joins[0].computed = 1; }, nullptr,
                    "Unable to recreate views which join over\r\ncomputed fields.\r\n", Status::reported()},
        FailureCase{"a file the dictionary does not hold (239)",
                    [](ViewDefinition& d) { d.files[0].name = dictionary::make_name("Nowhere"); },
                    nullptr, "", ViewCode::file_not_found},
        FailureCase{"a blank file name in the file list (239)",
                    [](ViewDefinition& d) { d.files[0].name = dictionary::make_name(""); },
                    nullptr, "", ViewCode::file_not_found},
        FailureCase{"no field of the earlier file at the join offset",
                    [](ViewDefinition& d) { d.files[1].joins[0].offset = 999; }, nullptr,
                    "Mervane Error 4 accessing dictionary files.\r\n", Status::reported()},
        FailureCase{"no index of the joined file with the join index number",
                    [](ViewDefinition& d) { d.files[1].join_index = 7; }, nullptr,
                    "Mervane Error 4 accessing dictionary files.\r\n", Status::reported()},
        FailureCase{"a field the file does not hold (240)",
                    [](ViewDefinition& d) { d.fields[1].name = dictionary::make_name("Missing"); },
                    nullptr, kReadFields, ViewCode::field_not_found},
        FailureCase{"a field whose type differs from the dictionary's (250)",
                    [](ViewDefinition& d) { d.fields[1].type = 0; }, nullptr, kReadFields, ViewCode::bad_file_section},
        FailureCase{"a field behind a NOTE field (261)",
                    [](ViewDefinition& d) {
                      // The copy keeps the rest of Qty's entry, and takes the id, name and type of
                      // Memo as declare_orders numbers it, so that the entry itself matches the
                      // dictionary. Inserted at index 1, it pushes Qty to index 2, behind the NOTE
                      // field.
                      dictionary::view::FieldEntry memo = d.fields[1];
                      memo.field_id = 13;
                      memo.name = dictionary::make_name("Memo");
                      memo.type = dictionary::code_of(Type::note);
                      d.fields.insert(d.fields.begin() + 1, memo);
                    },
                    nullptr, kReadFields, ViewCode::after_note},
        FailureCase{"a restriction on a value that is no field of the view",
                    [](ViewDefinition& d) {
                      // Qty TIMES Price GT 5: that product is the computed
                      // field's, but with Qty PLUS Price it is no field.
                      dictionary::view::Expression e = d.computed[0];
                      // Nodes 0 and 1 still refer to Qty and Price; with PLUS in node 2 the value
                      // no longer equals the computed field Total.
                      e.nodes[2].code = op::PLUS;
                      const auto five = d.restriction->operands[1];
                      e.operands.push_back(five);
                      // Node 3 refers to operand 2, the constant just appended, and names node 4
                      // as its parent. Node 4 is the new root: its parent is -1 and it compares
                      // node 2, the sum, with node 3.
                      e.nodes.push_back({256, 4, 2, 0});
                      e.nodes.push_back({op::GT, -1, 2, 3});
                      // Node 2 was the root of the copied expression; it has to point up to GT, or
                      // the tree would have two roots and fail as damaged instead.
                      e.nodes[2].parent = 4;
                      d.restriction = e;
                    },
                    nullptr,
                    kReadFields + "Reading restrict expression...\r\nDefining view fields...\r\n"
                                  "Defining restrict expression...\r\n"
                                  "Unable to recreate views which restrict on\r\n"
                                  "values which are not fields in the view.\r\n", Status::reported()}));

// Views whose stored form is broken. Wrong node links can be set in the definition, because the
// encoder passes them on; versions, lengths and the signature are altered in the records.
INSTANTIATE_TEST_SUITE_P(
    Damaged, ViewFailure,
    ::testing::Values(
        FailureCase{"a file section of another version (250)", nullptr,
                    [](std::vector<ViewRecord>& r) { r[0].version = 3; }, "", ViewCode::bad_file_section},
        FailureCase{"a field section of another version (253)", nullptr,
                    [](std::vector<ViewRecord>& r) { section(r, 1)[0]->version = 0; },
                    kReadFields, ViewCode::bad_version},
        FailureCase{"a field entry cut short", nullptr,
                    [](std::vector<ViewRecord>& r) {
                      ViewRecord* f = section(r, 1)[0];
                      // The stored length is lowered together with the payload, so the record
                      // agrees with itself and only the field entry in it is too short.
                      f->payload.resize(60);
                      f->payload_length = 60;
                    },
                    kReadFields + kDamagedText, ViewCode::damaged},
        FailureCase{"an operand index past the operand list",
                    [](ViewDefinition& d) { d.computed[0].nodes[0].left = 9; }, nullptr,
                    kReadFields + kDamagedText, ViewCode::damaged},
        FailureCase{"a parent chain that loops",
                    [](ViewDefinition& d) {
                      // Node 0 has node 2 as its parent, so walking up now goes 0, 2, 0 and never
                      // reaches a root with parent -1.
                      d.computed[0].nodes[2].parent = 0;
                    },
                    nullptr, kReadFields + kDamagedText, ViewCode::damaged},
        FailureCase{"a branch that names its own node",
                    [](ViewDefinition& d) { d.computed[0].nodes[2].left = 2; }, nullptr,
                    kReadFields + kDamagedText, ViewCode::damaged},
        FailureCase{"an unknown node code",
                    [](ViewDefinition& d) { d.computed[0].nodes[2].code = 300; }, nullptr,
                    kReadFields + kDamagedText, ViewCode::damaged},
        FailureCase{"an operand list that runs past its record", nullptr,
                    [](std::vector<ViewRecord>& r) {
                      // The first record of section 2 belongs to the computed field, which is why
                      // the run ends before it announces the restrict expression.
                      ViewRecord* e = section(r, 2)[0];
                      e->payload.resize(e->payload.size() - 12);
                      e->payload_length = static_cast<std::uint16_t>(e->payload.size());
                    },
                    kReadFields + kDamagedText, ViewCode::damaged},
        FailureCase{"a view buffer without its signature", nullptr,
                    [](std::vector<ViewRecord>& r) { section(r, 3)[0]->payload[0] = 'X'; },
                    kReadFields + "Reading restrict expression...\r\n" + kBufferText, Status::reported()},
        FailureCase{"a view buffer longer than 25,046 bytes", nullptr,
                    [](std::vector<ViewRecord>& r) {
                      // 26 payloads of 998 bytes make 25,948, which is over the limit whatever the
                      // view's own buffer adds; 25 would make only 24,950.
                      for (int i = 0; i < 26; ++i) {
                        r.push_back(ViewRecord::make("Broken", 2, 3, dictionary::Bytes(998, 1)));
                      }
                    },
                    kReadFields + "Reading restrict expression...\r\n" + kBufferText, Status::reported()},
        FailureCase{"a view buffer with fewer entries than fields", nullptr,
                    [](std::vector<ViewRecord>& r) {
                      ViewRecord* b = section(r, 3)[0];
                      // Cutting at the end leaves the signature at the front intact, so the answer
                      // is damaged and not the incompatible buffer message.
                      b->payload.resize(b->payload.size() - 20);
                      b->payload_length = static_cast<std::uint16_t>(b->payload.size());
                    },
                    kReadFields + "Reading restrict expression...\r\n" + kDamagedText, ViewCode::damaged}));

}  // namespace
}  // namespace lorvik::translator::testing

namespace lorvik::translator::testing {
namespace {

// A failed write of the command file: in the join step it is reported as a
// dictionary error; elsewhere it ends the translation without a message.
// Either way the file keeps what was written before it.
TEST_F(ViewTest, AFailedWriteEndsTheTranslation) {
  declare_orders(b_);
  ViewBuilder(b_, "Pair")
      .file("Orders")
      .join("Customers", 0, {{"Orders", "Customer"}})
      .field("Orders", "OrderNo", {"Order", 11, 11})
      .sort_index({{"Orders", "OrderNo"}})
      .store();
  ASSERT_EQ(b_.build(), recman::status::ok) << b_.failure();
  // The good run supplies the full text, in which the offset of each write to be failed is looked
  // up.
  ASSERT_EQ(run_view("Pair").status, 0);
  const std::string whole = output();

  struct Case {
    std::string before;  // the write that fails begins with this
    std::string console;
  };
  const Case cases[] = {
      {comment("Specify fields from existing view to join on"),
       "Mervane Error 29 accessing dictionary files.\r\n"},
      {comment("Add fields to view"), kViewReading + "Defining view fields...\r\n"},
  };
  for (const Case& c : cases) {
    const std::size_t at = whole.find(c.before);
    // If the text were missing, npos would be taken as the limit and no write would fail.
    ASSERT_NE(at, std::string::npos);
    platform::FaultEnv env(platform::Env::host());
    // Everything before the offset is written, so the failing write is the one that starts with
    // c.before. This holds only while both runs produce the same text up to there.
    env.fail_writes_after(at);
    platform::StringConsole console;
    // The same year as run_view uses by default, to keep this run like the good one; run_view
    // itself always takes the host environment and cannot be given the failing one.
    const FixedYearClock clock(1995);
    EXPECT_EQ(run_deftrans({"/V:Pair"}, env, console, machine_, clock), 1);
    EXPECT_EQ(printable(console.output()), printable(kViewStart + c.console + kClosingText));
    // The command file of the good run is as it was.
    EXPECT_EQ(printable(output()), printable(whole));
    // Checked in each round, since both rounds share the directory: a failed run may not leave a
    // second command file beside the good one.
    EXPECT_EQ(command_files().size(), 1u);
  }
}

}  // namespace
}  // namespace lorvik::translator::testing
