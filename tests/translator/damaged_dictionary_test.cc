// Damaged dictionaries: each gets its message and exit status 1, never a
// crash, and the dictionary files stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "deftrans_fixture.h"
#include "dictionary/builder.h"

namespace lorvik::translator::testing {
namespace {

using dictionary::DictionaryBuilder;
using dictionary::Table;
using dictionary::Type;

// Gives the bytes of each regular file directly in the directory, by name. The map is sorted, so
// two snapshots compare equal whatever order the directory is read in.
std::map<std::string, std::string> contents_of(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    // symlink_status does not follow links, so links, FIFOs and directories are passed over.
    // Opening a FIFO with no writer would block the test, and a looping link cannot be opened at
    // all.
    if (std::filesystem::is_regular_file(e.symlink_status())) {
      files[e.path().filename().string()] = lorvik::testing::read_file(e.path().string());
    }
  }
  return files;
}

// Progress lines in the order they appear. A failing case expects the lines up to the step that
// failed, possibly none, and then that step's message, so the sum of strings shows how far the run
// got.
const std::string kA = "Extracting file definition ...\r\n";
const std::string kB = "Extracting field definitions ...\r\n";
const std::string kC = "Extracting index definitions ...\r\n";
// Appears only once the attribute table has been opened: a table that is missing or cannot be
// opened leaves this line out.
const std::string kE = "Extracting field attributes...\r\n";
// Not tied to the field step alone: an index segment whose field is missing gives it after kC.
const std::string kFieldError = "Error accessing field definitions\r\n";
const std::string kIndexError = "Error accessing index definitions\r\n";
const std::string kAttributeError = "Error accessing default definitions\r\n";

// The file definition every case starts from: two fields, one index, one
// attribute.
dictionary::FileBuilder& orders(DictionaryBuilder& b) {
  // The cases count on this file having id 1 and being the only one: field(50, 1, 77) belongs to
  // it, while file id 42 belongs to none.
  return b.file("Orders", "ORD.DAT")
      .field("Number", Type::integer, 4)
      .field("Item", Type::string, 10)
      .index({"Number"})
      .attribute("Item", dictionary::AttributeKind::heading, "Item");
}

struct DamageCase {
  const char* what;
  // Called after orders() and before build(), so it can add raw records, shorten a table's records
  // or leave a table out before anything is written.
  std::function<void(DictionaryBuilder&)> damage;
  int status;
  std::string console;  // between the banner and the closing text
};
// Names a case by its description; without this the test library would print the raw bytes of the
// struct.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

// DeftransTest already is a test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class DamagedDictionary : public DeftransTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedDictionary, GivesTheMessageAndLeavesTheDictionaryAsItWas) {
  const DamageCase& c = GetParam();
  DictionaryBuilder b(dir_.path());
  orders(b);
  c.damage(b);
  // The builder has to succeed in writing the damage. If it did not, an error from the run below
  // would prove nothing about the damage.
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  // Taken after the build, so the damage itself is part of what must stay unchanged.
  const auto before = contents_of(dir_.path());

  const RunResult r = run({"/F:Orders"});
  EXPECT_EQ(r.status, c.status) << c.what;
  // Passed through printable on both sides, so a missing CR or LF shows in the failure message.
  EXPECT_EQ(printable(r.console), printable(kBannerText + c.console + kClosingText)) << c.what;
  // The command file is the one file a run may add. It goes before the comparison, and no error
  // arises when there is none.
  std::filesystem::remove(dir_.file("Deftrans.lka"));
  // Compared inside EXPECT_TRUE, so a difference does not print the binary contents of whole
  // tables.
  EXPECT_TRUE(contents_of(dir_.path()) == before) << c.what;
}

