// The attribute table from the DEFAULTS table: ATTRIB created and registered,
// the H and M defaults carried over, DEFAULTS removed; the failures that keep
// DEFAULTS for another run.
#include <gtest/gtest.h>

#include <algorithm>

#include "dictionary/dictionary.h"
#include "failing_machine.h"
#include "mervane/resident.h"
#include "old_dictionary_fixture.h"
#include "recman/keyed_file.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "upgrade/upgrade.h"

namespace lorvik::upgrade::testing {
namespace {

using dictionary::Type;
using lorvik::testing::TempDir;
namespace op = recman::op;

// Eight answers, one for each character asked about in table_questions(). They come first in the
// input, before the answer to the file conversion question, so adding a character there means
// adding a line here.
const std::string kUnderscores = "_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n";

// Each question ends its line right after "with ", because the typed answer does not show on the
// captured screen; a blank line closes the list.
std::string table_questions() {
  std::string text;
  for (char c : std::string(":.,()@^?")) text += std::string("Replace '") + c + "' with \r\n";
  return text + "\r\n";
}

// Builds the bytes of an ATTRIB row as the upgrade must write them: field id low byte first, kind,
// value size low byte first, then the value. The high byte of the size is fixed at zero, which
// limits this helper to values under 256 bytes.
std::string attribute(std::uint16_t id, char kind, std::string_view value) {
  std::string r;
  r += static_cast<char>(id & 0xFF);
  r += static_cast<char>(id >> 8);
  r += kind;
  r += static_cast<char>(value.size());
  r += '\0';
  return r + std::string(value);
}

// What the builder gave out, kept so that the tests can work out which file and field ids the
// upgrade has to choose next.
struct Installation {
  std::uint16_t name_id = 0;
  std::uint16_t total_id = 0;
  std::uint16_t code_id = 0;
  std::uint16_t highest_field_id = 0;
  std::uint16_t file_count = 0;
};

// CUSTOMERS with Name (H and M defaults), Total (M only) and Code (a 'D'
// default, a kind that is not carried over).
Installation build(const TempDir& dir) {
  dictionary::OldFormBuilder b(dir.path(), false);
  auto& customers = b.dictionary()
                        .file("CUSTOMERS", "CUST.DAT")
                        .field("Name", Type::string, 30)
                        .field("Total", Type::money, 8)
                        .field("Code", Type::string, 4)
                        .index({"Name"});
  Installation in;
  in.name_id = customers.field_id("Name");
  in.total_id = customers.field_id("Total");
  in.code_id = customers.field_id("Code");
  // "   Total" and "  99.9" both start with blanks: the H value loses them in the upgrade, the M
  // value keeps them. Three of these four rows are carried over, which gives the counts 3 and 4
  // used in the tests.
  b.with_defaults()
      .default_value(in.name_id, 'H', "   Total")
      .default_value(in.name_id, 'M', "  99.9")
      .default_value(in.total_id, 'M', "$$9.99")
      .default_value(in.code_id, 'D', "AB");
  // EXPECT and not ASSERT: an ASSERT macro returns without a value, so it does not compile in a
  // function that has to return one.
  EXPECT_EQ(b.build(), recman::status::ok) << b.failure();
  for (const auto& f : b.dictionary().fields()) {
    in.highest_field_id = std::max(in.highest_field_id, f.id);
  }
  in.file_count = static_cast<std::uint16_t>(b.dictionary().files().size());
  return in;
}

// Each string holds the bytes of one record, in the order records_of() gives them; the helpers
// below decode these.
std::vector<std::string> rows(const TempDir& dir, const char* table) {
  return records_of(dir.file(table), dictionary::default_owner_name());
}

std::vector<dictionary::FileRecord> files_of(const TempDir& dir) {
  std::vector<dictionary::FileRecord> out;
  for (const std::string& r : rows(dir, "FILE.DDF")) {
    out.push_back(dictionary::FileRecord::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(r.data()), r.size())));
  }
  return out;
}

