// The view phase on whole runs: old view files of an upgraded installation
// stored in VIEW.DDF of their directory (a three-file join, a computed field,
// a restriction with constants, a user-defined and an index sort, a field the
// operator renamed, 19 fields), a damaged file skipped, the view names file;
// every stored view read back and translated by deftrans into a command file
// keycomp compiles; a second run asks for a new name for every view.
#include <gtest/gtest.h>

#include <algorithm>

#include "dictionary/dictionary.h"
#include "dictionary/old_form_builder.h"
#include "dictionary/old_view_builder.h"
#include "dictionary/table_writer.h"
#include "failing_machine.h"
#include "mervane/resident.h"
#include "old_dictionary_fixture.h"
#include "recman/recman.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "upgrade/upgrade.h"

namespace lorvik::upgrade::testing {
namespace {

using dictionary::OldViewFile;
using dictionary::Type;
using lorvik::testing::TempDir;

// Eight answer lines that open the input of the runs below; the answers a test is about come after
// them.
const std::string kUnderscores = "_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n";

// Field names are unique in an old dictionary (its name key allows no
// duplicates).
void build_dictionary(const TempDir& dir) {
  namespace fl = dictionary::index_flags;
  dictionary::OldFormBuilder b(dir.path(), false);
  b.dictionary()
      .file("CUSTOMERS", "CUST.DAT")
      .field("CustNo", Type::string, 6)
      .field("Name", Type::string, 20)
      .field("City", Type::string, 15)
      .index({"CustNo"})
      .index({"Name"}, fl::duplicates);
  // "1Qty" is the name the operator has to replace: the first run over a fresh dictionary is given
  // "Quantity" for it.
  b.dictionary()
      .file("ORDERS", "ORD.DAT")
      .field("OrderNo", Type::string, 6)
      .field("OrdCust", Type::string, 6)
      .field("PartNo", Type::string, 6)
      .field("Amount", Type::integer, 4)
      .field("1Qty", Type::integer, 2)
      .index({"OrderNo"})
      .index({"OrdCust"}, fl::duplicates);
  // The parentheses in "PARTS(1)" and "Desc(1)" make these the two names changed by the table,
  // counted as .table = 2 in the expected summaries.
  b.dictionary()
      .file("PARTS(1)", "PARTS.DAT")
      .field("Part", Type::string, 6)
      .field("Desc(1)", Type::string, 20)
      .index({"Part"});
  // ASSERT_EQ returns from the function it stands in, which is why this helper returns void; a
  // failure here ends the helper and not the calling test.
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
}

// Builds an operand that names a field. In a restriction the value is the constant the field is
// compared with; in a computed field it is zero bytes of the field's size.
OldViewFile::Operand field_operand(std::string name, Type type, std::string value) {
  OldViewFile::Operand o;
  o.type = dictionary::code_of(type);
  o.value.assign(value.begin(), value.end());
  o.field_name = std::move(name);
  return o;
}

// Three files joined, a computed field, a restriction with constants, a
// user-defined sort, fields renamed by the table and by the operator.
OldViewFile sales_view() {
  // The heading is a title row of 80 characters ("Monthly sales" is 13, plus 67 blanks) followed
  // by the column headings. A field's column is an offset into that second part: "Customer name"
  // is padded to 21, so "Amount" starts at 21, "Part description" at 32, "Qty" at 53 and "Double"
  // at 59. Changing the text means changing the columns below with it.
  OldViewFile v;
  v.heading = "Monthly sales" + std::string(67, ' ') +
              "Customer name        Amount     Part description     Qty   Double    ";
  v.files.push_back(OldViewFile::file("CUSTOMERS"));
  // ORDERS is joined to CUSTOMERS by customer number; the 1 after the name matches its second
  // index, the one on OrdCust.
  v.files.push_back(OldViewFile::file("ORDERS", 1, 1 << 2, "CUSTOMERS"));
  v.files.back().joins[0] = {0, 1};
  v.files.push_back(OldViewFile::file("PARTS(1)", 0, 0x01, "ORDERS"));
  // 12 matches the place of PartNo in an ORDERS record, behind OrderNo and OrdCust of 6 bytes
  // each, as 0 above matches CustNo at the start of CUSTOMERS.
  v.files.back().joins[0] = {12, 1};
  v.user_defined_sort = 1;
  v.sort = {{"Name", 0x4000, 20}};
  v.fields.push_back(OldViewFile::field("Name", "CUSTOMERS", Type::string, 20, 0, -21));
  v.fields.back().flags = 0x01;
  v.fields.push_back(OldViewFile::field("Amount", "ORDERS", Type::integer, 4, 21, 10));
  v.fields.back().summary = 0x02;
  v.fields.push_back(OldViewFile::field("Desc(1)", "PARTS(1)", Type::string, 20, 32, -20));
  v.fields.push_back(OldViewFile::field("1Qty", "ORDERS", Type::integer, 2, 53, 5));
  OldViewFile::Expression twice;
  // A node is an operator, its parent and two links. The root has parent -1 and links to nodes 1
  // and 2; a leaf has parent 0, and its first link is an index into operands, so the order of the
  // operands below matters.
  twice.nodes = {{14, -1, 1, 2}, {9, 0, 0, -1}, {9, 0, 1, -1}};  // TIMES, two leaves
  // The constant 2 as a four-byte integer, low byte first. It has no field name, unlike the
  // operands field_operand builds.
  OldViewFile::Operand two;
  two.file_id = 255;
  two.field_id = 0;
  two.type = dictionary::code_of(Type::integer);
  two.value = {2, 0, 0, 0};
  twice.operands = {field_operand("Amount", Type::integer, std::string(4, '\0')), two};
  v.fields.push_back(OldViewFile::computed(Type::integer, 4, 59, 10, twice));
  // City EQ "Oslo" AND Name BEGINSW "S"
  v.restriction.nodes = {{10, -1, 1, 2}, {1, 0, 0, -1}, {8, 0, 1, -1}};
  // The length 5 keeps the closing zero byte in the value; built from the literal alone, the
  // string would stop after "Oslo". Operands 0 and 1 belong to the EQ and BEGINSW leaves in that
  // order.
  v.restriction.operands = {field_operand("City", Type::string, std::string("Oslo\0", 5)),
                            field_operand("Name", Type::string, "S")};
  return v;
}

// An index sort (the primary file's index 0), a title field, an edit mask.
OldViewFile orders_view() {
  OldViewFile v;
  // "Orders" and 74 blanks fill the 80 characters of the title row, so "Amount" stands at column 0
  // of the column headings.
  v.heading = "Orders" + std::string(74, ' ') + "Amount    ";
  v.files.push_back(OldViewFile::file("ORDERS"));
  v.user_defined_sort = 0;
  v.sort = {{"OrderNo", 0, 6}};
  // 0x10 makes this a title field, whose column counts in the title row. That is why it and Amount
  // can both have column 0.
  v.fields.push_back(OldViewFile::field("OrderNo", "ORDERS", Type::string, 6, 0, 6, 0x10));
  v.fields.push_back(OldViewFile::field("Amount", "ORDERS", Type::integer, 4, 0, 10, 0x28));
  v.fields.back().mask = "ZZZ,ZZ9";
  return v;
}

// Nineteen fields, 7 columns apart, are enough to spill into a second field-section record. The
// column heading text is only "Order", so the fields from column 7 on lie past its end. No sort is
// set.
OldViewFile wide_view() {
  OldViewFile v;
  v.heading = std::string(80, ' ') + "Order";
  v.files.push_back(OldViewFile::file("ORDERS"));
  for (int i = 0; i < 19; ++i) {
    v.fields.push_back(OldViewFile::field("OrderNo", "ORDERS", Type::string, 6,
                                          static_cast<std::int16_t>(i * 7), 6));
  }
  return v;
}

// Writes the view in its old encoded form, so that a run reads it from disk like an old
// installation's file.
void write_view(const TempDir& dir, const std::string& name, const OldViewFile& v) {
  const dictionary::Bytes bytes = v.encode();
  lorvik::testing::write_file(dir.file(name), std::string(bytes.begin(), bytes.end()));
}

// The view names file: "Sales" is the view MonthlySales.
void write_names_file(const TempDir& dir) {
  // A view otherwise takes its name from its file, as ORDERS.VTB becomes "Orders". With this entry
  // SALES.VTB is stored as "MonthlySales", the name the tests then look for.
  write_view_names_file(dir.file("VTB.MEN"), "Sales", "MonthlySales");
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char can hold.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Looks the name up without regard to case and returns it as the directory spells it, since the
// host may tell "view.ddf" from "VIEW.DDF".
std::string view_file(const TempDir& dir) {
  for (const auto& [name, bytes] : directory_contents(dir.path())) {
    if (upper(name) == "VIEW.DDF") return dir.file(name);
  }
  return dir.file("VIEW.DDF");  // on the database server: a keyed file of no host file
}

// The section ids of the stored view records, by view name, in key order.
std::map<std::string, std::vector<int>> sections(const TempDir& dir) {
  // The first 20 bytes of a record are the blank-padded view name, byte 20 is the version and byte
  // 21 the section id. A section that takes several records shows up as a repeated id.
  std::map<std::string, std::vector<int>> out;
  for (const std::string& r : records_of(view_file(dir), dictionary::default_owner_name())) {
    out[std::string(dictionary::trim_blanks(std::string_view(r).substr(0, 20)))].push_back(r[21]);
  }
  return out;
}

// Returns what keycomp printed after its first two lines, with a nonzero exit status added. An
// empty result therefore means both that it had nothing more to say and that it exited with 0.
std::string keycomp_complaints(const std::string& dir, const std::string& name) {
  const auto result = lorvik::testing::run_program("keycomp", {name}, dir);
  std::string said = result.output;
  for (int line = 0; line < 2; ++line) {
    // Output with fewer than two complete lines becomes empty here, so a failure with little
    // output is still told by the exit status below.
    const std::size_t end = said.find("\r\n");
    said = end == std::string::npos ? std::string() : said.substr(end + 2);
  }
  if (result.exit_status != 0) said += "[exit " + std::to_string(result.exit_status) + "]";
  return said;
}

// Asked again after a directory has been worked through, so it stands twice in the screen of a run
// that converts one directory.
const std::string kViewPrompt =
    "\r\nEnter a directory which contains view definitions (ESC to end)\r\n=> ";
// The screen from the end of the view phase to the end of the run, when the layout and command
// file questions are both answered with ESC. With the view question that makes the three ESC
// characters closing the input.
std::string later_phases(const Summary& summary) {
  return "\r\n All layouts that were stored with the LORVIK REPORT OPTION\r\n"
         "must be converted to contain the correct names for all the file\r\n"
         "and field names that may have changed.\r\n"
         "\r\nEnter a directory which contains layout definitions (ESC to end)\r\n=> "
         "\r\n All command files that were created with LORVIK must be\r\n"
         "converted to contain the correct names for all the file and\r\n"
         "field names that may have changed.\r\n"
         "\r\nEnter a directory which contains command files (ESC to end)\r\n=> " +
         summary_text(summary) + "\r\nClosing Dictionary Files . . .\r\n";
}

// Drops the renaming phase ahead of the Y/N question. Without that question the whole screen is
// returned, so the failed comparison shows how far the run came.
std::string view_phase_text(const std::string& screen) {
  const std::size_t at = screen.find("\r\nAre you (or will you be)");
  return at == std::string::npos ? screen : screen.substr(at);
}

TEST(ViewConversion, OldViewFilesBecomeViewsThatDeftransTranslatesAndKeycompCompiles) {
  TempDir dict;
  TempDir views;
  build_dictionary(dict);
  write_view(views, "SALES.VTB", sales_view());
  write_view(views, "ORDERS.VTB", orders_view());
  write_view(views, "WIDE.VTB", wide_view());
  // A good view but for its signature, so the signature alone is the cause of the refusal.
  OldViewFile bad = orders_view();
  bad.signature = "lvt3";
  write_view(views, "BAD.VTB", bad);
  write_names_file(views);

  // The input follows the order of the questions: the underscore lines, the new name for "1Qty",
  // "y" for the view phase, the directory, then an ESC for the view, layout and command file
  // prompts.
  const RunResult r = run_with_input({"/D:" + dict.path()},
                                     kUnderscores + "Quantity\r\ny\r\n" + views.path() +
                                         "\r\n\x1b\x1b\x1b");
  EXPECT_EQ(r.status, 1) << lorvik::testing::printable(r.screen);  // BAD.VTB is not stored
  // The screen shows the directory in upper case with a closing backslash, whatever the case of
  // the temporary path.
  const std::string dir = upper(views.path()) + "\\";
  // The files come up in name order, and the refused BAD.VTB does not stop those behind it. Names
  // are shown at their full width of 20. The summary counts three views stored and one not, beside
  // the two names changed by the table and the one typed.
  EXPECT_EQ(view_phase_text(r.screen),
            "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n"
            "\r\n All views that were stored with LORVIK prior to version\r\n"
            "4.00 must be converted to reside as part of the dictionary.\r\n" +
                kViewPrompt +
                "\r\nCreating View Definition File . . .\r\n"
                "Recalling \"" + dir + "BAD.VTB\" . . .\r\n"
                "Error recalling view definition\r\n"
                "Reason: not an old view file\r\n"
                "Recalling \"" + dir + "ORDERS.VTB\" . . .\r\n"
                "Storing view definition in dictionary as \"Orders              \" . . .\r\n"
                "Recalling \"" + dir + "SALES.VTB\" . . .\r\n"
                "Storing view definition in dictionary as \"MonthlySales        \" . . .\r\n"
                "Recalling \"" + dir + "WIDE.VTB\" . . .\r\n"
                "Storing view definition in dictionary as \"Wide                \" . . .\r\n" +
                kViewPrompt +
                later_phases({.table = 2, .typed = 1, .stored = 3, .not_stored = 1, .warnings = 3}))
      << lorvik::testing::printable(r.screen);

  // No section-2 records without computed fields and restriction; 19 fields
  // take two field-section records.
  const std::map<std::string, std::vector<int>> expected = {
      {"MonthlySales", {0, 1, 2, 2, 3}}, {"Orders", {0, 1, 3}}, {"Wide", {0, 1, 1, 3}}};
  // MonthlySales has both a computed field and a restriction, and two section-2 records; Orders
  // and Wide have neither.
  EXPECT_EQ(sections(views), expected);
  // VIEW.DDF is described in the dictionary as Q$View, relative to it.
  int described = 0;
  for (const std::string& row : records_of(dict.file("FILE.DDF"),
                                           dictionary::default_owner_name())) {
    const auto file = dictionary::FileRecord::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(row.data()), row.size()));
    if (dictionary::trim_blanks(dictionary::view_of(file.name)) != "Q$View") continue;
    ++described;
    EXPECT_EQ(dictionary::trim_blanks(dictionary::view_of(file.location)), "view.ddf");
    EXPECT_EQ(file.flags, 0x10);
  }
  // The expectations inside the loop are not reached when no row matches, so this count is what
  // proves the row exists. It also catches a second Q$View row.
  EXPECT_EQ(described, 1);