// A field record with chosen ids and type and a fixed name and size, so that a case differs from a
// sound field only in what it tests.
dictionary::FieldRecord field(std::uint16_t id, std::uint16_t file_id, std::uint8_t type) {
  dictionary::FieldRecord r;
  r.id = id;
  r.file_id = file_id;
  r.name = dictionary::make_name("Stray");
  r.type = type;
  r.size = 2;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedDictionary,
    ::testing::Values(DamageCase{"an index segment naming a missing field",
                                 [](DictionaryBuilder& b) {
                                   // No field has the id 99. The index record itself is read
                                   // without trouble; looking up its field is what fails, hence
                                   // the field message after kC.
                                   b.raw_index(dictionary::IndexRecord{1, 99, 1, 0, 0});
                                 },
                                 1, kA + kB + kC + kFieldError},
                      DamageCase{"a field of an unknown data type",
                                 [](DictionaryBuilder& b) { b.raw_field(field(50, 1, 77)); }, 1,
                                 kA + kB + kFieldError},
                      DamageCase{"field records too short",
                                 [](DictionaryBuilder& b) { b.record_length(Table::field, 26); }, 1,
                                 kA + kB + kFieldError},
                      DamageCase{"index records too short",
                                 [](DictionaryBuilder& b) { b.record_length(Table::index, 6); }, 1,
                                 kA + kB + kC + kIndexError},
                      DamageCase{"file records too short",
                                 [](DictionaryBuilder& b) { b.record_length(Table::file, 50); }, 1,
                                 "Missing or invalid descriptive file name\r\n"},
                      DamageCase{"an attribute shorter than its length word says",
                                 [](DictionaryBuilder& b) {
                                   dictionary::AttributeRecord r;
                                   // The id of a real field, so that the attribute is met while
                                   // Orders is extracted and only its length is wrong.
                                   r.field_id = b.find_file("Orders")->field_id("Item");
                                   r.kind = 'M';
                                   // Claims ten bytes where the value holds two.
                                   r.size = 10;
                                   r.value = {'a', 'b'};
                                   b.raw_attribute(r);
                                 },
                                 1, kA + kB + kC + kE + kAttributeError},
                      DamageCase{"an attribute table that is not a keyed file",
                                 [](DictionaryBuilder& b) { b.not_keyed(Table::attrib); }, 1,
                                 kA + kB + kC + kAttributeError},
                      DamageCase{"an empty attribute table file",
                                 [](DictionaryBuilder& b) { b.not_keyed(Table::attrib, ""); }, 1,
                                 kA + kB + kC + kAttributeError},
                      DamageCase{"a heading longer than its read (status 22)",
                                 [](DictionaryBuilder& b) {
                                   // Given to Number, since Item already has a heading from
                                   // orders(). Status 22 is data_buffer_short; that the heading is
                                   // 22 letters long is a separate number.
                                   b.find_file("Orders")->attribute(
                                       "Number", dictionary::AttributeKind::heading,
                                       std::string(22, 'h'));
                                 },
                                 1, kA + kB + kC + kE + kAttributeError},
                      DamageCase{"no attribute table at all: no attributes",
                                 [](DictionaryBuilder& b) { b.without_attribute_table(); }, 0,
                                 kA + kB + kC + "\r\nDefinition copied to \"Deftrans.lka\".\r\n"},
                      DamageCase{
                          "a field of a file that does not exist is never met",
                          [](DictionaryBuilder& b) { b.raw_field(field(60, 42, 1)); }, 0,
                          kA + kB + kC + kE + "\r\nDefinition copied to \"Deftrans.lka\".\r\n"}));

// Unlike the attribute table, the index table is needed before any extraction starts: the expected
// console has no progress line and no closing text, just the message and a status number.
TEST_F(DeftransTest, TableThatIsNotAKeyedFileIsNotOpened) {
  DictionaryBuilder b(dir_.path());
  orders(b);
  b.not_keyed(Table::index);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const auto before = contents_of(dir_.path());
  const RunResult r = run({"/F:Orders"});
  EXPECT_EQ(r.status, 1);
  const std::string prefix = kBannerText + "Unable to open dictionary files.  Mervane Error ";
  // An ASSERT, because substr below throws when the console is shorter than the prefix. compare
  // copes with a short text and reports it as different.
  ASSERT_EQ(r.console.compare(0, prefix.size(), prefix), 0) << printable(r.console);
  const std::string number = r.console.substr(prefix.size());
  // Checked on its own, since the digit test below also passes for an empty string.
  EXPECT_FALSE(number.empty());
  // Digits up to the very end, so nothing may follow the number, not even a line end. Which status
  // it is stays open, except that it is not 0.
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << printable(number);
  EXPECT_NE(number, "0");
  std::filesystem::remove(dir_.file("Deftrans.lka"));
  EXPECT_TRUE(contents_of(dir_.path()) == before);
}

