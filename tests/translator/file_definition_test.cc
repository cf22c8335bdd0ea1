// Translating file definitions: whole command files and console texts for
// fixtures made with the dictionary builder.
#include <gtest/gtest.h>

#include "deftrans_fixture.h"
#include "dictionary/builder.h"
#include "platform/fault_env.h"

namespace lorvik::translator::testing {
namespace {

using dictionary::AttributeKind;
using dictionary::DictionaryBuilder;
using dictionary::Segment;
using dictionary::Type;
namespace flags = dictionary::index_flags;

// The three steps that each successful run below reports. The messages for supplemental indexes
// and attributes are added by the tests whose dictionaries lead to those steps.
const std::string kExtracting =
    "Extracting file definition ...\r\n"
    "Extracting field definitions ...\r\n"
    "Extracting index definitions ...\r\n";
const std::string kCopied = "\r\nDefinition copied to \"Deftrans.lka\".\r\n";

// The command file up to the fields, for a file CUST.DAT named Customers.
const std::string kCustomersHeader = kFaster +
                                     comment("Define disk file name and descriptive name") +
                                     ".DICTIONARY. .DEFINE.\r\n"
                                     "\"CUST.DAT\" .ENTER. \r\n"
                                     "\"Customers\" .ENTER. \r\n" +
                                     comment("Define fields for file definition");

class FileDefinition : public DeftransTest {};

// A file definition with something of every step: field types with and
// without sizes, a two-segment index, a supplemental index, all six kinds of
// attributes.
void customers(DictionaryBuilder& b) {
  // The attributes of Balance are added as range list, default value and mask, the reverse of the
  // order in which the script must list them. Since has none, so the attribute step must pass over
  // it.
  b.file("Customers", "CUST.DAT")
      .field("Number", Type::integer, 4)
      .field("Name", Type::string, 30)
      .field("Since", Type::date, 4)
      .field("Balance", Type::decimal, 6, 2)
      .index({"Number"})
      .index({"Name", "Since"}, flags::duplicates | flags::case_insensitive)
      .supplemental_index("By Balance", {Segment("Balance", flags::descending)}, flags::duplicates)
      .attribute("Number", AttributeKind::character_list,
                 dictionary::encode_character_list({'0', {'1', '9'}}))
      .attribute("Name", AttributeKind::heading, "Customer name")
      .attribute("Name", AttributeKind::value_list,
                 dictionary::encode_value_list({"Smith", "O'Neil"}))
      .attribute("Balance", AttributeKind::range_list,
                 dictionary::encode_range_list({{"a", "b"}, {"c", "d"}}))
      .attribute("Balance", AttributeKind::default_value, "0.00")
      .attribute("Balance", AttributeKind::mask, "ZZZ9.99");
}

// The expected script for customers(). After an index segment come its answers: duplicates, asked
// for the first segment only; case sensitive, asked for text types only; ascending; and whether
// another segment follows. Name allows duplicates, ignores case and is followed by Since, which
// gives .YES. .NO. .YES. .YES.; Since itself gives .YES. .NO.
std::string customers_script() {
  // Sizes depend on the type: INTEGER takes one, DECIMAL a second for its decimals, and DATE none.
  // In value and range lists each value stands in single quotes, and a quote within it is doubled,
  // so O'Neil becomes 'O''Neil'. Headings, masks and default values come before .VALIDATION.;
  // value, range and character lists come after it.
  return kCustomersHeader +
         "\"Number\" .ENTER. \r\n"
         ".INTEGER. \"4\" .ENTER. \r\n"
         "\"Name\" .ENTER. \r\n"
         ".STRING. \"30\" .ENTER. \r\n"
         "\"Since\" .ENTER. \r\n"
         ".DATE. \r\n"
         "\"Balance\" .ENTER. \r\n"
         ".DECIMAL. \"6\" .ENTER. \"2\" .ENTER. \r\n"
         ".ESC. .COMPLETE.\r\n" +
         comment("Define indexes for file definition") +
         "%Number              % .NO. .YES. .NO.\r\n"
         "%Name                % .YES. .NO. .YES. .YES.\r\n"
         "%Since               % .YES. .NO.\r\n"
         ".ESC. .COMPLETE.\r\n" +
         comment("Add definition to dictionary... DO NOT create data file") + ".CREATENOT.\r\n" +
         comment("Define supplemental indexes for file") +
         ".INDEX. %Customers           %\r\n"
         ".DEFINE. \"By Balance\" .ENTER. \r\n"
         "%Balance             % .YES. .NO. .NO.\r\n"
         ".COMPLETE.\r\n"
         ".ESC. .ESC.\r\n" +
         comment("Specify field attributes") + ".ATTRIBUTES.\r\n" +
         comment("Select field from menu") +
         "%Customers           %\r\n"
         "%Number              %\r\n"
         ".VALIDATION.\r\n" +
         comment("Define field character list") +
         ".CHARACTER. \"0,1..9\" .ENTER. \r\n"
         ".ESC. .ESC.\r\n"
         "%Name                %\r\n" +
         comment("Define field heading") +
         ".HEADING. \"Customer name\" .ENTER. \r\n"
         ".VALIDATION.\r\n" +
         comment("Define field value list") +
         ".VALUE. \"'Smith','O''Neil'\" .ENTER. \r\n"
         ".ESC. .ESC.\r\n"
         "%Balance             %\r\n" +
         comment("Define field display mask") + ".MASK. \"ZZZ9.99\" .ENTER. \r\n" +
         comment("Define field default value") +
         ".DEFAULT. \"0.00\" .ENTER. \r\n"
         ".VALIDATION.\r\n" +
         comment("Define field range list") +
         ".RANGE. \"'a'..'b','c'..'d'\" .ENTER. \r\n"
         ".ESC. .ESC.\r\n"
         ".ESC. .ESC. .ESC.\r\n" +
         kSlower;
}

// Stops before the message about the copied file, because only a run that succeeds goes on to
// print that.
const std::string kCustomersConsole = kBannerText + kExtracting +
                                      "Extracting supplemental index definitions ...\r\n"
                                      "Extracting field attributes...\r\n";

// Compares the command file as a whole. The write failure test below relies on this exact text,
// since it takes its byte positions from the same script.
TEST_F(FileDefinition, WritesFieldsIndexesSupplementalIndexesAndAttributes) {
  DictionaryBuilder b(dir_.path());
  customers(b);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();

  const RunResult r = run({"/F:Customers"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printable(r.console), printable(kCustomersConsole + kCopied + kClosingText));
  EXPECT_EQ(printable(output()), printable(customers_script()));
}

// The index step has nothing to list but still completes. The attribute table exists, so its step
// is announced and written, and is left with a single .ESC. as no field has an attribute. The
// supplemental step leaves no trace on the console or in the script.
TEST_F(FileDefinition, WithoutIndexesOrAttributesStillCompletesEveryStep) {
  DictionaryBuilder b(dir_.path());
  // NUMERIC has decimals and so gets two sizes; LOGICAL gets its one size even though it is 1.
  b.file("Customers", "CUST.DAT").field("Code", Type::numeric, 8, 3).field("Ok", Type::logical, 1);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();

  const RunResult r = run({"/F:Customers"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + kExtracting + "Extracting field attributes...\r\n" + kCopied +
                      kClosingText));
  EXPECT_EQ(
      printable(output()),
      printable(kCustomersHeader +
                "\"Code\" .ENTER. \r\n"
                ".NUMERIC. \"8\" .ENTER. \"3\" .ENTER. \r\n"
                "\"Ok\" .ENTER. \r\n"
                ".LOGICAL. \"1\" .ENTER. \r\n"
                ".ESC. .COMPLETE.\r\n" +
                comment("Define indexes for file definition") + ".ESC. .COMPLETE.\r\n" +
                comment("Add definition to dictionary... DO NOT create data file") +
                ".CREATENOT.\r\n" + comment("Specify field attributes") + ".ESC.\r\n" + kSlower));
}

// Differs from an attribute table without entries: both the console message and the comment of the
// step are missing. The .ESC. that leaves the menu is still written.
TEST_F(FileDefinition, WithoutTheAttributeTableLeavesTheAttributeStepOut) {
  DictionaryBuilder b(dir_.path());
  b.without_attribute_table();
  // Covers the descending answer in a file's own index. The three answers are no duplicates, not
  // ascending and no further segment. TIME, like DATE, has no size.
  b.file("Customers", "CUST.DAT").field("Stamp", Type::time, 4).index({"Stamp"}, flags::descending);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();

  const RunResult r = run({"/F:Customers"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printable(r.console), printable(kBannerText + kExtracting + kCopied + kClosingText));
  EXPECT_EQ(printable(output()),
            printable(kCustomersHeader +
                      "\"Stamp\" .ENTER. \r\n"
                      ".TIME. \r\n"
                      ".ESC. .COMPLETE.\r\n" +
                      comment("Define indexes for file definition") +
                      "%Stamp               % .NO. .NO. .NO.\r\n"
                      ".ESC. .COMPLETE.\r\n" +
                      comment("Add definition to dictionary... DO NOT create data file") +
                      ".CREATENOT.\r\n"
                      ".ESC.\r\n" +
                      kSlower));
}

// No field and no index records at all: the steps are written empty.
TEST_F(FileDefinition, WithoutFieldsOrIndexes) {
  DictionaryBuilder b(dir_.path());
  b.without_attribute_table();
  b.file("Customers", "CUST.DAT");
  // Puts records of another file into the field and index tables. The run must notice that none
  // belongs to Customers, and must not take up Key.
  b.file("Other", "OTHER.DAT").field("Key", Type::integer, 2).index({"Key"});
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();

  const RunResult r = run({"/F:Customers"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printable(r.console), printable(kBannerText + kExtracting + kCopied + kClosingText));
  EXPECT_EQ(printable(output()),
            printable(kCustomersHeader + ".ESC. .COMPLETE.\r\n" +
                      comment("Define indexes for file definition") + ".ESC. .COMPLETE.\r\n" +
                      comment("Add definition to dictionary... DO NOT create data file") +
                      ".CREATENOT.\r\n"
                      ".ESC.\r\n" +
                      kSlower));
}

// Names and locations are trimmed in text tokens and kept at 20 columns in
// choices; every text type has the case question.
TEST_F(FileDefinition, TrimsTextsAndAsksTheCaseQuestionForEveryTextType) {
  DictionaryBuilder b(dir_.path());
  // The leading blanks of the name and both ends of the location are trimmed, while the two blanks
  // inside the name stay. The backslash in the location is doubled, because a backslash in a
  // quoted token starts an escape.
  b.file("  Odd  Name", "  data\\odd.dat  ")
      .field(" A", Type::string, 1)
      .field("B", Type::lstring, 2)
      .field("C", Type::zstring, 3)
      .field("D", Type::note, 4)
      .field("E", Type::lvar, 5)
      .field("F", Type::money, 8)
      .field("G", Type::float_, 8)
      .field("H", Type::bfloat, 4)
      .index({" A", "B", "C", "D", "E", "F", "G", "H"});
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();

  // The name is given with its leading blanks, as it is stored; the trimming concerns the script.
  const RunResult r = run({"/F:  Odd  Name"});
  EXPECT_EQ(r.status, 0) << printable(r.console);
  EXPECT_EQ(
      printable(output()),
      printable(kFaster + comment("Define disk file name and descriptive name") +
                ".DICTIONARY. .DEFINE.\r\n"
                "\"data\\\\odd.dat\" .ENTER. \r\n"
                "\"Odd  Name\" .ENTER. \r\n" +
                comment("Define fields for file definition") +
                "\"A\" .ENTER. \r\n.STRING. \"1\" .ENTER. \r\n"
                "\"B\" .ENTER. \r\n.LSTRING. \"2\" .ENTER. \r\n"
                "\"C\" .ENTER. \r\n.ZSTRING. \"3\" .ENTER. \r\n"
                "\"D\" .ENTER. \r\n.NOTE. \"4\" .ENTER. \r\n"
                "\"E\" .ENTER. \r\n.LVAR. \"5\" .ENTER. \r\n"
                "\"F\" .ENTER. \r\n.MONEY. \"8\" .ENTER. \r\n"
                "\"G\" .ENTER. \r\n.FLOAT. \"8\" .ENTER. \r\n"
                "\"H\" .ENTER. \r\n.BFLOAT. \"4\" .ENTER. \r\n"
                ".ESC. .COMPLETE.\r\n" +
                comment("Define indexes for file definition") +
                "% A                  % .NO. .YES. .YES. .YES.\r\n"
                "%B                   % .YES. .YES. .YES.\r\n"
                "%C                   % .YES. .YES. .YES.\r\n"
                "%D                   % .YES. .YES. .YES.\r\n"
                "%E                   % .YES. .YES. .YES.\r\n"
                "%F                   % .YES. .YES.\r\n"
                "%G                   % .YES. .YES.\r\n"
                "%H                   % .YES. .NO.\r\n"
                ".ESC. .COMPLETE.\r\n" +
                comment("Add definition to dictionary... DO NOT create data file") +
                ".CREATENOT.\r\n" + comment("Specify field attributes") + ".ESC.\r\n" + kSlower));
}

// Supplemental index entries are taken in ascending index number; an entry
// of a number already kept goes before it.  Each lists the segments of its
// number only.
TEST_F(FileDefinition, OrdersSupplementalIndexesByNumber) {
  DictionaryBuilder b(dir_.path());
  b.without_attribute_table();
  auto& f =
      b.file("Parts", "PARTS.DAT").field("Id", Type::integer, 2).field("Bin", Type::string, 4);
  // The file's own index. It must stay apart from the raw entries below, which is checked at the
  // end of the test.
  f.index({"Id"});
  // The raw records refer to files and fields by id, so the ids that the builder gave out are
  // fetched here.
  const std::uint16_t file_id = f.id();
  const std::uint16_t id = f.field_id("Id");
  const std::uint16_t bin = f.field_id("Bin");
  // Entries as Lorvik may leave them: numbers 3, 1, then 3 again.
  auto entry = [&](const char* name, std::uint16_t number) {
    dictionary::FieldRecord r;
    // Makes the ids distinct by number and first letter: Third gets 100 + 30 + 19 = 149, First
    // gets 115 and Again gets 130. The cast is needed because the sum is an int. Two names with
    // the same number and first letter would clash.
    r.id = static_cast<std::uint16_t>(100 + number * 10 + name[0] - 'A');
    r.file_id = file_id;
    r.name = dictionary::make_name(name);
    // This type marks the record as the name of a supplemental index instead of a field, and its
    // offset then holds the index number.
    r.type = dictionary::kSupplementalIndexType;
    r.offset = number;
    b.raw_field(r);
  };
  entry("Third", 3);
  entry("First", 1);
  entry("Again", 3);
  auto segment = [&](std::uint16_t field, std::uint16_t number, std::uint16_t seg,
                     std::uint16_t fl) {
    b.raw_index(dictionary::IndexRecord{file_id, field, number, seg, fl});
  };
  // Number 3 has two segments, and next_segment on the first is what gives its last answer .YES.
  // in the script. Both Third and Again carry number 3, so both must list Bin and Id.
  segment(bin, 3, 0, flags::supplemental | flags::next_segment);
  segment(id, 3, 1, flags::supplemental);
  // Number 1 has a single segment. Duplicates and ignored case turn the first two answers into
  // .YES. .NO., against .NO. .YES. for number 3.
  segment(bin, 1, 0, flags::supplemental | flags::duplicates | flags::case_insensitive);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();

  const RunResult r = run({"/F:Parts"});
  EXPECT_EQ(r.status, 0) << printable(r.console);
  const std::string text = output();
  // First comes first because its number is lower, though it was added second. Again was added
  // after Third with the same number, and so stands before it.
  const std::string expected_step = comment("Define supplemental indexes for file") +
                                    ".INDEX. %Parts               %\r\n"
                                    ".DEFINE. \"First\" .ENTER. \r\n"
                                    "%Bin                 % .YES. .NO. .YES. .NO.\r\n"
                                    ".COMPLETE.\r\n"
                                    ".DEFINE. \"Again\" .ENTER. \r\n"
                                    "%Bin                 % .NO. .YES. .YES. .YES.\r\n"
                                    "%Id                  % .YES. .NO.\r\n"
                                    ".COMPLETE.\r\n"
                                    ".DEFINE. \"Third\" .ENTER. \r\n"
                                    "%Bin                 % .NO. .YES. .YES. .YES.\r\n"
                                    "%Id                  % .YES. .NO.\r\n"
                                    ".COMPLETE.\r\n"
                                    ".ESC. .ESC.\r\n";
  // Marks where the supplemental step begins. Cutting the text behind it lets the comparison run
  // to the end of the file, so nothing extra can follow unnoticed.
  const std::string before =
      comment("Add definition to dictionary... DO NOT create data file") + ".CREATENOT.\r\n";
  // Without this check a missing marker would make the sum below start at a meaningless position.
  ASSERT_NE(text.find(before), std::string::npos) << printable(text);
  EXPECT_EQ(printable(text.substr(text.find(before) + before.size())),
            printable(expected_step + ".ESC.\r\n" + kSlower));
  // The supplemental segments are not written with the file's own indexes.
  EXPECT_NE(text.find(comment("Define indexes for file definition") +
                      "%Id                  % .NO. .YES. .NO.\r\n"
                      ".ESC. .COMPLETE.\r\n"),
            std::string::npos)
      << printable(text);
}

// Attribute values: list values keep a stored quote or backslash typed
// through escapes.  (A heading too long for its read is damage: see the
// damaged dictionaries.)
TEST_F(FileDefinition, AttributeEdgeCases) {
  // Name has only a mask and a default value, so .VALIDATION. is not entered and one .ESC. leaves
  // the field. Code has lists, enters it and needs two. Its value list is written before the
  // character list, although it was added after it.
  DictionaryBuilder b(dir_.path());
  b.file("Customers", "CUST.DAT")
      .field("Name", Type::string, 30)
      .field("Code", Type::string, 2)
      .attribute("Name", AttributeKind::mask, std::string(21, 'm'))
      .attribute("Name", AttributeKind::default_value, "say \"no\" \\ 'x'")
      .attribute("Code", AttributeKind::character_list,
                 dictionary::encode_character_list({{'A', 'Z'}, '"', '\\', {'0', '9'}}))
      .attribute("Code", AttributeKind::value_list, dictionary::encode_value_list({"a\"b", ""}));
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();

  const RunResult r = run({"/F:Customers"});
  EXPECT_EQ(r.status, 0) << printable(r.console);
  const std::string text = output();
  const std::string start = comment("Specify field attributes");
  ASSERT_NE(text.find(start), std::string::npos) << printable(text);
  // Double quotes and backslashes get a backslash before them in each kind of value. Single quotes
  // in the default value stay as they are, since it is not a quoted list. The empty list value is
  // written as '', and the mask of 21 characters appears in full.
  EXPECT_EQ(printable(text.substr(text.find(start) + start.size())),
            printable(".ATTRIBUTES.\r\n" + comment("Select field from menu") +
                      "%Customers           %\r\n"
                      "%Name                %\r\n" +
                      comment("Define field display mask") + ".MASK. \"" + std::string(21, 'm') +
                      "\" .ENTER. \r\n" + comment("Define field default value") +
                      ".DEFAULT. \"say \\\"no\\\" \\\\ 'x'\" .ENTER. \r\n"
                      ".ESC.\r\n"
                      "%Code                %\r\n"
                      ".VALIDATION.\r\n" +
                      comment("Define field value list") + ".VALUE. \"'a\\\"b',''\" .ENTER. \r\n" +
                      comment("Define field character list") +
                      ".CHARACTER. \"A..Z,\\\",\\\\,0..9\" .ENTER. \r\n"
                      ".ESC. .ESC.\r\n"
                      ".ESC. .ESC. .ESC.\r\n" +
                      kSlower));
}

// A full disk: the translation ends at the first write that fails, with the
// message of the step it failed in, and the file keeps what came before.
TEST_F(FileDefinition, WriteFailureEndsTheTranslation) {
  // Runs the same translation again and again with a disk that fills up at a chosen place, and
  // checks the message, the exit status and the command files each time.
  DictionaryBuilder b(dir_.path());
  customers(b);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const std::string script = customers_script();
  // Each text adds the message of one more step, so a case names the last step announced before
  // the failure. A failure must not let the next step be announced.
  const std::string a = "Extracting file definition ...\r\n";
  const std::string ab = a + "Extracting field definitions ...\r\n";
  const std::string abc = ab + "Extracting index definitions ...\r\n";
  const std::string abcd = abc + "Extracting supplemental index definitions ...\r\n";
  const std::string all = abcd + "Extracting field attributes...\r\n";
  // Not each failure has an error text of its own: the supplemental step and several step comments
  // end with the closing text alone. Failures in the file header are reported as field errors.
  const std::string field_error = "Error accessing field definitions\r\n";
  const std::string index_error = "Error accessing index definitions\r\n";
  const std::string attribute_error = "Error accessing default definitions\r\n";
  struct Case {
    std::string fails_at;  // the routine whose write fails first
    std::string console;   // after the banner
  };
  // Each text is searched from the start of the script, so its first occurrence counts. "%Name "
  // therefore means the index step and not the attribute step, and .ESC. .COMPLETE. means the end
  // of the fields. The answers after "%Balance" tie that case to the supplemental index.
  const Case cases[] = {
      {kFaster, a + field_error},
      {"\"CUST.DAT\"", a + field_error},
      {comment("Define fields for file definition"), ab + field_error},
      {".DECIMAL.", ab + field_error},
      {".ESC. .COMPLETE.", ab + field_error},
      {comment("Define indexes for file definition"), abc},
      {"%Name ", abc + index_error},
      {"%Since ", abc + index_error},
      {".CREATENOT.", abc},
      {".DEFINE. \"By Balance\"", abcd},
      {"%Balance             % .YES. .NO. .NO.", abcd},
      {comment("Specify field attributes"), all + attribute_error},
      {".HEADING.", all + attribute_error},
      {".ESC. .ESC. .ESC.\r\n", all + attribute_error},
      {kSlower, all},
  };
  for (const Case& c : cases) {
    // The offset of the text is the number of bytes that may still be written before it. The
    // script begins with kFaster, so its budget is 0 and the first write fails; later texts let
    // all that stands before them through.
    const std::size_t budget = script.find(c.fails_at);
    // A text that is not in the script would give a huge budget, and the run would then succeed.
    ASSERT_NE(budget, std::string::npos) << c.fails_at;
    // A command file of that name in another case, which the failed run
    // leaves as it is.
    lorvik::testing::write_file(dir_.file("DEFTRANS.LKA"), "; by hand\r\n");
    // A fresh environment for each case, so the bytes written by one run don't count against the
    // budget of the next.
    platform::FaultEnv env(platform::Env::host());
    env.fail_writes_after(budget);
    const RunResult r = run({"/F:Customers"}, &env);
    EXPECT_EQ(r.status, 1) << c.fails_at;
    EXPECT_EQ(printable(r.console), printable(kBannerText + c.console + kClosingText))
        << c.fails_at;
    // The earlier file must be untouched and also be the only command file, so the script broken
    // off halfway leaves none of its own.
    EXPECT_EQ(output("DEFTRANS.LKA"), "; by hand\r\n") << c.fails_at;
    EXPECT_EQ(command_files().size(), 1u) << c.fails_at;
  }
}

}  // namespace
}  // namespace lorvik::translator::testing