  for (const auto& [view, out] : {std::pair{"Orders", "ORDERS"},
                                  std::pair{"MonthlySales", "SALES"}, std::pair{"Wide", "WIDE"}}) {
    // Both programs run in the view directory, so keycomp finds the command file that deftrans has
    // just written there.
    const auto translated = lorvik::testing::run_program(
        "deftrans", {std::string("/V:") + view, "/D:" + dict.path(), std::string("/O:") + out},
        views.path());
    EXPECT_EQ(translated.exit_status, 0) << view << ": " << translated.output;
    EXPECT_EQ(keycomp_complaints(views.path(), std::string(out) + ".LKA"), "") << view;
  }

  // The second run over the same directory: every stored view's name is
  // taken; ESC skips each, and VIEW.DDF stays as it was.
  // (A keyed file on the database server has no bytes of its own: its
  // records are compared there.)
  const bool host_file = lorvik::testing::file_exists(view_file(views));
  const std::string before = host_file ? lorvik::testing::read_file(view_file(views)) : "";
  const std::vector<std::string> records_before =
      records_of(view_file(views), dictionary::default_owner_name());
  // "Quantity" is not in this input: the first run already renamed the field, so that question
  // does not come up again and the line would answer a different one.
  const RunResult again = run_with_input(
      {"/D:" + dict.path()}, kUnderscores + "y\r\n" + views.path() + "\r\n\x1b\x1b\x1b\x1b\x1b");
  EXPECT_EQ(again.status, 1);  // BAD.VTB again; the views ESC skipped are no failure
  const std::string taken = " already exists in VIEW.DDF, please type in another name\r\n=> \r\n";
  // The question about a taken name comes before the file is recalled, so the three stored views
  // have no "Recalling" line while BAD.VTB has one. The line about creating the file is gone too,
  // and the summary has no renames left to count.
  EXPECT_EQ(view_phase_text(again.screen),
            "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n"
            "\r\n All views that were stored with LORVIK prior to version\r\n"
            "4.00 must be converted to reside as part of the dictionary.\r\n" +
                kViewPrompt +
                "Recalling \"" + dir + "BAD.VTB\" . . .\r\n"
                "Error recalling view definition\r\n"
                "Reason: not an old view file\r\n"
                "\"Orders              \"" + taken +
                "\"MonthlySales        \"" + taken +
                "\"Wide                \"" + taken + kViewPrompt + later_phases({.not_stored = 1, .skipped = 3}))
      << lorvik::testing::printable(again.screen);
  // Comparing records works on either kind of storage; the byte comparison after it is stricter
  // and needs a host file.
  EXPECT_EQ(records_of(view_file(views), dictionary::default_owner_name()), records_before);
  if (host_file) {
    EXPECT_EQ(lorvik::testing::read_file(view_file(views)), before);
  }
  EXPECT_EQ(sections(views), expected);
}

}  // namespace
}  // namespace lorvik::upgrade::testing

