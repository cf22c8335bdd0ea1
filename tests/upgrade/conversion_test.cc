// The conversion of an old dictionary's FIELD.DDF and USER.DDF.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "failing_machine.h"
#include "mervane/resident.h"
#include "old_dictionary_fixture.h"
#include "recman/recman.h"
#include "platform/bytes.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "upgrade/old_dictionary.h"

#include <set>
#include <unistd.h>

namespace lorvik::upgrade::testing {
namespace {

using dictionary::FieldRecord;
using dictionary::IndexRecord;
using lorvik::testing::TempDir;

// Builds small old-form dictionaries in a temporary directory, runs the upgrade over them and
// compares the files, the screen and the log with what the conversion must leave. The fixture's
// tests call build() first, since it also fills old_fields_, the "before" picture that the later
// comparisons start from. The helpers then read FIELD.DDF and INDEX.DDF back under the owner name
// and decode them into records. The specification tests call the converting functions directly on
// bytes, without a run, and the last test records the requests to the record manager and holds
// them to one exact sequence.
const std::string kOwner(dictionary::default_owner_name());
// ESC as the whole input ends the run at its first prompt, which comes after the conversion. The
// dictionary is converted but no name is changed, so the files show the conversion's work alone.
const std::string kEscAtTable = "\x1b";

// Rows come back in the order records_of gives them; the tests depend on it when they compare row
// i with old row i and take the last row as the added one.
std::vector<FieldRecord> fields_of(const TempDir& dir) {
  std::vector<FieldRecord> fields;
  for (const std::string& r : records_of(dir.file("FIELD.DDF"), kOwner)) {
    EXPECT_EQ(r.size(), 32u);
    fields.push_back(FieldRecord::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(r.data()), r.size())));
  }
  return fields;
}

std::vector<IndexRecord> index_rows_of(const TempDir& dir) {
  std::vector<IndexRecord> rows;
  for (const std::string& r : records_of(dir.file("INDEX.DDF"), kOwner)) {
    rows.push_back(IndexRecord::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(r.data()), r.size())));
  }
  return rows;
}

// The stored name loses its trailing blanks and is then compared exactly, case included. The
// result points into the caller's vector, so it holds only while that vector lives unchanged; null
// means no such field.
const FieldRecord* find_field(const std::vector<FieldRecord>& fields, std::string_view name) {
  for (const FieldRecord& f : fields) {
    if (dictionary::trim_trailing_blanks(dictionary::view_of(f.name)) == name) return &f;
  }
  return nullptr;
}

// Keeps the order of the rows, so a test can take a field's row 0 as the one for its earlier index
// and row 1 as the one added for index 3.
std::vector<IndexRecord> rows_of_field(const std::vector<IndexRecord>& rows, std::uint16_t id) {
  std::vector<IndexRecord> out;
  for (const IndexRecord& r : rows) {
    if (r.field_id == id) out.push_back(r);
  }
  return out;
}

class Conversion : public ::testing::Test {
 protected:
  // gtest's ASSERT macros need a void function, so the old fields are handed on through
  // old_fields_ and not returned. Without users the installation has no USER.DDF.
  void build(bool users) {
    dictionary::OldFormBuilder b(dir_.path(), users);
    declare_small_installation(b);
    // The last argument is the old flag byte. 0x41 and 0x03 are chosen to differ in bit 6, the one
    // that moves: they must come out as 0x0101 and 0x0003.
    if (users) b.user("ADMIN", "SECRET", 9, 0x41).user("CLERK", "PW", 1, 0x03);
    ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
    old_fields_ = b.dictionary().fields();
  }
  TempDir dir_;
  // The field rows as the builder described them, taken before any run touches the files.
  std::vector<FieldRecord> old_fields_;
};