// Filters by file id and keeps the order of the rows, which the tests rely on when they index the
// result.
std::vector<dictionary::FieldRecord> fields_of(const TempDir& dir, std::uint16_t file_id) {
  std::vector<dictionary::FieldRecord> out;
  for (const std::string& r : rows(dir, "FIELD.DDF")) {
    auto f = dictionary::FieldRecord::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(r.data()), r.size()));
    if (f.file_id == file_id) out.push_back(f);
  }
  return out;
}

// Names are stored padded with blanks, hence the trim before comparing. The pointer leads into the
// vector passed in, so callers keep that vector in a variable for as long as they use the result;
// null means no such name.
const dictionary::FileRecord* find(const std::vector<dictionary::FileRecord>& files,
                                   std::string_view name) {
  for (const auto& f : files) {
    if (dictionary::trim_blanks(dictionary::view_of(f.name)) == name) return &f;
  }
  return nullptr;
}

// Zero stands for not registered, so a nonzero result after a run shows that DEFAULTS is still in
// the dictionary.
std::uint16_t defaults_id(const TempDir& dir) {
  const auto files = files_of(dir);
  const auto* d = find(files, "Q$Defaults");
  return d != nullptr ? d->id : 0;
}

// The screen up to the attribute step, common to the runs that succeed and those that fail in it.
const std::string kScreenStart = std::string(kBanner) +
                                 "Converting dictionary files . . .\r\n"
                                 ">> Dictionary has been converted to new format.\r\n\r\n" +
                                 table_questions();
// Follows when the run gets past creating the attribute table. The conversion question is part of
// it, so tests whose run ends earlier put summary_text({}) and the closing line there themselves.
std::string screen_end(int attributes) {
  return "\r\nAre you (or will you be) converting LORVIK files (Y/N)? \r\n" +
         summary_text({.attributes = attributes}) + "\r\nClosing Dictionary Files . . .\r\n";
}

TEST(Attributes, DefaultsBecomeTheNewAttributeTableAndDefaultsIsRemoved) {
  TempDir dir;
  const Installation in = build(dir);
  // Taken before the run: the row that holds this id is gone afterwards, and the field and index
  // checks need the id.
  const std::uint16_t old_defaults = defaults_id(dir);
  ASSERT_NE(old_defaults, 0);
  // The n answers the file conversion question, after the eight table answers.
  const RunResult r = run_with_input({"/D:" + dir.path()}, kUnderscores + "n\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.screen, kScreenStart +
                          "Creating ATTRIBUTES File . . .\r\n"
                          "Converting dictionary names. . .\r\n"
                          "Creating Temporary Storage File. . .\r\n"
                          "Removing DEFAULTS file...\r\n" +
                          screen_end(3))
      << lorvik::testing::printable(r.screen);

  // H without its leading blanks (10 bytes), M with them (size 6), a field
  // with only an M default gets only that; the D kind is not carried.
  EXPECT_EQ(rows(dir, "ATTRIB.DDF"),
            (std::vector<std::string>{attribute(in.name_id, 'H', "Total"),
                                      attribute(in.name_id, 'M', "  99.9"),
                                      attribute(in.total_id, 'M', "$$9.99")}));
  // 2 bytes of id, 1 of kind, 2 of size and the 5 of "Total".
  EXPECT_EQ(attribute(in.name_id, 'H', "Total").size(), 10u);

  // FILE.DDF: Q$Defaults gone, Q$Attrib registered with the next file id
  // (the ids ran from 1 without a gap) and its location relative to the
  // dictionary; its fields and index rows in FIELD.DDF and INDEX.DDF.
  const auto files = files_of(dir);
  EXPECT_EQ(find(files, "Q$Defaults"), nullptr);
  const auto* attrib = find(files, "Q$Attrib");
  ASSERT_NE(attrib, nullptr);
  // ATTRIB is created while DEFAULTS is still registered, as the order of the screen lines shows,
  // so the id of DEFAULTS is not yet free to be taken.
  EXPECT_EQ(attrib->id, in.file_count + 1);
  EXPECT_EQ(dictionary::trim_blanks(dictionary::view_of(attrib->location)), "attrib.ddf");
  EXPECT_EQ(attrib->flags, 0x10);
  EXPECT_TRUE(fields_of(dir, old_defaults).empty());
  const auto attrib_fields = fields_of(dir, attrib->id);
  ASSERT_EQ(attrib_fields.size(), 4u);
  // Ids above the highest (Qe$Flags, added by the conversion, took one).
  const std::vector<std::pair<std::string, std::uint16_t>> expected = {
      {"Qa$ID", 0}, {"Qa$Type", 2}, {"Qa$ASize", 3}, {"Qa$Attrs", 5}};
  // With a highest id of 40, for example, Qe$Flags takes 41 and these four take 42 to 45. The
  // offsets match the layout that attribute() writes: id at 0, kind at 2, size at 3, value at 5.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(dictionary::trim_blanks(dictionary::view_of(attrib_fields[i].name)),
              expected[i].first);
    EXPECT_EQ(attrib_fields[i].offset, expected[i].second);
    EXPECT_EQ(attrib_fields[i].id, in.highest_field_id + 2 + i);
  }
  std::vector<dictionary::IndexRecord> index_rows;
  for (const std::string& row : rows(dir, "INDEX.DDF")) {
    auto ix = dictionary::IndexRecord::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(row.data()), row.size()));
    EXPECT_NE(ix.file_id, old_defaults);
    if (ix.file_id == attrib->id) index_rows.push_back(ix);
  }
  // Name has both an H and an M row, so the id alone does not tell rows apart; the kind follows it
  // as segment 1.
  ASSERT_EQ(index_rows.size(), 2u);
  EXPECT_EQ(index_rows[0].field_id, attrib_fields[0].id);
  EXPECT_EQ(index_rows[0].flags, 0x16);
  EXPECT_EQ(index_rows[1].field_id, attrib_fields[1].id);
  EXPECT_EQ(index_rows[1].segment, 1);
  EXPECT_FALSE(lorvik::testing::file_exists(dir.file("DEFAULTS.DDF")));
}