namespace lorvik::upgrade::testing {
namespace {

// A VIEW.DDF that is no keyed file ends the run in the view phase. It must not be taken for an
// absent file and created anew, as that would destroy what the user has there.
TEST(ViewConversion, AViewFileThatDoesNotOpenIsNotReplaced) {
  TempDir dict;
  TempDir views;
  build_dictionary(dict);
  write_view(views, "ORDERS.VTB", orders_view());
  const std::string damaged = "not a keyed file\r\n";
  lorvik::testing::write_file(views.file("VIEW.DDF"), damaged);
  const RunResult r = run_with_input({"/D:" + dict.path()},
                                     kUnderscores + "Quantity\r\ny\r\n" + views.path() +
                                         "\r\n\x1b\x1b\x1b");
  EXPECT_EQ(r.status, 1);
  // summary_text stands here in place of later_phases because the layout and command file
  // questions are not asked. The renames made before the view phase still count, while ORDERS.VTB
  // was not tried and so is not counted as unstored.
  EXPECT_EQ(view_phase_text(r.screen),
            "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n"
            "\r\n All views that were stored with LORVIK prior to version\r\n"
            "4.00 must be converted to reside as part of the dictionary.\r\n" +
                kViewPrompt +
                "Error creating view file, status = 30\r\n" +
                summary_text({.table = 2, .typed = 1, .warnings = 3}) +
                "\r\nClosing Dictionary Files . . .\r\n")
      << lorvik::testing::printable(r.screen);
  EXPECT_EQ(lorvik::testing::read_file(views.file("VIEW.DDF")), damaged);
}

}  // namespace
}  // namespace lorvik::upgrade::testing