TEST_F(Conversion, FieldAndUserTablesReachTheReleaseFourForm) {
  build(true);
  const RunResult r = run_with_input({"/D:" + dir_.path()}, kEscAtTable);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.screen.find("Converting dictionary files . . .\r\n"
                          ">> Dictionary has been converted to new format.\r\n\r\nReplace"),
            std::string::npos)
      << lorvik::testing::printable(r.screen);

  // Every old field is there with zero flags, and Qe$Flags is described.
  const std::vector<FieldRecord> fields = fields_of(dir_);
  // Fatal, because the loop below indexes fields by the old rows' positions. The one row more is
  // Qe$Flags.
  ASSERT_EQ(fields.size(), old_fields_.size() + 1);
  std::uint16_t highest = 0;
  // The added row must take the next free id: if the old ids end at 40, Qe$Flags gets 41.
  for (const FieldRecord& old : old_fields_) highest = std::max(highest, old.id);
  for (std::size_t i = 0; i < old_fields_.size(); ++i) {
    FieldRecord expected = old_fields_[i];
    expected.flags = 0;
    if (dictionary::trim_trailing_blanks(dictionary::view_of(expected.name)) == "Qu$Flags") {
      // The one old row whose size is set anew: the converted user records hold their flags as a
      // two-byte word.
      expected.size = 2;
    }
    // Comparing encoded rows covers every stored byte, and comparing by position also holds the
    // copy to the old order.
    EXPECT_EQ(fields[i].encode(), expected.encode()) << i;
  }
  const FieldRecord* dec = find_field(old_fields_, "Qe$Dec");
  ASSERT_NE(dec, nullptr);
  // Fixes the place of the new field: Qe$Dec sits at 29, so Qe$Flags starts at 30 and its 2 bytes
  // end the record at 32, the length fields_of checks.
  ASSERT_EQ(dec->offset, 29);
  // Starting from a copy of Qe$Dec's row keeps its file id, so the new field must belong to the
  // same file.
  FieldRecord flags_row = *dec;
  flags_row.id = static_cast<std::uint16_t>(highest + 1);
  flags_row.name = dictionary::make_name("Qe$Flags");
  flags_row.type = 1;
  flags_row.offset = 30;
  flags_row.size = 2;
  flags_row.decimals = 0;
  EXPECT_EQ(fields.back().encode(), flags_row.encode());

  // The index rows: Qe$Name case-folded with duplicates, index 3 described,
  // Qu$ID with duplicates.
  const std::vector<IndexRecord> rows = index_rows_of(dir_);
  const FieldRecord* name = find_field(old_fields_, "Qe$Name");
  const FieldRecord* id = find_field(old_fields_, "Qe$Id");
  const FieldRecord* user_id = find_field(old_fields_, "Qu$ID");
  // All three pointers are dereferenced from here on.
  ASSERT_TRUE(name && id && user_id);
  const auto name_rows = rows_of_field(rows, name->id);
  ASSERT_EQ(name_rows.size(), 2u);
  EXPECT_EQ(name_rows[0].flags, 0x23);
  // Index 3 has two segments: Qe$Id's added row is segment 0 and Qe$Name's is segment 1. Their
  // flags, 0x16 and 0x22, are also what the specification test expects in words 68 and 84.
  EXPECT_EQ(name_rows[1].encode(), (IndexRecord{name->file_id, name->id, 3, 1, 0x22}.encode()));
  const auto id_rows = rows_of_field(rows, id->id);
  ASSERT_EQ(id_rows.size(), 2u);
  EXPECT_EQ(id_rows[1].encode(), (IndexRecord{id->file_id, id->id, 3, 0, 0x16}.encode()));
  const auto user_rows = rows_of_field(rows, user_id->id);
  ASSERT_EQ(user_rows.size(), 1u);
  // Only the duplicates bit is checked; the row's other flags are left open.
  EXPECT_EQ(user_rows[0].flags & 0x01, 0x01);

  // The users: 43 bytes, the flag word converted.
  const std::vector<std::string> users = records_of(dir_.file("USER.DDF"), kOwner);
  ASSERT_EQ(users.size(), 2u);
  // The lengths must hold before flags_of reads bytes 41 and 42, the last two of the 43.
  for (const std::string& u : users) ASSERT_EQ(u.size(), 43u);
  // Low byte first. Going through unsigned char keeps a byte of 0x80 or more from being
  // sign-extended into the other half. ADMIN's bytes 0x01, 0x01 give 0x0101.
  auto flags_of = [](const std::string& u) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(u[41]) |
                                      (static_cast<unsigned char>(u[42]) << 8));
  };
  // (The user id key is a binary one: CLERK comes before ADMIN.)
  EXPECT_EQ(users[0].substr(0, 5), "CLERK");
  EXPECT_EQ(flags_of(users[0]), 0x0003);
  EXPECT_EQ(users[1].substr(0, 5), "ADMIN");
  EXPECT_EQ(flags_of(users[1]), 0x0101);

  // No ".old" file is left.
  for (const auto& [file, bytes] : directory_contents(dir_.path())) {
    EXPECT_FALSE(file.ends_with(".OLD") || file.ends_with(".old")) << file;
  }
  // A second run finds it converted.
  const RunResult again = run_with_input({"/D:" + dir_.path()}, kEscAtTable);
  EXPECT_NE(again.screen.find(">> Dictionary has already been converted\r\n"), std::string::npos);
}