TEST(Attributes, ANewFieldTakesTheFirstFreeIdentifier) {
  TempDir dir;
  const Installation in = build(dir);
  {
    // Take Code's row out of FIELD.DDF: its id is a gap below the highest.
    recman::Caller caller(recman::kUpgradePolicy, mervane::resident_machine());
    // Declared inside the block so that it is destroyed before the upgrade opens the same
    // dictionary.
    recman::KeyedFile field(caller);
    ASSERT_TRUE(field.open(dir.file("FIELD.DDF"), dictionary::default_owner_name(), 0).ok());
    std::array<std::uint8_t, 64> record{};
    std::uint16_t length = 0;
    ASSERT_TRUE(field.get(recman::Get::equal, record, length, 0, dictionary::id_key(in.code_id))
                    .ok());
    // erase() takes no key: it removes the record that the get just above has read, so the two
    // calls must stay together.
    ASSERT_TRUE(field.erase().ok());
  }
  const RunResult r = run_with_input({"/D:" + dir.path()}, kUnderscores + "n\r\n");
  EXPECT_EQ(r.status, 0) << lorvik::testing::printable(r.screen);
  const auto files = files_of(dir);
  const auto* attrib = find(files, "Q$Attrib");
  ASSERT_NE(attrib, nullptr);
  const auto attrib_fields = fields_of(dir, attrib->id);
  ASSERT_EQ(attrib_fields.size(), 4u);
  // With Code at 12 and a highest id of 40, for example, Qa$ID takes 12. Qe$Flags already has 41,
  // so the other three go on with 42, 43 and 44.
  EXPECT_EQ(attrib_fields[0].id, in.code_id);
  EXPECT_EQ(attrib_fields[1].id, in.highest_field_id + 2);
  EXPECT_EQ(attrib_fields[3].id, in.highest_field_id + 4);
}