namespace lorvik::upgrade::testing {
namespace {

// Runs the conversion twice over equal but separate directories: once to learn the number of the
// request to fail, then with that request failing. This needs both runs to make the same requests
// in the same order, so their setup and input must stay alike.
TEST(ViewConversion, AFailedStoreTakesTheViewsRecordsOutAgain) {
  const std::string input_tail = "\r\n\x1b\x1b\x1b";
  // The number of the request that inserts the second record of "Orders".
  int second_insert = 0;
  {
    TempDir dict;
    TempDir views;
    build_dictionary(dict);
    write_view(views, "ORDERS.VTB", orders_view());
    // Requests are numbered from 1, so with 0 none is picked to fail and the machine only records
    // what passes through it.
    FailingMachine probe(mervane::resident_machine(), 0, 0);
    run_with_input({"/D:" + dict.path()}, kUnderscores + "Quantity\r\ny\r\n" + views.path() +
                                              input_tail,
                   &probe);
    int seen = 0;
    for (std::size_t i = 0; i < probe.seen().size() && second_insert == 0; ++i) {
      const SeenRequest& s = probe.seen()[i];
      // The size test comes first so that the 20-byte name can be cut from the data. ++seen has to
      // stay last: it is reached only by inserts whose data begins with the padded name, so it
      // becomes 2 at the view's second record.
      if (s.operation == recman::op::insert && s.data.size() > 20 &&
          std::string(s.data.begin(), s.data.begin() + 20) == "Orders              " &&
          ++seen == 2) {
        // seen() is indexed from 0 and requests are numbered from 1: index 40 would be request 41.
        second_insert = static_cast<int>(i) + 1;
      }
    }
  }
  // With 0 the second run would go through without a failure and would test nothing.
  ASSERT_GT(second_insert, 0);
  TempDir dict;
  TempDir views;
  build_dictionary(dict);
  write_view(views, "ORDERS.VTB", orders_view());
  // The chosen insert is answered with status 18, the disk full status the screen reports below.
  FailingMachine machine(mervane::resident_machine(), second_insert, 18);
  const RunResult r = run_with_input(
      {"/D:" + dict.path()}, kUnderscores + "Quantity\r\ny\r\n" + views.path() + input_tail,
      &machine);
  EXPECT_EQ(r.status, 1);
  const std::string dir = upper(views.path()) + "\\";
  EXPECT_NE(r.screen.find("Recalling \"" + dir + "ORDERS.VTB\" . . .\r\n"
                          "Storing view definition in dictionary as \"Orders              \" . . .\r\n"
                          "Error storing view definition in dictionary\r\n"
                          "Reason: disk full (status 18)\r\n"),
            std::string::npos)
      << lorvik::testing::printable(r.screen);
  // The first record was already in the file when the second insert failed, and "Orders" is the
  // only view, so an empty map shows that the first record was taken out again.
  EXPECT_TRUE(sections(views).empty());
}

}  // namespace
}  // namespace lorvik::upgrade::testing