TEST_F(Conversion, WithoutUserSecurityFieldIsConvertedAlone) {
  build(false);
  const RunResult r = run_with_input({"/D:" + dir_.path()}, kEscAtTable);
  EXPECT_EQ(r.status, 0);
  // Qe$Flags is added whether or not there are users.
  EXPECT_EQ(fields_of(dir_).size(), old_fields_.size() + 1);
  // No USER.DDF is made, and no ".old" file is left.
  const std::vector<std::string> there = keyed_files_of(
      dir_.path(), {"FILE.DDF", "FIELD.DDF", "INDEX.DDF", "USER.DDF", "FIELD.OLD", "INDEX.OLD",
                    "USER.OLD"});
  EXPECT_EQ(there, (std::vector<std::string>{"FILE.DDF", "FIELD.DDF", "INDEX.DDF"}));
  // On the host those three are all the directory holds.
  if (std::getenv("MERVANE_SERVER") == nullptr) {
    // A count of everything also catches stray files that the list of names above would not ask
    // for. It is limited to the host because keyed files on the server have no host files to
    // count.
    EXPECT_EQ(directory_contents(dir_.path()).size(), 3u);
  }
}

TEST_F(Conversion, WithALogFileTheProgressShowsOnBoth) {
  build(false);
  const RunResult r =
      run_with_input({"/D:" + dir_.path(), "/L:" + dir_.file("run.log")}, kEscAtTable);
  EXPECT_EQ(r.status, 0);
  // The log: its header, the report, the summary.
  EXPECT_EQ(lorvik::testing::read_file(dir_.file("run.log")),
            log_header_text(dir_.path(), "/D:" + dir_.path() + " /L:" + dir_.file("run.log")) +
                "No attribute/default conversion necessary.\r\n\r\n"
                "Converting dictionary files . . .\r\n"
                ">> Dictionary has been converted to new format.\r\n\r\n" +
                summary_text({}));
  // After ESC at the first prompt the screen says what the run changed.
  EXPECT_NE(r.screen.find("Operator ABORT... No dictionary name conversion taking place\r\n"
                          "The dictionary files were converted to the release 4 form; no name "
                          "was changed.\r\n" +
                          summary_text({}) + "\r\nClosing Dictionary Files . . .\r\n"),
            std::string::npos)
      << lorvik::testing::printable(r.screen);
  // With a log the prompt follows on the very next line; without one, as in the first test, a
  // blank line stands between.
  EXPECT_NE(r.screen.find("Converting dictionary files . . .\r\n"
                          ">> Dictionary has been converted to new format.\r\n"
                          "Replace ':' with "),
            std::string::npos)
      << lorvik::testing::printable(r.screen);
}

TEST_F(Conversion, AnOldFileLeftByAnInterruptedRunStopsTheRunUntouched) {
  build(true);
  // The mixed spellings show that the check ignores case while the message repeats the name as it
  // is on disk. Each round unlinks its file, so the next one meets a single leftover.
  for (const char* left : {"FIELD.OLD", "user.old", "INDEX.old"}) {
    // These bytes are no keyed file: the name alone has to stop the run.
    lorvik::testing::write_file(dir_.file(left), "left behind");
    // Taken after the leftover is written, so the comparison at the end of the round covers that
    // file as well as the dictionary.
    const auto before = directory_contents(dir_.path());
    const RunResult r = run_with_input({"/D:" + dir_.path()}, kEscAtTable);
    EXPECT_EQ(r.status, 1);
    // Named as the directory holds it, before anything of the dictionary is read.
    EXPECT_EQ(r.screen.find("Converting"), std::string::npos);
    EXPECT_TRUE(r.screen.ends_with(
        ">> \"" + dir_.path() + "\\" + left + "\" is left from an interrupted conversion.\r\n"
        ">> Put the \".old\" files back as the README says, then run again.\r\n"
        "\r\nClosing Dictionary Files . . .\r\n"))
        << lorvik::testing::printable(r.screen);
    EXPECT_EQ(directory_contents(dir_.path()), before);
    ::unlink(dir_.file(left).c_str());
  }
}