// The same run without with_defaults(): the attribute step has nothing to carry over and must
// leave no trace on the screen, in FILE.DDF or on disk.
TEST(Attributes, ADictionaryWithoutDefaultsGetsNoAttributeTable) {
  TempDir dir;
  dictionary::OldFormBuilder b(dir.path(), false);
  b.dictionary().file("CUSTOMERS", "CUST.DAT").field("Name", Type::string, 30);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const std::vector<std::string> before = rows(dir, "FILE.DDF");
  const RunResult r = run_with_input({"/D:" + dir.path()}, kUnderscores + "n\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.screen.find("ATTRIBUTES"), std::string::npos);
  EXPECT_EQ(rows(dir, "FILE.DDF"), before);
  // Both spellings are checked, because on a case-sensitive file system they are two different
  // files.
  EXPECT_FALSE(lorvik::testing::file_exists(dir.file("ATTRIB.DDF")));
  EXPECT_FALSE(lorvik::testing::file_exists(dir.file("attrib.ddf")));
}

// The number (from 1) of the first request of `operation` on `path` (or
// with `data`) in a run that fails nothing.
int request_number(const TempDir& dir, std::int16_t operation, std::string_view path,
                   std::string_view data = {}) {
  // Request numbers start at 1, so a failure set at 0 hits nothing and the machine just records.
  // The run is a real one and upgrades dir, so callers give it a directory of its own and build
  // another for the failing run.
  FailingMachine probe(mervane::resident_machine(), 0, 0);
  run_with_input({"/D:" + dir.path()}, kUnderscores + "n\r\n", &probe);
  for (std::size_t i = 0; i < probe.seen().size(); ++i) {
    const SeenRequest& s = probe.seen()[i];
    std::string lower = s.path;
    // The cast keeps tolower() within its defined range where char is signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Given data, the match is on the whole record and the path is ignored. Without data the
    // lowered path has to end with the path argument, which must therefore be in lower case.
    const bool by_data = !data.empty() && std::string(s.data.begin(), s.data.end()) == data;
    if (s.operation == operation && (by_data || (data.empty() && lower.ends_with(path)))) {
      return static_cast<int>(i) + 1;
    }
  }
  // Zero means not found. Callers assert against it, since a machine set to fail at 0 would let
  // the run succeed.
  return 0;
}

// A run whose request number `at` fails with 18: the name phase ends with
// `error`, the run with status 1, and DEFAULTS keeps its rows; `attributes`
// of them are on disk.
void expect_failed_run_keeps_defaults(int at, const std::string& error, int attributes) {
  // A fresh directory with the same content as the one probed, so the number found there falls on
  // the same request here.
  TempDir dir;
  build(dir);
  FailingMachine machine(mervane::resident_machine(), at, 18);
  const RunResult r = run_with_input({"/D:" + dir.path()}, kUnderscores + "n\r\n", &machine);
  EXPECT_EQ(r.status, 1);
  // No line about removing DEFAULTS is expected: after the error that step is not reached.
  EXPECT_EQ(r.screen, kScreenStart +
                          "Creating ATTRIBUTES File . . .\r\n"
                          "Converting dictionary names. . .\r\n"
                          "Creating Temporary Storage File. . .\r\n" +
                          error + "\r\n" + screen_end(attributes))
      << lorvik::testing::printable(r.screen);
  EXPECT_NE(defaults_id(dir), 0);
  // All the rows build() put in, the D row included.
  EXPECT_EQ(rows(dir, "DEFAULTS.DDF").size(), 4u);
}

// One failed insert does not stop the others: the H row of Name is lost, the M rows of Name and
// Total are still written, which makes the 2.
TEST(Attributes, AnAttributeNotWrittenKeepsDefaultsAndFailsTheRun) {
  int insert_at = 0;
  {
    TempDir probe_dir;
    const Installation in = build(probe_dir);
    // The insert is found by the bytes of its record, as the field id, kind and value single it
    // out.
    insert_at = request_number(probe_dir, op::insert, {}, attribute(in.name_id, 'H', "Total"));
  }
  ASSERT_GT(insert_at, 0);
  expect_failed_run_keeps_defaults(insert_at, "Error writing attribute for field Name, status = 18",
                                   2);
}

TEST(Attributes, AnAttributeTableNotCommittedKeepsDefaultsAndFailsTheRun) {
  // The batched attribute inserts all answer ok; the commit at the close of
  // ATTRIB is what fails.  DEFAULTS must still be there afterwards.
  int close_at = 0;
  {
    TempDir probe_dir;
    const Installation in = build(probe_dir);
    // The first close after the last attribute insert.
    const int last_insert =
        request_number(probe_dir, op::insert, {}, attribute(in.total_id, 'M', "$$9.99"));
    // request_number() has already upgraded the first directory, so the second recording needs a
    // new one.
    TempDir second_dir;
    build(second_dir);
    FailingMachine probe(mervane::resident_machine(), 0, 0);
    run_with_input({"/D:" + second_dir.path()}, kUnderscores + "n\r\n", &probe);
    // last_insert counts from 1, so used as an index from 0 it already points at the request after
    // the insert.
    for (std::size_t i = static_cast<std::size_t>(last_insert); i < probe.seen().size(); ++i) {
      if (probe.seen()[i].operation == op::close) {
        close_at = static_cast<int>(i) + 1;
        break;
      }
    }
    ASSERT_GT(last_insert, 0);
  }
  ASSERT_GT(close_at, 0);
  // The inserts answered ok, yet the count is 0: rows that were not committed do not count as
  // written.
  expect_failed_run_keeps_defaults(close_at, "Error closing attrib.ddf, status = 18", 0);
}

// Both spellings of the name are tried, each in its own dictionary. The run ends at the error,
// with no Creating line, no conversion question and an empty summary, and the file found there
// keeps its bytes.
TEST(Attributes, AnAttributeFileTheDictionaryDoesNotDescribeIsLeftAsItIs) {
  const std::string kept = "not an attribute table";
  for (const char* name : {"ATTRIB.DDF", "attrib.ddf"}) {
    TempDir run_dir;
    build(run_dir);
    lorvik::testing::write_file(run_dir.file(name), kept);
    const RunResult r = run_with_input({"/D:" + run_dir.path()}, kUnderscores + "n\r\n");
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.screen, kScreenStart +
                            "Error creating attributes file: attrib.ddf is there but is not "
                            "described in the dictionary, and is left as it is\r\n" +
                            summary_text({}) + "\r\nClosing Dictionary Files . . .\r\n")
        << name << lorvik::testing::printable(r.screen);
    EXPECT_EQ(lorvik::testing::read_file(run_dir.file(name)), kept) << name;
    EXPECT_NE(defaults_id(run_dir), 0) << name;
    EXPECT_EQ(rows(run_dir, "DEFAULTS.DDF").size(), 4u) << name;
  }
}