// An ATTRIB.DDF that is there but is no file the record manager can open (a
// directory, a FIFO, a link that loops or leads nowhere) is an error, as a
// damaged one is; only a missing one means no attributes.
TEST_F(DeftransTest, AnAttributeTableThatIsThereButCannotBeOpenedIsAnError) {
  // Each entry makes one kind of object at the path it is given. A relative link target is looked
  // up from the link's own directory, so a link named ATTRIB.DDF to "ATTRIB.DDF" leads to itself.
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases = {
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"a link loop",
       [](const std::string& p) { std::filesystem::create_symlink("ATTRIB.DDF", p); }},
      {"a link to nothing",
       [](const std::string& p) { std::filesystem::create_symlink("NOWHERE.DDF", p); }},
  };
  for (const auto& [what, make] : cases) {
    DictionaryBuilder b(dir_.path());
    // orders() still declares a heading, but the table is left unwritten so that its name is free
    // for the object under test.
    b.without_attribute_table();
    orders(b);
    ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
    // Clears the name whatever the build left there; removing nothing is no error.
    std::filesystem::remove(dir_.file("ATTRIB.DDF"));
    make(dir_.file("ATTRIB.DDF"));
    // The object itself is not in the snapshot, as it is no regular file; the comparison covers
    // the other tables.
    const auto before = contents_of(dir_.path());
    const RunResult r = run({"/F:Orders"});
    EXPECT_EQ(r.status, 1) << what;
    // Expected without kE, as for a damaged table: the open fails before attributes are extracted.
    EXPECT_EQ(printable(r.console),
              printable(kBannerText + kA + kB + kC + kAttributeError + kClosingText))
        << what;
    std::filesystem::remove(dir_.file("Deftrans.lka"));
    EXPECT_TRUE(contents_of(dir_.path()) == before) << what;
    // Removes the empty directory, the FIFO or the link itself, not a link's target, so the next
    // kind finds the name free in the same directory.
    std::filesystem::remove(dir_.file("ATTRIB.DDF"));
  }
}

// The working lists hold 255 fields and 24 supplemental index entries.
TEST_F(DeftransTest, DefinitionsBeyondTheWorkingListsAreRefused) {
  struct Case {
    std::size_t fields;
    std::size_t supplemental;
    int status;
  };
  // Both lists exactly full pass; one field more (256) or one entry more (25) is refused. Each
  // refused case goes over one limit only, so the two are tested apart.
  for (const Case& c : {Case{255, 24, 0}, Case{256, 0, 1}, Case{1, 25, 1}}) {
    DictionaryBuilder b(dir_.path());
    b.without_attribute_table();
    auto& f = b.file("Wide", "WIDE.DAT");
    for (std::size_t i = 0; i < c.fields; ++i) f.field("F" + std::to_string(i), Type::integer, 2);
    for (std::size_t i = 0; i < c.supplemental; ++i) {
      // Each entry indexes F0, which is why the case with 25 entries still has one field.
      f.supplemental_index("S" + std::to_string(i), {"F0"});
    }
    ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
    const RunResult r = run({"/F:Wide"});
    EXPECT_EQ(r.status, c.status) << c.fields << " fields, " << c.supplemental << " entries";
    if (c.status != 0) {
      // Too many index entries give the field message as well, before the index line kC is
      // printed.
      EXPECT_EQ(printable(r.console),
                printable(kBannerText + kA + kB + kFieldError + kClosingText));
    }
  }
}

}  // namespace
}  // namespace lorvik::translator::testing
