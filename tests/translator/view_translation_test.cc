// Whole view translations: the command file and the console, byte for byte,
// for a one-file view and for a joined view with every kind of field, a
// restriction and a user-defined sort; the index sort search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dictionary/dictionary.h"
#include "dictionary/view_writer.h"
#include "view_fixture.h"

namespace lorvik::translator::testing {
namespace {

using dictionary::Column;
using dictionary::ExpressionBuilder;
using dictionary::SortKey;
using dictionary::Type;
using dictionary::ViewBuilder;
namespace op = dictionary::op;
namespace ff = dictionary::view::format_flag;
namespace sf = dictionary::view::summary_flag;


// Smallest complete translation: the view goes into the dictionary through ViewBuilder, run_view()
// translates it by name, and the test compares both results, the console text in r.console and the
// command file from output(). The two columns show both justifications: Number has 11 as its last
// argument and comes out .RIGHTJUST., Name has -30 and comes out .LEFTJUST.
TEST_F(ViewTest, OneFileView) {
  declare_orders(b_);
  ViewBuilder(b_, "Customer list")
      .file("Customers")
      .field("Customers", "Number", {"Number", 11, 11})
      .field("Customers", "Name", {"Customer name in full", 30, -30})  // cut to 20
      .sort_index({{"Customers", "Number"}})
      .store();
  // The dictionary has to be built before run_view() can find the view in it. The ASSERT ends the
  // test here with the builder's own message, so a failed build does not show up as a wrong
  // translation.
  ASSERT_EQ(b_.build(), recman::status::ok) << b_.failure();

  const RunResult r = run_view("Customer list");
  EXPECT_EQ(r.status, 0);
  // No line about a restriction is expected, because this view has none; in the joined view below
  // that line stands between the fields and the sort.
  EXPECT_EQ(printable(r.console),
            printable(kViewStart + kViewReading + "Defining view fields...\r\n" +
                      "Defining view sort...\r\n" +
                      "\r\nDefinition copied to \"Deftrans.lka\".\r\n" + kClosingText));
  // "Customer name in full" has 21 characters, so it loses its last letter and, filling all 20
  // places, needs no padding, while the short "Number" goes through padded(). The right-justified
  // column answers its width once and then blanks; the left-justified one gives 30 twice. In the
  // sort line the index number takes three places before the name: index 0 gives "  0 Number".
  const std::string expected =
      kFaster + comment("Add primary file to view") + ".VIEW. .FILE. " + choice("Customers") +
      "\r\n" + comment("Add fields to view") + ".FIELD. .ADD. .NO.\r\n" +
      comment("Choose field name from menu") + choice("Number") + "\r\n" +
      comment("Specify field display heading") + text(padded("Number")) +
      comment("Specify field display format") + number(11) + text(kBlanks) + ".RIGHTJUST.\r\n" +
      comment("Choose field name from menu") + choice("Name") + "\r\n" +
      comment("Specify field display heading") + text("Customer name in ful") +
      comment("Specify field display format") + number(30) + number(30) + ".LEFTJUST.\r\n" +
      ".ESC. .ESC.\r\n" + comment("Specify view sort definition") + ".SORT. " +
      choice("  0 Number") + "\r\n.YES.\r\n" + kSlower;
  EXPECT_EQ(printable(output()), printable(expected));
}

// The three expressions are built first, each in its own ExpressionBuilder, because the view takes
// them as finished values: two become computed fields and the third the restriction. The expected
// command file is put together from four parts in the order files, fields, restriction, sort, so a
// change to one kind of step belongs in one of them.
TEST_F(ViewTest, JoinedViewWithComputedFieldsRestrictionAndUserSort) {
  declare_orders(b_);
  ExpressionBuilder total(b_);
  // field() and op() return numbers that name parts of the expression inside this builder; op()
  // joins two of them, and done() turns the last one into the finished expression. The restriction
  // has its own builder, so Qty and Price are built again there.
  const dictionary::view::Expression line_total =
      total.done(total.op(op::TIMES, total.field("Lines", "Qty"), total.field("Lines", "Price")));
  ExpressionBuilder size(b_);
  // The condition Qty > 10 is the first argument of conditional(), followed by the value for when
  // it holds and the value for when it does not. They come out in the same order in the command
  // file, after .CONDITIONAL., .THEN. and .ELSE.
  const int big = size.op(op::GT, size.field("Lines", "Qty"),
                          size.constant(Type::integer, dictionary::integer_value(10, 2)));
  const dictionary::view::Expression size_of = size.done(size.conditional(
      big, size.constant(Type::string, dictionary::text_value("Big")),
      size.constant(Type::string, dictionary::text_value("Small"))));
  ExpressionBuilder where(b_);
  // The packed digits are typed as they stand, with no decimal point: this value and the one for
  // the product below are expected as "10000" and "5000".
  const int amount = where.op(op::GT, where.field("Orders", "Amount"),
                              where.constant(Type::money, dictionary::packed_value("10000", 5), 2));
  // This product has the same shape as line_total, though it is built separately. The expected
  // restriction does not spell out Qty times Price again: it picks the computed field as its
  // operand, by its heading "Line total" and not by its name Total.
  const int product =
      where.op(op::TIMES, where.field("Lines", "Qty"), where.field("Lines", "Price"));
  const int large = where.op(op::GT, product,
                             where.constant(Type::money, dictionary::packed_value("5000", 4), 2));
  const dictionary::view::Expression restriction = where.done(where.op(op::AND, amount, large));

  // Joins and fields are written to the command file in the order given here. The true on the
  // first join gives .YES. for the null records question; the Lines join leaves it out and gets
  // .NO. Each join names a field of Orders to join on and index 0 of the file being added.
  ViewBuilder(b_, "Order lines")
      .file("Orders")
      .join("Customers", 0, {{"Orders", "Customer"}}, true)
      .join("Lines", 0, {{"Orders", "OrderNo"}})
      .field("Orders", "OrderNo", {"Order", 11, 11, ff::title})
      .field("Customers", "Name", {"Customer", 20, -20})
      .field("Lines", "Qty", {"Qty", 6, 6, 0, sf::sum | sf::count})
      .computed("Total", Type::money, 6, 2, line_total, {"Line total", 12, 12, 0, 0, "$ZZ,ZZZ.ZZ"})
      .computed("Size", Type::string, 5, 0, size_of, {"Size", 5, -5})
      .restrict(restriction)
      .sort_fields({{"Customers", "Name"}, {"Orders", "Amount", true}})
      .store();
  ASSERT_EQ(b_.build(), recman::status::ok) << b_.failure();

  const RunResult r = run_view("Order lines");
  EXPECT_EQ(r.status, 0) << r.console;
  // The restriction adds its own console line after the fields and before the sort, the same order
  // as in the command file.
  EXPECT_EQ(printable(r.console),
            printable(kViewStart + kViewReading + "Defining view fields...\r\n" +
                      "Defining restrict expression...\r\n" + "Defining view sort...\r\n" +
                      "\r\nDefinition copied to \"Deftrans.lka\".\r\n" + kClosingText));
  // The remark about joining additional files is written once, ahead of the first .JOIN.; the
  // second join follows without it. Within a join the answers go: file, null records, field of the
  // existing view, .ESC. to end the field list, then the index of the new file.
  const std::string files =
      comment("Add primary file to view") + ".VIEW. .FILE. " + choice("Orders") + "\r\n" +
      comment("Join additional files to view") + ".JOIN. " + choice("Customers") + "\r\n" +
      comment("Set \"Include Null Records\" flag") + ".YES.\r\n" +
      comment("Specify fields from existing view to join on") + choice("Customer") + "\r\n" +
      ".ESC.\r\n" + comment("Specify index, from new file, to join on.") +
      choice("  0 Number") + "\r\n" + ".JOIN. " + choice("Lines") + "\r\n" +
      comment("Set \"Include Null Records\" flag") + ".NO.\r\n" +
      comment("Specify fields from existing view to join on") + choice("OrderNo") + "\r\n" +
      ".ESC.\r\n" + comment("Specify index, from new file, to join on.") +
      choice("  0 OrderNo") + "\r\n";
  // Order is 11 wide but, as a title field, answers .ENTER. where the Number column of the
  // one-file view gives number(11). After the summary of Qty the next field starts with .FIELD.
  // again, not just .ADD. Computed fields write their type, size and expression before the
  // heading: MONEY gives its size once and then the mask, STRING gives its size twice.
  const std::string fields =
      comment("Add fields to view") + ".FIELD. .ADD. .NO.\r\n" +
      // A title field: its TITLE line is not ended, the next field's ADD NO ends it.
      comment("Choose field name from menu") + choice("OrderNo") + "\r\n" +
      comment("Specify field display heading") + text(padded("Order")) +
      comment("Specify field display format") + ".ENTER.\r\n" + text(kBlanks) +
      ".RIGHTJUST.\r\n" + ".ESC. .TITLE. " + choice("OrderNo") + " .ADD. .NO.\r\n" +
      comment("Choose field name from menu") + choice("Name") + "\r\n" +
      comment("Specify field display heading") + text(padded("Customer")) +
      comment("Specify field display format") + number(20) + number(20) + ".LEFTJUST.\r\n" +
      // Summaries: COUNT before SUM.
      comment("Choose field name from menu") + choice("Qty") + "\r\n" +
      comment("Specify field display heading") + text(padded("Qty")) +
      comment("Specify field display format") + number(6) + text(kBlanks) + ".RIGHTJUST.\r\n" +
      comment("Specify field summary flags") + ".ESC. .ESC.\r\n" + ".SUMMARY. .DEFINE/REMOVE. " +
      choice("Qty") + "\r\n" + ".COUNT. .SUM. .ESC. .ESC. .ESC.\r\n" + ".FIELD. .ADD. .NO.\r\n" +
      // A computed MONEY field with an edit mask.
      comment("Choose field name from menu") + ".USERDEF.\r\n" +
      comment("Specify user-defined field expression") + ".MONEY.\r\n" + number(6) +
      text(padded("$ZZ,ZZZ.ZZ")) + choice("Qty") + "\r\n.TIMES.\r\n" + choice("Price") +
      "\r\n.BRACKET.\r\n.COMPLETE.\r\n" + comment("Specify field display heading") +
      text(padded("Line total")) + comment("Specify field display format") + number(12) +
      // A computed STRING field holding a conditional.
      comment("Choose field name from menu") + ".USERDEF.\r\n" +
      comment("Specify user-defined field expression") + ".STRING.\r\n" + number(5) + number(5) +
      ".CONDITIONAL.\r\n" + choice("Qty") + "\r\n.GT.\r\n.CONSTANT.\r\n" + text("10") +
      ".THEN.\r\n.CONSTANT.\r\n" + text("Big") + ".ELSE.\r\n.CONSTANT.\r\n" + text("Small") +
      ".COMPLETE.\r\n.COMPLETE.\r\n" + comment("Specify field display heading") +
      text(padded("Size")) + comment("Specify field display format") + number(5) +
      ".LEFTJUST.\r\n" + ".ESC. .ESC.\r\n";
  // AND and TIMES are closed by .BRACKET., the comparisons are not. Here the TIMES is hidden
  // behind the Line total field, so one .BRACKET. is left, the one for AND, before .COMPLETE. ends
  // the expression.
  const std::string restrict =
      comment("Define restriction criteria") + ".RESTRICT. .NEW.\r\n" + choice("Amount") +
      "\r\n.GT.\r\n.CONSTANT.\r\n" + text("10000") + ".AND.\r\n" + choice("Line total") +
      "\r\n.GT.\r\n.CONSTANT.\r\n" + text("5000") + ".BRACKET.\r\n.COMPLETE.\r\n.ESC.\r\n";
  // A sort on named fields takes .USERDEF. in place of an index. Name is followed by two answers
  // and .CONTINUE., because another field comes after it; Amount, the last one and marked true in
  // sort_fields(), gets the single answer .NO. and then .COMPLETE.
  const std::string sort = comment("Specify view sort definition") + ".SORT. .USERDEF.\r\n" +
                           choice("Name") + " .NO. .YES.\r\n" + ".CONTINUE.\r\n" +
                           choice("Amount") + " .NO.\r\n" + ".COMPLETE.\r\n.YES. .YES.\r\n";
  EXPECT_EQ(printable(output()), printable(kFaster + files + fields + restrict + sort + kSlower));
}

// The record manager calls of a view translation, in the order the steps
// make them: the file section and its lookups as each file entry is read,
// the join field and join index, the sort lookups, each field's lookups,
// the restriction's operand, the view buffer, then the index search.
TEST_F(ViewTest, RecordManagerCallsComeInTheOrderOfTheSteps) {
  declare_orders(b_);
  ExpressionBuilder x(b_);
  // The restriction, the field and the sort all use Orders.OrderNo. That is why the expected list
  // holds the same pair of FILE and FIELD lookups three times in a row; pointing one of the three
  // at another field would change its pair.
  const auto where = x.done(x.op(op::GT, x.field("Orders", "OrderNo"),
                                 x.constant(Type::integer, dictionary::integer_value(5, 4))));
  ViewBuilder(b_, "Pair")
      .file("Orders")
      .join("Customers", 0, {{"Orders", "Customer"}})
      .field("Orders", "OrderNo", {"Order", 11, 11})
      .restrict(where)
      .sort_index({{"Orders", "OrderNo"}})
      .store();
  ASSERT_EQ(b_.build(), recman::status::ok) << b_.failure();
  const RunResult r = run_view("Pair");
  EXPECT_EQ(r.status, 0) << r.console;
  // The opens carry the owner name as part of the expected line, here the default one.
  const std::string owner = " owner=" + std::string(dictionary::default_owner_name());
  // The index search looks the field up by name, and the call summary shows the first two bytes of
  // that key as a number, low byte first. << binds tighter than |, so for "Or" this is 79 + 114 *
  // 256 = 29263.
  const std::string order_no_key = "id=" + std::to_string('O' | 'r' << 8);
  // ElementsAre wants the same calls in the same order and number, so one extra or repeated read
  // fails the test even when the command file is right. The view is looked up twice, with len=44
  // and then with len=1024, after which get_next walks on through its records.
  EXPECT_THAT(machine_.summary(),
              ::testing::ElementsAre(
                  "open FILE file.ddf" + owner, "open FIELD field.ddf" + owner,
                  "open INDEX index.ddf" + owner, "open VIEW view.ddf" + owner,
                  "get_equal VIEW k0 len=44 Pair",
                  // Files and joins.
                  "get_equal VIEW k0 len=1024 Pair", "get_equal FILE k1 len=97 Orders",
                  "get_equal FILE k1 len=97 Customers", "get_equal FILE k1 len=97 Orders",
                  "get_equal FIELD k1 id=2", "get_next FIELD k1", "get_equal INDEX k0 id=1",
                  "get_equal FIELD k0 id=1",
                  // The sort entry, the field, the restriction's field operand.
                  "get_equal FILE k1 len=97 Orders", "get_equal FIELD k3 id=2",
                  "get_next VIEW k0 len=1024", "get_equal FILE k1 len=97 Orders",
                  "get_equal FIELD k3 id=2", "get_next VIEW k0 len=1024",
                  "get_equal FILE k1 len=97 Orders", "get_equal FIELD k3 id=2",
                  // The view buffer up to the end of the view.
                  "get_next VIEW k0 len=1024", "get_next VIEW k0 len=1024",
                  // The index search.
                  "get_equal FIELD k2 " + order_no_key, "get_equal INDEX k1 id=4",
                  "close FILE", "close FIELD", "close INDEX", "close ?", "close VIEW"));
}

// One case of the index search: what goes into sort_index() and what must come out in the sort
// section of the command file.
struct SortCase {
  // Shown by PrintTo() as the description of the case when googletest reports it.
  const char* what;
  std::vector<SortKey> keys;
  // Passed on to sort_index(); true ends the sort with .YES., false with .NO.
  bool last_answer;
  // Written out for each case, including the answer that last_answer stands for, so the two have
  // to be kept in step.
  std::string line;  // after .SORT.
};
// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SortCase; without it the parameter would be printed as raw bytes.
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.what; }

// WithParamInterface adds GetParam() to the ViewTest fixture, so the TEST_P body still has b_,
// run_view() and output().
class IndexSort : public ViewTest, public ::testing::WithParamInterface<SortCase> {};

// Translates the same one-field view with each set of sort keys and checks the end of the command
// file. Events is declared in the dictionary but is not a file of the view; it is there for the
// cases that sort on its fields.
TEST_P(IndexSort, WritesTheIndexThatHoldsTheSortFields) {
  declare_orders(b_);
  // Fields that are segments of several indexes, for the search to step
  // through: Day is segment 0 of indexes 0 and 1, Kind segment 1 of 1 and 2.
  b_.file("Events", "EVENTS.DAT")
      .field("Day", Type::date, 4)
      .field("Kind", Type::string, 4)
      .field("Code", Type::integer, 2)
      .field("Place", Type::string, 4)
      .index({"Day", "Code"})
      .index({"Day", "Kind"})
      .index({"Place", "Kind"});
  ViewBuilder(b_, "Sorted")
      .file("Orders")
      .field("Orders", "OrderNo", {"Order", 11, 11})
      .sort_index(GetParam().keys, GetParam().last_answer)
      .store();
  ASSERT_EQ(b_.build(), recman::status::ok) << b_.failure();
  const RunResult r = run_view("Sorted");
  EXPECT_EQ(r.status, 0) << r.console;
  const std::string out = output();
  const std::string tail = comment("Specify view sort definition") + ".SORT. " + GetParam().line +
                           kSlower;
  // The sizes are unsigned: were the output shorter than the tail, the subtraction below would
  // wrap round to a huge offset and substr() would throw.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(printable(out.substr(out.size() - tail.size())), printable(tail));
}

// The name written is that of the first sort field, the number is the index found. With Day and
// Kind, index 0 holds Day and Code but not Kind, so the search moves on to index 1. With Place and
// Kind, Kind is first met in index 1, but Place leads index 2, where Kind is segment 1, so the
// answer is 2. A second field that does not follow in an index leaves the index of the first, as
// with Date and Status. When the first field leads no index the number is 0.
INSTANTIATE_TEST_SUITE_P(
    Sorts, IndexSort,
    ::testing::Values(
        SortCase{"segments 0 and 1 of index 2", {{"Orders", "Date"}, {"Orders", "Amount"}}, true,
                 choice("  2 Date") + "\r\n.YES.\r\n"},
        SortCase{"the first segment alone", {{"Orders", "Customer"}}, false,
                 choice("  1 Customer") + "\r\n.NO.\r\n"},
        SortCase{"a second field that is no later segment stops the comparison",
                 {{"Orders", "Date"}, {"Orders", "Status"}}, true,
                 choice("  2 Date") + "\r\n.YES.\r\n"},
        SortCase{"a field of no index gives index 0", {{"Orders", "Status"}}, true,
                 choice("  0 Status") + "\r\n.YES.\r\n"},
        SortCase{"a field that is a later segment only gives index 0", {{"Orders", "Amount"}},
                 true, choice("  0 Amount") + "\r\n.YES.\r\n"},
        SortCase{"the first index of the first field lacks the second: the next one has it",
                 {{"Events", "Day"}, {"Events", "Kind"}}, true,
                 choice("  1 Day") + "\r\n.YES.\r\n"},
        SortCase{"the second field's first index is too low: its next one matches",
                 {{"Events", "Place"}, {"Events", "Kind"}}, true,
                 choice("  2 Place") + "\r\n.YES.\r\n"},
        SortCase{"no sort fields: index 0 and a blank name", {}, true,
                 choice("  0") + "\r\n.YES.\r\n"}));

// store() is not called here. The definition is taken from the builder, edited, encoded and put
// into the dictionary record by record, so the view can hold flags other than those the builder
// set.
TEST_F(ViewTest, VersionOneViewCountsTheJoinFieldsInUse) {
  declare_orders(b_);
  ViewBuilder v(b_, "Old view", 1);
  v.file("Orders").join("Customers", 0, {{"Orders", "Customer"}}).field("Orders", "OrderNo",
                                                                       {"Order", 11, 11});
  dictionary::view::ViewDefinition d = v.definition();
  // files[0] is the primary file Orders, so files[1] is the join to Customers.
  d.files[1].join_flags = 0;  // no count in bits 2 to 5: the used flags count
  // Encoding gives a list of records; they are added in the order in which encode_view() returns
  // them.
  std::vector<dictionary::ViewRecord> records;
  ASSERT_TRUE(dictionary::view::encode_view(d, records).ok());
  for (const auto& rec : records) b_.view(rec);
  ASSERT_EQ(b_.build(), recman::status::ok) << b_.failure();

  const RunResult r = run_view("old VIEW");  // names compare in any case
  EXPECT_EQ(r.status, 0) << r.console;
  // The one join field has to appear between the remark and .ESC.; taking the zero in join_flags
  // as the count would leave Customer out.
  const std::string join = ".JOIN. " + choice("Customers") + "\r\n" +
                           comment("Set \"Include Null Records\" flag") + ".NO.\r\n" +
                           comment("Specify fields from existing view to join on") +
                           choice("Customer") + "\r\n.ESC.\r\n";
  EXPECT_NE(output().find(join), std::string::npos) << output();
}

// The comparisons below each put a different kind of value on the right-hand side, to check how it
// is typed into the command file. The dictionary is built once and translated twice, with the
// clock in two centuries, because the text of a date depends on it.
TEST_F(ViewTest, RestrictionOnConstantsOfEachType) {
  declare_orders(b_);
  b_.file("Times", "TIMES.DAT")
      .field("When", Type::time, 4)
      .field("Rate", Type::float_, 8)
      .field("Flag", Type::logical, 1)
      .index({"When"});
  ExpressionBuilder x(b_);
  // date_value() takes day, month, year, but the date is typed month first with a two-digit year:
  // 31, 12, 1989 becomes "123189".
  const int a = x.op(op::GE, x.field("Orders", "Date"),
                     x.constant(Type::date, dictionary::date_value(31, 12, 1989)));
  // Each part of the time is typed with two digits, so 13, 5, 9 becomes "130509".
  const int b = x.op(op::LT, x.field("Times", "When"),
                     x.constant(Type::time, dictionary::time_value(13, 5, 9)));
  // A float is typed without its decimal point too: 2.5 is expected as "250".
  const int c = x.op(op::NE, x.field("Times", "Rate"),
                     x.constant(Type::float_, dictionary::float_value(2.5), 0x82));
  // The current date is not a constant: the operand is the single answer .CURRENT., with no text
  // after it.
  const int d = x.op(op::EQ, x.field("Orders", "Date"), x.current(Type::date));
  // The true makes the packed value negative, and the sign is typed before the digits: "-125050".
  const int e = x.op(op::EQ, x.field("Lines", "Price"),
                     x.constant(Type::decimal, dictionary::packed_value("125050", 5, true), 2));
  // A one-byte zero is typed as the word "False", not as a digit.
  const int f = x.op(op::EQ, x.field("Times", "Flag"),
                     x.constant(Type::logical, dictionary::integer_value(0, 1)));
  // The nesting decides where .BRACKET. falls: each AND or OR writes one after its second operand.
  // The tree is ((a AND b) OR (c AND d)) OR (e OR f), so b is followed by one, d by two and f by
  // two, five for the five operators.
  const auto where =
      x.done(x.op(op::OR, x.op(op::OR, x.op(op::AND, a, b), x.op(op::AND, c, d)), x.op(op::OR, e, f)));
  ViewBuilder(b_, "Typed")
      .file("Orders")
      .join("Times", 0, {{"Orders", "Date"}})
      .join("Lines", 0, {{"Orders", "OrderNo"}})
      .field("Orders", "OrderNo", {"Order", 11, 11})
      .restrict(where)
      .sort_index({{"Orders", "OrderNo"}})
      .store();
  ASSERT_EQ(b_.build(), recman::status::ok) << b_.failure();

  const std::string in_1900s = ".RESTRICT. .NEW.\r\n" + choice("Date") +
                               "\r\n.GE.\r\n.CONSTANT.\r\n" + text("123189") + ".AND.\r\n" +
                               choice("When") + "\r\n.LT.\r\n.CONSTANT.\r\n" + text("130509") +
                               ".BRACKET.\r\n.OR.\r\n" + choice("Rate") + "\r\n.NE.\r\n.CONSTANT.\r\n" +
                               text("250") + ".AND.\r\n" + choice("Date") +
                               "\r\n.EQ.\r\n.CURRENT.\r\n.BRACKET.\r\n.BRACKET.\r\n" +
                               ".OR.\r\n" + choice("Price") + "\r\n.EQ.\r\n.CONSTANT.\r\n" +
                               text("-125050") + ".OR.\r\n" + choice("Flag") +
                               "\r\n.EQ.\r\n.CONSTANT.\r\n" + text("False") +
                               ".BRACKET.\r\n.BRACKET.\r\n.COMPLETE.\r\n.ESC.\r\n";
  RunResult r = run_view("Typed", 1995);
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(output().find(in_1900s), std::string::npos) << output();

  // With the clock in the 2000s a year of the 1900s cannot be typed.
  r = run_view("Typed", 2026);
  EXPECT_EQ(r.status, 0) << r.console;
  // The date constant is the one difference between the two runs: its year is dropped and "1231"
  // stays. If the digits were not found, replace() would throw for a position past the end.
  std::string in_2000s = in_1900s;
  in_2000s.replace(in_2000s.find("123189"), 6, "1231");
  EXPECT_NE(output().find(in_2000s), std::string::npos) << output();
}

// Two forms of expression that the joined view does not have: a single operand with no operator,
// and PLUS between two strings.
TEST_F(ViewTest, ComputedDateFieldOfTheCurrentDateStillEndsWithComplete) {
  declare_orders(b_);
  ExpressionBuilder today(b_);
  const auto e = today.done(today.current(Type::date));
  ExpressionBuilder sum(b_);
  const auto names = sum.done(sum.op(op::PLUS, sum.field("Customers", "Name"),
                                     sum.field("Customers", "City")));
  ViewBuilder(b_, "Today")
      .file("Customers")
      .computed("Today", Type::date, 4, 0, e, {"Today", 8, 8})
      .computed("Where", Type::string, 50, 0, names, {"Where", 50, -50})
      .sort_index({{"Customers", "Number"}})
      .store();
  ASSERT_EQ(b_.build(), recman::status::ok) << b_.failure();
  const RunResult r = run_view("Today");
  EXPECT_EQ(r.status, 0) << r.console;
  // DATE: no size answer, the mask answer, CURRENT, COMPLETE; the text sum
  // is a CONCAT without BRACKET.
  const std::string date = ".DATE.\r\n" + text(kBlanks) + ".CURRENT.\r\n.COMPLETE.\r\n";
  // As with the Size field of the joined view, a computed STRING answers its size twice before the
  // expression.
  const std::string concat = ".STRING.\r\n" + number(50) + number(50) + choice("Name") +
                             "\r\n.CONCAT.\r\n" + choice("City") + "\r\n.COMPLETE.\r\n";
  EXPECT_NE(output().find(date), std::string::npos) << output();
  EXPECT_NE(output().find(concat), std::string::npos) << output();
}

}  // namespace
}  // namespace lorvik::translator::testing