namespace lorvik::upgrade::testing {
namespace {

// Pieces of an expected command file.
std::string comment(const std::string& text) { return ";\r\n;          " + text + "\r\n;\r\n"; }
// A menu choice is exactly 20 characters between percent signs. resize pads a shorter name and
// would cut a longer one.
std::string choice(std::string name) {
  name.resize(20, ' ');
  return "%" + name + "%";
}
// Pads to at least 20 characters but keeps a longer text whole, unlike choice. text("") is an
// answer of twenty blanks.
std::string text(std::string t) {
  t.resize(std::max<std::size_t>(t.size(), 20), ' ');
  return "\"" + t + "\" .ENTER. \r\n";
}
// Right-justifies in three places, so 6 becomes "  6". n must have at most three digits, since the
// pad count is unsigned and would wrap around.
std::string number(int n) {
  std::string s = std::to_string(n);
  s.insert(0, 3 - s.size(), ' ');
  return "\"" + s + "\" .ENTER. \r\n";
}
// The expected command files open with kFaster and close with kSlower.
const std::string kFaster = ".FFASTER. .FFASTER. .FFASTER. .FFASTER. .FFASTER. \r\n";
const std::string kSlower = ".FSLOWER. .FSLOWER. .FSLOWER. .FSLOWER. .FSLOWER. \r\n";
const std::string kOrdersFile =
    comment("Add primary file to view") + ".VIEW. .FILE. " + choice("ORDERS") + "\r\n";
// An index sort is chosen by the index number in three places and the name of its field, the whole
// padded to 20 by choice.
const std::string kOrdersSort =
    comment("Specify view sort definition") + ".SORT. " + choice("  0 OrderNo") + "\r\n.YES.\r\n";
std::string field_choice(const std::string& name) {
  return comment("Choose field name from menu") + choice(name) + "\r\n";
}
// Ends with the comment for the display format, so the caller has to go on with the format
// answers.
std::string heading(const std::string& h) {
  return comment("Specify field display heading") + text(h) +
         comment("Specify field display format");
}

// A column field with a summary and a computed field before the title field:
// the title field is stored first, and every field keeps its own heading,
// format and summary.
OldViewFile title_last_view() {
  OldViewFile v;
  // "Order" and 75 blanks make up the title row. "Amount" is padded to 11 characters, which puts
  // "Double" at column 11, the column given to the computed field below.
  v.heading = "Order" + std::string(75, ' ') + "Amount     Double    ";
  v.files.push_back(OldViewFile::file("ORDERS"));
  v.user_defined_sort = 0;
  v.sort = {{"OrderNo", 0, 6}};
  v.fields.push_back(OldViewFile::field("Amount", "ORDERS", Type::integer, 4, 0, 10));
  // This value comes out in the command file as the .SUM. entry for Amount.
  v.fields.back().summary = 0x02;
  OldViewFile::Expression twice;
  twice.nodes = {{14, -1, 1, 2}, {9, 0, 0, -1}, {9, 0, 1, -1}};  // TIMES, two leaves
  twice.operands = {field_operand("Amount", Type::integer, std::string(4, '\0')),
                    field_operand("Amount", Type::integer, std::string(4, '\0'))};
  v.fields.push_back(OldViewFile::computed(Type::integer, 4, 11, 10, twice));
  v.fields.push_back(OldViewFile::field("OrderNo", "ORDERS", Type::string, 6, 0, 6, 0x10));
  return v;
}

// Two title fields, the first with an all-blank heading.
OldViewFile blank_title_view() {
  OldViewFile v;
  // 7 + 4 + 69 makes the 80 characters of the title row. OrdCust at column 7 finds "Cust", while
  // OrderNo at column 0 has only the 7 blanks before it.
  v.heading = std::string(7, ' ') + "Cust" + std::string(69, ' ') + "Amount    ";
  v.files.push_back(OldViewFile::file("ORDERS"));
  v.user_defined_sort = 0;
  v.sort = {{"OrderNo", 0, 6}};
  v.fields.push_back(OldViewFile::field("OrderNo", "ORDERS", Type::string, 6, 0, 6, 0x10));
  v.fields.push_back(OldViewFile::field("OrdCust", "ORDERS", Type::string, 6, 7, 6, 0x10));
  v.fields.push_back(OldViewFile::field("Amount", "ORDERS", Type::integer, 4, 0, 10));
  return v;
}

TEST(ViewConversion, TitleFieldsAreStoredFirstAndABlankTitleHeadingAsOneBlank) {
  TempDir dict;
  TempDir views;
  build_dictionary(dict);
  write_view(views, "TITLES.VTB", title_last_view());
  write_view(views, "BLANK.VTB", blank_title_view());
  const RunResult r = run_with_input({"/D:" + dict.path()},
                                     kUnderscores + "Quantity\r\ny\r\n" + views.path() +
                                         "\r\n\x1b\x1b\x1b");
  ASSERT_EQ(r.status, 0) << lorvik::testing::printable(r.screen);

  // OrderNo comes first although the view file lists it last. number(6) is its display length,
  // while number(0) and number(11) are the old columns of Amount and Double. The summary for
  // Amount is entered before the computed field is added, so ".FIELD. .ADD. .NO." is needed again
  // to return to adding fields.
  const std::string titles =
      kFaster + kOrdersFile + comment("Add fields to view") + ".FIELD. .ADD. .NO.\r\n" +
      field_choice("OrderNo") + heading("Order") + ".ENTER.\r\n" + number(6) + ".RIGHTJUST.\r\n" +
      ".ESC. .TITLE. " + choice("OrderNo") + " .ADD. .NO.\r\n" +
      // The display length answer is the old column.
      field_choice("Amount") + heading("Amount") + number(0) + text("") + ".RIGHTJUST.\r\n" +
      comment("Specify field summary flags") + ".ESC. .ESC.\r\n" +
      ".SUMMARY. .DEFINE/REMOVE. " + choice("Amount") + "\r\n" +
      ".SUM. .ESC. .ESC. .ESC.\r\n.FIELD. .ADD. .NO.\r\n" +
      comment("Choose field name from menu") + ".USERDEF.\r\n" +
      comment("Specify user-defined field expression") + ".INTEGER.\r\n" + number(4) + text("") +
      choice("Amount") + "\r\n.TIMES.\r\n" + choice("Amount") + "\r\n.BRACKET.\r\n.COMPLETE.\r\n" +
      heading("Double") + number(11) + ".RIGHTJUST.\r\n" + ".ESC. .ESC.\r\n" + kOrdersSort +
      kSlower;
  // heading("") expects twenty blanks, the padded form of a blank heading. The first title must
  // not pick up "Cust", which belongs to the second.
  const std::string blank =
      kFaster + kOrdersFile + comment("Add fields to view") + ".FIELD. .ADD. .NO.\r\n" +
      field_choice("OrderNo") + heading("") + ".ENTER.\r\n" + number(6) + ".RIGHTJUST.\r\n" +
      ".ESC. .TITLE. " + choice("OrderNo") + " .ADD. .NO.\r\n" + field_choice("OrdCust") +
      heading("Cust") + ".ENTER.\r\n" + number(6) + ".RIGHTJUST.\r\n" + ".ESC. .TITLE. " +
      choice("OrdCust") + " .ADD. .NO.\r\n" + field_choice("Amount") + heading("Amount") +
      number(0) + text("") + ".RIGHTJUST.\r\n" + ".ESC. .ESC.\r\n" + kOrdersSort + kSlower;
  // Both views are translated into the same OUT file, so it has to be read and compared before the
  // next turn of the loop overwrites it.
  for (const auto& [view, expected] : {std::pair{"Titles", titles}, std::pair{"Blank", blank}}) {
    const auto translated = lorvik::testing::run_program(
        "deftrans", {std::string("/V:") + view, "/D:" + dict.path(), "/O:OUT"}, views.path());
    EXPECT_EQ(translated.exit_status, 0) << view << ": " << translated.output;
    EXPECT_EQ(lorvik::testing::printable(lorvik::testing::read_file(views.file("OUT.lka"))),
              lorvik::testing::printable(expected))
        << view;
  }
}

}  // namespace
}  // namespace lorvik::upgrade::testing