TEST(ConversionSpecification, FieldSpecificationChangesOnlyWhatItMust) {
  std::array<std::uint8_t, 665> spec;
  // Because 7 is odd, 256 neighbouring bytes take each value once. The range 105 to 360 therefore
  // holds every lower-case letter and the characters just outside them.
  for (std::size_t i = 0; i < spec.size(); ++i) spec[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const auto before = spec;
  change_field_specification(spec);
  // Takes a byte offset, not the number of a word.
  auto word = [&](std::size_t at) { return platform::get_u16(spec, at); };
  EXPECT_EQ(word(0), 32);
  EXPECT_EQ(word(4), 4);
  // After 16 leading bytes come blocks of 16: the third starts at 48 and its flags lie 4 bytes in,
  // at 52. The fourth and fifth start at 64 and 80, and what follows them begins at 96.
  EXPECT_EQ(word(16 + 32 + 4), 0x23);
  EXPECT_EQ(word(64), 3);
  EXPECT_EQ(word(66), 2);
  EXPECT_EQ(word(68), 0x16);
  EXPECT_EQ(word(80), 5);
  EXPECT_EQ(word(82), 20);
  EXPECT_EQ(word(84), 0x22);
  EXPECT_EQ(spec[96], 0xAC);
  EXPECT_EQ(std::string(spec.begin() + 97, spec.begin() + 105), "UPPER   ");
  // Byte offsets, two for each word checked above and one for 96; the eight name bytes, 97 to 104,
  // are added next. A further change to the specification needs its offsets here, or the last loop
  // fails.
  std::set<std::size_t> changed = {0, 1, 4, 5, 52, 53, 64, 65, 66, 67, 68, 69, 80, 81, 82, 83,
                                   84, 85, 96};
  for (std::size_t i = 97; i < 105; ++i) changed.insert(i);
  for (std::size_t i = 0; i < spec.size(); ++i) {
    // These 256 bytes are not replaced but folded in place: 'a' (0x61) becomes 'A' (0x41) and
    // other values stay.
    if (i >= 105 && i < 361) {
      const std::uint8_t b = before[i];
      EXPECT_EQ(spec[i], b >= 'a' && b <= 'z' ? b - 32 : b) << i;
    } else if (!changed.count(i)) {
      EXPECT_EQ(spec[i], before[i]) << i;
    }
  }
}

TEST(ConversionSpecification, UserFlagsWord) {
  EXPECT_EQ(converted_user_flags(0x41), 0x0101);
  EXPECT_EQ(converted_user_flags(0x03), 0x0003);
  EXPECT_EQ(converted_user_flags(0x40), 0x0100);
  // With all bits set the move is plain: bit 6 leaves the low byte, 0xFF to 0xBF, and comes back
  // as bit 8, giving 0x01BF.
  EXPECT_EQ(converted_user_flags(0xFF), 0x01BF);
}

}  // namespace
}  // namespace lorvik::upgrade::testing

