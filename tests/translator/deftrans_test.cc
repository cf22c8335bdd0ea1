// The run as a whole: command line faults, the outcomes and their console
// texts, the record manager calls of opening and closing, and the lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "deftrans_fixture.h"
#include "dictionary/builder.h"
#include "dictionary/dictionary.h"
#include "platform/fault_env.h"

namespace lorvik::translator::testing {
namespace {

using dictionary::DictionaryBuilder;
using dictionary::Type;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The same text answers each fault tried below, whatever was wrong, so the tests need no wording
// of their own for a single fault.
const std::string kUsageText =
    "Usage : DEFTRANS </?:file name> [</D:dictionary>] [</O:output>] [</P:password>]\r\n"
    "\r\n"
    "The first parameter must be one of the following:\r\n"
    "\r\n"
    "/V:\"<View name>\"\r\n"
    "/L:<Layout definition file name>\r\n"
    "/F:\"<File Name>\"\r\n";
const std::string kNotFoundText = "Missing or invalid descriptive file name\r\n";
// The owner name expected in the open calls of a run without /P: that translates. The runs that
// list names open their tables with an empty owner instead.
const std::string kOwner(dictionary::default_owner_name());

// Counts the direct entries of the directory, subdirectories included, without going down into
// them. A test that makes a subdirectory must therefore count it too.
std::size_t files_in(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// A dictionary of one small file definition in the current directory.
void build_tiny(const std::string& dir) {
  // ASSERT_EQ returns from the function it stands in, which is why this helper returns void. A
  // failed build is reported but ends only the helper; the calling test goes on.
  DictionaryBuilder b(dir);
  // As the first field of the first file, Key shows up as id 1 in the record manager calls, and so
  // does the file itself.
  b.file("Tiny", "TINY.DAT").field("Key", Type::integer, 2).index({"Key"});
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
}

class Entry : public DeftransTest {};

// All the runs share one directory and one recording machine, so the checks after the loop cover
// the whole table of faults at once.
TEST_F(Entry, UsageTextForCommandLineFaults) {
  // Among the rows are no parameter at all, an empty name, a missing slash, an unknown letter, a
  // repeated /D:, and a name of 64 characters. The last row has six parameters, with /D: and /O:
  // both given twice.
  const std::vector<std::vector<std::string>> faults = {
      {},
      {"/F:"},
      {"F:Tiny"},
      {"/Z:Tiny"},
      {"/F:Tiny", "/D:a", "/D:b"},
      {"/F:Tiny", "extra"},
      {"/F:Tiny", "/X:1"},
      {"/F:" + std::string(64, 'x')},
      {"/F:a", "/D:", "/O:", "/P:", "/D:", "/O:"},
  };
  for (const auto& parameters : faults) {
    const RunResult r = run(parameters);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(printable(r.console), printable(kBannerText + kUsageText));
  }
  // Parameters are checked before anything is touched: no command file is created and the record
  // manager gets no call, not even a close.
  EXPECT_EQ(files_in(dir_.path()), 0u);
  EXPECT_THAT(machine_.calls(), IsEmpty());
}

// Pins the whole sequence of calls. The file record found by name gives id 1, which selects the
// fields and then the index segments; each segment reads its field by id. With one field and one
// segment, a single get_next after each get_equal finds the end. ATTRIB is opened only after the
// index step, and the four tables are closed in the order of opening.
TEST_F(Entry, TranslationOpensReadsAndClosesInOrder) {
  build_tiny(dir_.path());
  const RunResult r = run({"/F:Tiny"});
  ASSERT_EQ(r.status, 0) << printable(r.console);
  EXPECT_THAT(
      machine_.summary(),
      ElementsAre("open FILE file.ddf owner=" + kOwner, "open FIELD field.ddf owner=" + kOwner,
                  "open INDEX index.ddf owner=" + kOwner, "get_equal FILE k1 len=97 Tiny",
                  "get_equal FIELD k1 id=1", "get_next FIELD k1", "get_equal INDEX k0 id=1",
                  "get_equal FIELD k0 id=1", "get_next INDEX k0",
                  "open ATTRIB attrib.ddf owner=" + kOwner, "get_equal ATTRIB k0 len=26 id=1H",
                  "get_equal ATTRIB k0 len=26 id=1M", "get_equal ATTRIB k0 len=261 id=1D",
                  "get_equal ATTRIB k0 len=261 id=1V", "get_equal ATTRIB k0 len=261 id=1R",
                  "get_equal ATTRIB k0 len=261 id=1C", "close FILE", "close FIELD", "close INDEX",
                  "close ATTRIB"));
}

// The attribute step reads a field record only when the field has an
// attribute, right after the first one found.
TEST_F(Entry, AttributeStepReadsAFieldAtItsFirstAttribute) {
  // A gets id 1 and has no attribute, so its six lookups find nothing and no field record is read.
  // B gets id 2: its heading lookup fails, its mask is found, and the field record is read there.
  // The range list found later causes no second read.
  DictionaryBuilder b(dir_.path());
  b.file("Tiny", "TINY.DAT")
      .field("A", Type::integer, 2)
      .field("B", Type::string, 4)
      .attribute("B", dictionary::AttributeKind::mask, "XX")
      .attribute("B", dictionary::AttributeKind::range_list,
                 dictionary::encode_range_list({{"a", "b"}}));
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  ASSERT_EQ(run({"/F:Tiny"}).status, 0);
  // The field and index steps read FIELD records as well. Dropping the calls up to and including
  // the opening of ATTRIB leaves those of the attribute step and the closing.
  std::vector<std::string> calls = machine_.summary();
  const auto open = std::find(calls.begin(), calls.end(), "open ATTRIB attrib.ddf owner=" + kOwner);
  // Must hold before the erase, since open + 1 past the end would be undefined.
  ASSERT_NE(open, calls.end());
  calls.erase(calls.begin(), open + 1);
  EXPECT_THAT(calls,
              ElementsAre("get_equal ATTRIB k0 len=26 id=1H", "get_equal ATTRIB k0 len=26 id=1M",
                          "get_equal ATTRIB k0 len=261 id=1D", "get_equal ATTRIB k0 len=261 id=1V",
                          "get_equal ATTRIB k0 len=261 id=1R", "get_equal ATTRIB k0 len=261 id=1C",
                          "get_equal ATTRIB k0 len=26 id=2H", "get_equal ATTRIB k0 len=26 id=2M",
                          "get_equal FIELD k0 id=2", "get_equal ATTRIB k0 len=261 id=2D",
                          "get_equal ATTRIB k0 len=261 id=2V", "get_equal ATTRIB k0 len=261 id=2R",
                          "get_equal ATTRIB k0 len=261 id=2C", "close FILE", "close FIELD",
                          "close INDEX", "close ATTRIB"));
}

// Ten characters are given and the first eight, abcdefgh, reach the open call. The outcome of the
// run is not looked at, only the name handed over.
TEST_F(Entry, OwnerNameFromTheOptionCutToEightCharacters) {
  build_tiny(dir_.path());
  run({"/F:Tiny", "/P:abcdefghij"});
  // Guards the access to the first call below.
  ASSERT_FALSE(machine_.calls().empty());
  EXPECT_EQ(machine_.summary()[0], "open FILE file.ddf owner=abcdefgh");
}

// A dictionary protected with an owner name of its own opens with that name
// only.
TEST_F(Entry, OwnerNameMustMatchTheDictionarys) {
  DictionaryBuilder b(dir_.path());
  b.owner("secret");
  b.file("Tiny", "TINY.DAT").field("Key", Type::integer, 2);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  // The right name is tried first, so the refusals that follow can't come from a dictionary that
  // was built badly.
  EXPECT_EQ(run({"/F:Tiny", "/P:secret"}).status, 0);
  const std::string refused = kBannerText + "Unable to open dictionary files.  Mervane Error ";
  // The first run gives no /P: and so uses the default owner name; the second differs from the
  // right name only in the case of its last letter.
  for (const std::vector<std::string>& parameters :
       {std::vector<std::string>{"/F:Tiny"}, std::vector<std::string>{"/F:Tiny", "/P:secreT"}}) {
    const RunResult r = run(parameters);
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The next check asks that something follows it, without fixing the error number.
    EXPECT_EQ(r.console.rfind(refused, 0), 0u) << printable(r.console);
    EXPECT_GT(r.console.size(), refused.size());
  }
}

// The builder leaves FILE.DDF in upper case while the program asks for file.ddf, so the run
// succeeds only if the case of table names doesn't matter. The extension given with /O: is
// replaced: tiny.txt becomes tiny.lka.
TEST_F(Entry, DictionaryDirectoryOutputNameAndUpperCaseTableNames) {
  std::filesystem::create_directory(dir_.file("dict"));
  build_tiny(dir_.file("dict"));
  ASSERT_TRUE(keyed_exists("dict/FILE.DDF"));
  const RunResult r = run({"/F:Tiny", "/D:dict", "/O:tiny.txt"});
  EXPECT_EQ(r.status, 0) << printable(r.console);
  EXPECT_NE(r.console.find("\r\nDefinition copied to \"tiny.lka\".\r\n"), std::string::npos);
  EXPECT_TRUE(exists("tiny.lka"));
  EXPECT_FALSE(exists("Deftrans.lka"));
  // The calls at positions 0 and 2 are read below, so at least three must have been recorded.
  ASSERT_GE(machine_.calls().size(), 3u);
  EXPECT_EQ(machine_.summary()[0], "open FILE dict\\file.ddf owner=" + kOwner);
  EXPECT_EQ(machine_.summary()[2], "open INDEX dict\\index.ddf owner=" + kOwner);
}

// The dictionary opens here and only the name is missing. The closing text therefore follows the
// message, which it does not when the dictionary can't be opened.
TEST_F(Entry, NameNotInTheDictionary) {
  build_tiny(dir_.path());
  const RunResult r = run({"/F:Nope"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console), printable(kBannerText + kNotFoundText + kClosingText));
  EXPECT_FALSE(exists("Deftrans.lka"));
}

// A run that fails leaves the command file of that name, in any case of the
// name, as an earlier run wrote it; only a translation that succeeds
// replaces it.
TEST_F(Entry, AFailedRunLeavesTheCommandFileOfThatNameAsItWas) {
  build_tiny(dir_.path());
  ASSERT_EQ(run({"/F:Tiny", "/O:cust"}).status, 0);
  const std::string good = output("cust.lka");
  ASSERT_NE(good.find(".FSLOWER."), std::string::npos);
  // CUST and cust name the same command file, so a run that cleared or replaced its output before
  // looking the name up would show here.
  EXPECT_EQ(run({"/F:Nope", "/O:CUST"}).status, 1);
  EXPECT_EQ(output("cust.lka"), good);
  EXPECT_THAT(command_files(), ElementsAre("cust.lka"));
  // Replaces the good text first. Otherwise the next comparison would also pass if the successful
  // run had written nothing.
  lorvik::testing::write_file(dir_.file("cust.lka"), "; by hand\r\n");
  EXPECT_EQ(run({"/F:Tiny", "/O:Cust"}).status, 0);
  EXPECT_EQ(output("cust.lka"), good);
  // The file keeps the spelling of its first run, although /O:Cust was given, and no second file
  // appears beside it.
  EXPECT_THAT(command_files(), ElementsAre("cust.lka"));
}

// The directory is empty, so the first open fails and no other table is tried. Close requests
// still go out for all four tables; those that were not opened appear as "?".
TEST_F(Entry, DictionaryNotOpened) {
  const RunResult r = run({"/F:Tiny"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + "Unable to open dictionary files.  Mervane Error 12"));
  EXPECT_FALSE(exists("Deftrans.lka"));
  EXPECT_THAT(machine_.summary(), ElementsAre("open FILE file.ddf owner=" + kOwner, "close FILE",
                                              "close ?", "close ?", "close ?"));
}

TEST_F(Entry, ViewTableComesFromTheCurrentDirectory) {
  std::filesystem::create_directory(dir_.file("dict"));
  DictionaryBuilder b(dir_.file("dict"));
  // The view table is put into dict on purpose: the run must fail although a VIEW.DDF lies beside
  // the other tables.
  b.with_view_table();
  b.file("Tiny", "TINY.DAT").field("Key", Type::integer, 2);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const RunResult r = run({"/V:Sales", "/D:dict"});
  EXPECT_EQ(r.status, 1);
  // One more line than a file definition's failure tells where VIEW.DDF was looked for.
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + "Unable to open dictionary files.  Mervane Error 12"
                                    "\r\nVIEW.DDF is read in the current directory, "
                                    "whatever /D: names.\r\n"));
  // The first three tables carry the dict prefix and view.ddf does not. A view run sends five
  // close requests; the "?" is in the place where a translated file definition closes ATTRIB.
  EXPECT_THAT(machine_.summary(),
              ElementsAre("open FILE dict\\file.ddf owner=" + kOwner,
                          "open FIELD dict\\field.ddf owner=" + kOwner,
                          "open INDEX dict\\index.ddf owner=" + kOwner,
                          "open VIEW view.ddf owner=" + kOwner, "close FILE", "close FIELD",
                          "close INDEX", "close ?", "close VIEW"));
}

// The lower case /l: is accepted and the extension txt is replaced by lyt before the file is
// looked for. No table was opened, yet the four close requests go out.
TEST_F(Entry, LayoutFileNotOpened) {
  const RunResult r = run({"/l:report.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + " Error: Could not open \"report.lyt\"\r\n"));
  EXPECT_EQ(files_in(dir_.path()), 0u);
  EXPECT_THAT(machine_.summary(), ElementsAre("close ?", "close ?", "close ?", "close ?"));
}

TEST_F(Entry, LayoutRunsNeedNoRecordManager) {
  // A layout that ends after its version text: the frame is begun, then the
  // reading fails; neither run reaches the dictionary.
  lorvik::testing::write_file(dir_.file("REPORT.LYT"), std::string("\0\0lyt4.2\0", 9));
  // The length 9 in the text above is needed because it starts with zero bytes; without it the
  // string would end up empty. The name report also has to find REPORT.LYT, in upper case.
  const RunResult r = run({"/L:report"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + "Extracting layout dimensions...Error Converting Layout File."));
  EXPECT_THAT(machine_.calls(), IsEmpty());
}

// No dictionary is built, yet the message is about the command file, so creating that comes before
// the opening of tables. What is left to see in the calls is the closing, with one request more
// for a view run.
TEST_F(Entry, OutputFileNotCreated) {
  struct Case {
    std::vector<std::string> parameters;
    std::size_t close_requests;
  };
  // The layout file must exist, or the third run would stop at the message that it could not be
  // opened.
  lorvik::testing::write_file(dir_.file("report.lyt"), "x");
  for (const Case& c : {Case{{"/F:Tiny"}, 4}, Case{{"/V:Sales"}, 5}, Case{{"/L:report"}, 4}}) {
    platform::FaultEnv env(platform::Env::host());
    env.fail_create("Deftrans.lka");
    // The machine keeps the calls of earlier runs, so each pass counts only from here on.
    const std::size_t before = machine_.calls().size();
    const RunResult r = run(c.parameters, &env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        printable(r.console),
        printable(kBannerText + " Error: Could not create \"Deftrans.lka\"\r\n" + kClosingText));
    EXPECT_EQ(machine_.calls().size() - before, c.close_requests) << c.parameters[0];
    for (std::size_t i = before; i < machine_.calls().size(); ++i) {
      EXPECT_EQ(machine_.calls()[i].operation, recman::op::close);
    }
  }
  EXPECT_FALSE(exists("Deftrans.lka"));
}

// The names are added out of order and listed in the order of the name key. Four names make one
// full line and a second with Parts alone.
TEST_F(Entry, ListsFileDefinitionsThreeToALine) {
  DictionaryBuilder b(dir_.path());
  for (const char* name : {"Parts", "Customers", "Orders", "Invoices"}) {
    b.file(name, "X.DAT").field("Key", Type::integer, 2);
  }
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const RunResult r = run({"/F:*"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + "List of files defined to the dictionary\r\n\r\n" +
                      list_entry("Customers") + list_entry("Invoices") + list_entry("Orders") +
                      "\r\n" + list_entry("Parts") + "\r\n" + kClosingText));
  // The four tables, no command file (tables on the server are no host files).
  EXPECT_EQ(files_in(dir_.path()), lorvik::testing::keyed_files_on_server() ? 0u : 4u);
  for (const char* table : {"FILE.DDF", "FIELD.DDF", "INDEX.DDF"}) {
    EXPECT_TRUE(keyed_exists(table)) << table;
  }
  // A list opens with an empty owner name and never opens ATTRIB, hence the "?". The get_first
  // yields Customers, three get_next calls yield the other names, and the fourth finds the end.
  EXPECT_THAT(machine_.summary(),
              ElementsAre("open FILE file.ddf owner=", "open FIELD field.ddf owner=",
                          "open INDEX index.ddf owner=", "get_first FILE k1 len=97",
                          "get_next FILE k1 len=97", "get_next FILE k1 len=97",
                          "get_next FILE k1 len=97", "get_next FILE k1 len=97", "close FILE",
                          "close FIELD", "close INDEX", "close ?"));
}

// Three names fill the line, which ends once; a second line end for an already full line would
// show as an empty line before the closing text.
TEST_F(Entry, ListsEndTheLastLineOnlyWhenItIsNotFull) {
  DictionaryBuilder b(dir_.path());
  for (const char* name : {"A", "B", "C"}) b.file(name, "X.DAT");
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  EXPECT_EQ(printable(run({"/F:*"}).console),
            printable(kBannerText + "List of files defined to the dictionary\r\n\r\n" +
                      list_entry("A") + list_entry("B") + list_entry("C") + "\r\n" + kClosingText));

  // Building again in the same directory replaces the three files above. With none defined, the
  // title is followed straight by the closing text.
  DictionaryBuilder empty(dir_.path());
  ASSERT_EQ(empty.build(), recman::status::ok) << empty.failure();
  EXPECT_EQ(
      printable(run({"/F:*"}).console),
      printable(kBannerText + "List of files defined to the dictionary\r\n\r\n" + kClosingText));
}

// The payload size sets the length of the record, so a test can make one that is longer or shorter
// than the 44 bytes a lookup reads. The content of the payload plays no part.
dictionary::ViewRecord view(const char* name, std::uint8_t section, std::size_t payload) {
  return dictionary::ViewRecord::make(name, 2, section, dictionary::Bytes(payload, 7));
}

TEST_F(Entry, ListsEachViewOnce) {
  DictionaryBuilder b(dir_.path());
  b.file("Tiny", "TINY.DAT");
  // One view is stored as several records, one for each section, and here they are added with 4
  // before 3. The list must still show Sales once.
  for (const std::uint8_t section :
       {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{4}, std::uint8_t{3}})
    b.view(view("Sales", section, 100));
  b.view(view("Orders", 0, 4));
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const RunResult r = run({"/V:*"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + "List of views stored in the dictionary\r\n\r\n" +
                      list_entry("Orders") + list_entry("Sales") + "\r\n" + kClosingText));
  // Asking for a name greater than the last one found skips its remaining sections. After Orders
  // comes Sales, and the request after Sales finds nothing, so five Sales records cost one read.
  EXPECT_THAT(machine_.summary(),
              ElementsAre("open FILE file.ddf owner=", "open FIELD field.ddf owner=",
                          "open INDEX index.ddf owner=", "open VIEW view.ddf owner=",
                          "get_first VIEW k0 len=44", "get_greater VIEW k0 len=44 Orders",
                          "get_greater VIEW k0 len=44 Sales", "close FILE", "close FIELD",
                          "close INDEX", "close ?", "close VIEW"));
}

TEST_F(Entry, LooksViewsUp) {
  DictionaryBuilder b(dir_.path());
  b.file("Tiny", "TINY.DAT");
  b.view(view("Sales", 0, 100));  // longer than the 44 bytes read: still found
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  // Found and translated: its file section names no file of the dictionary.
  RunResult r = run({"/V:Sales"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + "Extracting primary and secondary file definitions...\r\n" +
                      kClosingText));
  // The same dictionary is asked for a view it does not hold, which gives the message used for a
  // missing file definition.
  r = run({"/V:Orders"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console), printable(kBannerText + kNotFoundText + kClosingText));
}

TEST_F(Entry, ListsLayoutFilesOfTheCurrentDirectory) {
  for (const char* name : {"SALES.LYT", "notes.txt", "report.lyt", "monthly_totals.lyt"}) {
    lorvik::testing::write_file(dir_.file(name), "x");
  }
  std::filesystem::create_directory(dir_.file("dir.lyt"));
  const RunResult r = run({"/L:*"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      printable(r.console),
      printable(kBannerText + "List of layouts stored in the current directory\r\n\r\n" +
                list_entry("Sales") + list_entry("Monthly_t") + list_entry("Report") + "\r\n"));
  EXPECT_THAT(machine_.calls(), IsEmpty());
  EXPECT_FALSE(exists("Deftrans.lka"));
}

// Unlike the empty list of files, this one has no closing text after the title, and finding
// nothing still counts as success.
TEST_F(Entry, EmptyLayoutListHasTheTitleOnly) {
  const RunResult r = run({"/L:*"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + "List of layouts stored in the current directory\r\n\r\n"));
}

}  // namespace
}  // namespace lorvik::translator::testing