namespace lorvik::upgrade::testing {
namespace {

// What a run killed while it stored "Orders" leaves: the first record with
// the version byte not yet set, the view buffer's record not yet in.
void cut_the_stored_view(const TempDir& views) {
  // Works on the first and last records of the whole file, so "Orders" must be the only view in
  // it. The section ids are checked before anything is changed.
  recman::Caller caller(recman::kUpgradePolicy, mervane::resident_machine());
  recman::KeyedFile file(caller);
  ASSERT_TRUE(file.open(view_file(views), dictionary::default_owner_name(),
                        recman::open_mode::normal).ok());
  std::vector<std::uint8_t> record(dictionary::ViewRecord::kMaxSize, 0);
  std::uint16_t length = 0;
  // Positions the file on its last record, the one erase then removes. In the same way, update
  // below rewrites the record that the second get fetched.
  ASSERT_TRUE(file.get(recman::Get::last, record, length, 0).ok());
  ASSERT_EQ(record[21], 3);
  ASSERT_TRUE(file.erase().ok());
  ASSERT_TRUE(file.get(recman::Get::first, record, length, 0).ok());
  ASSERT_EQ(record[21], 0);
  // Byte 20 is the version byte; 0 marks the view as not completely stored.
  record[20] = 0;
  // The buffer has the largest record size, so only the length that get returned may be written
  // back.
  ASSERT_TRUE(file.update(std::span(record).first(length)).ok());
  ASSERT_TRUE(file.close().ok());
}

// A view that an interrupted run left in part is taken away and stored
// whole under its name, without a question; a whole one under the name is
// still asked about.
TEST(ViewConversion, AViewAnInterruptedRunLeftInPartIsStoredAgainWhole) {
  TempDir dict;
  TempDir views;
  build_dictionary(dict);
  write_view(views, "ORDERS.VTB", orders_view());
  const std::string answers = kUnderscores + "Quantity\r\ny\r\n" + views.path() + "\r\n\x1b\x1b\x1b";
  ASSERT_EQ(run_with_input({"/D:" + dict.path()}, answers).status, 0);
  // The records of an undisturbed run, kept as the measure for the repaired file.
  const std::vector<std::string> whole =
      records_of(view_file(views), dictionary::default_owner_name());
  cut_the_stored_view(views);

  // As in any second run over this dictionary, the field already has its new name and "Quantity"
  // is left out of the input.
  const RunResult again = run_with_input(
      {"/D:" + dict.path()}, kUnderscores + "y\r\n" + views.path() + "\r\n\x1b\x1b\x1b");
  EXPECT_EQ(again.status, 0) << lorvik::testing::printable(again.screen);
  const std::string dir = upper(views.path()) + "\\";
  // The notice takes the place of the question for another name, and the view then counts as
  // stored and not as skipped.
  EXPECT_EQ(view_phase_text(again.screen),
            "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n"
            "\r\n All views that were stored with LORVIK prior to version\r\n"
            "4.00 must be converted to reside as part of the dictionary.\r\n" +
                kViewPrompt +
                ">> \"Orders              \" was left in part by an interrupted run and has been "
                "taken away\r\n"
                "Recalling \"" + dir + "ORDERS.VTB\" . . .\r\n"
                "Storing view definition in dictionary as \"Orders              \" . . .\r\n" +
                kViewPrompt + later_phases({.stored = 1}))
      << lorvik::testing::printable(again.screen);
  // Full equality shows that the version byte is set again, the last record is back, and no
  // remnant of the cut view stayed beside the new one.
  EXPECT_EQ(records_of(view_file(views), dictionary::default_owner_name()), whole);
}

}  // namespace
}  // namespace lorvik::upgrade::testing