namespace lorvik::translator::testing {
namespace {

// File id 0xFFFF is an id like any other: the stored word -1 stands for a
// blank name only where the view holds one, never for a file FILE.DDF
// gives that id.
TEST_F(ViewTest, AFileWhoseIdIsTheLastOneIsTranslatedLikeAnyOther) {
  // The view is first built on the ordinary file Near and then renamed to Far. Far itself is added
  // from raw records further down, because the test has to choose its id.
  b_.file("Near", "NEAR.DAT").field("Code", Type::integer, 4).index({"Code"});
  ViewBuilder v(b_, "Far view");
  v.file("Near").field("Near", "Code", {"Code", 11, 11}).sort_index({{"Near", "Code"}});
  dictionary::view::ViewDefinition d = v.definition();
  const dictionary::Name far = dictionary::make_name("Far");
  // The definition names the file in three places: as primary file, in the field and in the sort
  // entry. One left at Near would send that lookup to a different file.
  d.files[0].name = far;
  d.fields[0].file = far;
  d.sort.entries[0].file = far;
  std::vector<dictionary::ViewRecord> records;
  ASSERT_TRUE(dictionary::view::encode_view(d, records).ok());
  for (const auto& rec : records) b_.view(rec);
  // Read as a signed 16-bit word, 0xFFFF is -1. The file, field and index records have to carry
  // this same id, and the index also the field id 900, or lookups by id would not connect them.
  dictionary::FileRecord file;
  file.id = 0xFFFF;
  file.name = far;
  file.location = dictionary::make_location("FAR.DAT");
  dictionary::FieldRecord code;
  code.id = 900;
  code.file_id = 0xFFFF;
  code.name = dictionary::make_name("Code");
  code.type = dictionary::code_of(Type::integer);
  code.size = 4;
  // The index row ties field 900 to index 0 of the file, which is why the sort below is expected
  // as "  0 Code".
  b_.raw_file(file).raw_field(code).raw_index({0xFFFF, 900, 0, 0, 0});
  ASSERT_EQ(b_.build(), recman::status::ok) << b_.failure();

  const RunResult r = run_view("Far view");
  EXPECT_EQ(r.status, 0) << r.console;
  // The same steps as for a file with an ordinary id; what counts is that Far and Code appear by
  // name in the choices.
  const std::string expected =
      kFaster + comment("Add primary file to view") + ".VIEW. .FILE. " + choice("Far") + "\r\n" +
      comment("Add fields to view") + ".FIELD. .ADD. .NO.\r\n" +
      comment("Choose field name from menu") + choice("Code") + "\r\n" +
      comment("Specify field display heading") + text(padded("Code")) +
      comment("Specify field display format") + number(11) + text(kBlanks) + ".RIGHTJUST.\r\n" +
      ".ESC. .ESC.\r\n" + comment("Specify view sort definition") + ".SORT. " +
      choice("  0 Code") + "\r\n.YES.\r\n" + kSlower;
  EXPECT_EQ(printable(output()), printable(expected));
}

}  // namespace
}  // namespace lorvik::translator::testing