// Creating the table also means rows in the dictionary's own tables; when the create request fails
// they must be gone again, while DEFAULTS stays registered.
TEST(Attributes, AFailedCreationTakesItsRowsAwayAndEndsTheRun) {
  int create_at = 0;
  {
    TempDir probe_dir;
    build(probe_dir);
    create_at = request_number(probe_dir, op::create, "attrib.ddf");
  }
  ASSERT_GT(create_at, 0);
  TempDir dir;
  build(dir);
  // Counted before the run. Four Qa$ rows left behind would make the later count 5 higher instead
  // of 1.
  const auto fields_before = rows(dir, "FIELD.DDF").size();
  FailingMachine machine(mervane::resident_machine(), create_at, 25);
  const RunResult r = run_with_input({"/D:" + dir.path()}, kUnderscores + "n\r\n", &machine);
  EXPECT_EQ(r.status, 1);
  // The error is followed directly by the summary and the closing line; the name conversion and
  // the conversion question are not reached.
  EXPECT_EQ(r.screen, kScreenStart +
                          "Creating ATTRIBUTES File . . .\r\n"
                          "Error creating attributes file, status = 25\r\n" +
                          summary_text({}) + "\r\nClosing Dictionary Files . . .\r\n")
      << lorvik::testing::printable(r.screen);
  const auto files = files_of(dir);
  EXPECT_EQ(find(files, "Q$Attrib"), nullptr);
  // The converted FIELD.DDF has one row more than the old one (Qe$Flags).
  EXPECT_EQ(rows(dir, "FIELD.DDF").size(), fields_before + 1);
  EXPECT_NE(defaults_id(dir), 0);
}

}  // namespace
}  // namespace lorvik::upgrade::testing