namespace lorvik::upgrade::testing {
namespace {

// "open FIELD.DDF", "get_next FIELD.OLD" ...: a request by its operation and
// the last component of the file its position block was opened with.
std::vector<std::string> requests_of(const FailingMachine& machine) {
  namespace op = recman::op;
  const std::map<std::int16_t, std::string> names = {
      {op::open, "open"},           {op::close, "close"},         {op::insert, "insert"},
      {op::update, "update"},       {op::get_equal, "get_equal"}, {op::get_next, "get_next"},
      {op::get_first, "get_first"}, {op::get_last, "get_last"},   {op::create, "create"},
      {op::stat, "stat"},           {op::set_owner, "set_owner"}, {op::version, "version"},
      {op::rename_file, "rename"},  {op::remove_file, "remove"},  {op::copy_file, "copy"},
      {op::hold_directory, "hold"}};
  std::vector<std::string> lines;
  for (const SeenRequest& r : machine.seen()) {
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // kept. An empty path, or one ending in a separator, gives an empty name, hence entries such
    // as "version " with a trailing blank.
    std::string file = r.path.substr(r.path.find_last_of("\\/") + 1);
    for (char& c : file) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto it = names.find(r.operation);
    // An operation without a name is listed by its number, so an unexpected request still shows up
    // in the comparison.
    lines.push_back((it == names.end() ? std::to_string(r.operation) : it->second) + " " + file);
  }
  return lines;
}

TEST(ConversionRequests, InTheOrderOfTheSteps) {
  TempDir dir;
  dictionary::OldFormBuilder b(dir.path(), true);
  declare_small_installation(b);
  b.user("ADMIN", "SECRET", 9, 0x41).user("CLERK", "PW", 1, 0x03);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const std::size_t fields = b.dictionary().fields().size();
  // Serves as the recorder here: it stands before the resident record manager, and seen() gives
  // back the requests afterwards.
  FailingMachine machine(mervane::resident_machine(), 0, 0);
  ASSERT_EQ(run_with_input({"/D:" + dir.path()}, "\x1b", &machine).status, 0);

  // The old files are set aside by renaming, and the first remove comes only after the new ones
  // are closed, so a run cut in between still has its ".OLD" files. INDEX.DDF is copied back, not
  // created, because its rows are changed in place.
  std::vector<std::string> expected = {
      "version ",
      "hold ",             "hold ",  // the dictionary and the current directory, on a server
      "open FIELD.OLD",    "open USER.OLD",     "open INDEX.OLD",     // no conversion cut short
      "open FILE.DDF",     "open FIELD.DDF",    "open INDEX.DDF",
      "get_equal FILE.DDF",                                          // Q$Defaults
      "open FIELD.OLD",    "open USER.OLD",     "open INDEX.OLD",     // nor now
      "close FIELD.DDF",   "open FIELD.DDF",    "stat FIELD.DDF",     "close FIELD.DDF",
      "rename FIELD.DDF",  "close INDEX.DDF",   "rename INDEX.DDF",   "copy INDEX.OLD",
      "open INDEX.DDF",                                              // INDEX moved aside
      "create FIELD.DDF",  "open FIELD.OLD",    "open FIELD.DDF",     "set_owner FIELD.DDF",
      "get_first FIELD.OLD", "insert FIELD.DDF"};
  // Starts at 1 because get_first and its insert above have dealt with the first field. Three
  // fields give one such pair and two of get_next and insert.
  for (std::size_t i = 1; i < fields; ++i) {
    expected.insert(expected.end(), {"get_next FIELD.OLD", "insert FIELD.DDF"});
  }
  // Qu$Flags' size is updated only after both user records are copied. The user steps are written
  // out for exactly the two users built above, while the field steps follow the count.
  expected.insert(expected.end(), {
      "get_next FIELD.OLD",                                          // status 9
      "get_last FIELD.OLD", "get_equal FIELD.OLD", "insert FIELD.DDF",  // Qe$Flags row
      "get_equal FIELD.OLD", "get_equal INDEX.DDF", "update INDEX.DDF", // Qe$Name's row
      "get_equal FIELD.OLD", "insert INDEX.DDF", "get_equal FIELD.OLD", "insert INDEX.DDF",
      "close FIELD.OLD",   "close FIELD.DDF",
      "open FIELD.DDF",    "get_equal FIELD.DDF",                     // Qu$Flags
      "open USER.DDF",     "stat USER.DDF",     "close USER.DDF",     "rename USER.DDF",
      "create USER.DDF",   "open USER.OLD",     "open USER.DDF",      "set_owner USER.DDF",
      "get_first USER.OLD", "insert USER.DDF",  "get_next USER.OLD",  "insert USER.DDF",
      "get_next USER.OLD",
      "get_equal FIELD.DDF", "update FIELD.DDF",                     // Qu$Flags' size
      "get_equal FIELD.DDF", "get_equal INDEX.DDF", "update INDEX.DDF",  // Qu$ID's row
      "close USER.OLD",    "close USER.DDF",    "close FIELD.DDF",
      "remove FIELD.OLD",  "remove USER.OLD",   "remove INDEX.OLD",
      "open FIELD.DDF",                                              // the dictionary again
      "close FILE.DDF",    "close FIELD.DDF",   "close INDEX.DDF",    // close_and_exit
      "hold ",             "hold "});                                // let go
  // Equality of the whole lists means one request more, fewer or out of place fails; a change to
  // the conversion's steps has to be made in the list too.
  EXPECT_EQ(requests_of(machine), expected);
}

}  // namespace
}  // namespace lorvik::upgrade::testing
