// DEFTRANS /A:directory: every definition of an installation in one run.
// Each command file is what the definition's own run writes, byte for byte;
// ALL.LKA holds them one after another and compiles with no notice; a
// definition that cannot be translated is reported and left out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "deftrans_fixture.h"
#include "dictionary/builder.h"
#include "dictionary/view_builder.h"
#include "dictionary/view_writer.h"
#include "layout_fixture.h"
#include "platform/fault_env.h"
#include "support/keyed_store.h"
#include "translator/command_file_names.h"

namespace lorvik::translator::testing {
namespace {

using dictionary::AttributeKind;
using dictionary::DictionaryBuilder;
using dictionary::Type;
using dictionary::ViewBuilder;
using dictionary::ViewRecord;

// A layout of one report text.
std::string text_layout(const std::string& text) {
  return Bytes(plain_layout())
      .b(47).w(1).w(1).w(0).b(0).w(static_cast<int>(text.size())).w(0).raw(text)
      .b(255)
      .str();
}

// "Broken": a file definition whose index names a field that is not there,
// which its own run reports as "Error accessing field definitions".
void declare_broken(DictionaryBuilder& b) {
  const std::uint16_t broken = b.file("Broken", "BROKEN.DAT").field("Key", Type::integer, 2).id();
  b.raw_index(dictionary::IndexRecord{broken, 999, 1, 0, 0});
}

// The view "Orders View" over one file, and views that cannot be
// translated: one whose view buffer lacks its signature, one over a file the
// dictionary does not hold.
void declare_views(DictionaryBuilder& b) {
  ViewBuilder(b, "Orders View")
      .file("Customers")
      .field("Customers", "Number", {"Number", 6, 6})
      .sort_index({{"Customers", "Number"}})
      .store();
  ViewBuilder(b, "Quote \"V\"")
      .file("Order Lines")
      .field("Order Lines", "Line", {"Line", 4, 4})
      .sort_index({{"Order Lines", "Line"}})
      .store();
  ViewBuilder bad(b, "Bad Buffer");
  bad.file("Customers").field("Customers", "Number", {"Number"}).sort_index({{"Customers", "Number"}});
  std::vector<ViewRecord> records;
  ASSERT_TRUE(dictionary::view::encode_view(bad.definition(), records).ok());
  for (ViewRecord& r : records) {
    if (r.section == 3) r.payload[0] = 'X';
    b.view(r);
  }
  ViewBuilder nowhere(b, "No File");
  nowhere.file("Customers").field("Customers", "Number", {"Number"}).sort_index({{"Customers", "Number"}});
  dictionary::view::ViewDefinition d = nowhere.definition();
  d.files[0].name = dictionary::make_name("Nowhere");
  records.clear();
  ASSERT_TRUE(dictionary::view::encode_view(d, records).ok());
  for (const ViewRecord& r : records) b.view(r);
}

// File definitions whose names hold blanks, quotes, a backslash, line ends
// and characters no file name may hold, two that differ only in case, two
// that give the same file name, "Broken", and the dictionary's own tables;
// the views above; layout files of names that differ only in case, one
// with a blank and one that is no layout file.
void build_installation(const std::string& dir) {
  DictionaryBuilder b(dir);
  b.with_view_table().describe_own_tables();
  b.file("Customers", "CUST.DAT")
      .field("Number", Type::integer, 4)
      .field("Name", Type::string, 30)
      .index({"Number"})
      .attribute("Name", AttributeKind::heading, "Customer");
  b.file("CUSTOMERS", "CUST2.DAT").field("Code", Type::string, 8).index({"Code"});
  b.file("Order Lines", "LINES.DAT").field("Line", Type::integer, 2).index({"Line"});
  b.file("Order_Lines", "LINES2.DAT").field("Line", Type::integer, 4);
  b.file("Say \"Hi\"", "HI.DAT").field("Word", Type::string, 5);
  b.file("Back\\Slash", "C:\\DATA\\BACK.DAT").field("Date", Type::date, 4);
  b.file("a/b:c*?<>|", "ODD.DAT").field("Odd", Type::decimal, 6, 2);
  b.file("Line\r\nFeed", "FEED.DAT").field("Feed", Type::money, 8);
  declare_broken(b);
  declare_views(b);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  lorvik::testing::write_file(dir + "/SALES.LYT", text_layout("Upper case sales"));
  lorvik::testing::write_file(dir + "/Sales.lyt", text_layout("Mixed case sales"));
  lorvik::testing::write_file(dir + "/my report.lyt", text_layout("A report"));
  lorvik::testing::write_file(dir + "/BAD.LYT", Bytes().version("lyt9.9").str());
}

// The temporary an output is written to before it is put in place.
std::string temporary_of(const std::string& host_path) {
  return host_path + "." + std::to_string(::getpid()) + ".tmp";
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

class AllDefinitions : public DeftransTest {
 protected:
  // The command file the definition's own run writes.
  std::string single_run(const std::string& first_parameter, const std::string& dictionary = {}) {
    std::vector<std::string> parameters = {first_parameter, "/O:single"};
    if (!dictionary.empty()) parameters.push_back("/D:" + dictionary);
    const RunResult r = run(parameters);
    EXPECT_EQ(r.status, 0) << first_parameter << ": " << printable(r.console);
    return output("single.lka");
  }
  std::string out(const std::string& name) const { return output("out/" + name); }
};

TEST_F(AllDefinitions, EveryDefinitionAsItsOwnRunWritesItAndAllOfThemInOneFile) {
  build_installation(dir_.path());
  const RunResult r = run({"/A:out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText +
                      "File definition \"Back\\Slash\" copied to \"out/f_back_slash.lka\".\r\n"
                      "File definition \"Broken\" not translated: "
                      "Error accessing field definitions\r\n"
                      "File definition \"CUSTOMERS\" copied to \"out/f_customers.lka\".\r\n"
                      "File definition \"Customers\" copied to \"out/f_customers-2.lka\".\r\n"
                      "File definition \"Line..Feed\" copied to \"out/f_line_feed.lka\".\r\n"
                      "File definition \"Order Lines\" copied to \"out/f_order_lines.lka\".\r\n"
                      "File definition \"Order_Lines\" copied to \"out/f_order_lines-2.lka\".\r\n"
                      "File definition \"Say \"Hi\"\" copied to \"out/f_say_hi_.lka\".\r\n"
                      "File definition \"a/b:c*?<>|\" copied to \"out/f_a_b_c_.lka\".\r\n"
                      "View \"Bad Buffer\" not translated: "
                      "View buffer not compatible with LORVIK.\r\n"
                      "View \"No File\" not translated.\r\n"
                      "View \"Orders View\" copied to \"out/v_orders_view.lka\".\r\n"
                      "View \"Quote \"V\"\" copied to \"out/v_quote_v_.lka\".\r\n"
                      "Layout \"BAD.LYT\" not translated: Invalid Layout File.\r\n"
                      "Layout \"SALES.LYT\" copied to \"out/l_sales.lka\".\r\n"
                      "Layout \"Sales.lyt\" copied to \"out/l_sales-2.lka\".\r\n"
                      "Layout \"my report.lyt\" copied to \"out/l_my_report.lka\".\r\n"
                      "\r\n13 definitions copied to \"out/ALL.LKA\", 4 not translated.\r\n" +
                      kClosingText));

  // In the order of ALL.LKA: each command file and the run that writes it
  // alone.
  const std::vector<std::pair<std::string, std::string>> copied = {
      {"f_back_slash.lka", "/F:Back\\Slash"},  {"f_customers.lka", "/F:CUSTOMERS"},
      {"f_customers-2.lka", "/F:Customers"},   {"f_line_feed.lka", "/F:Line\r\nFeed"},
      {"f_order_lines.lka", "/F:Order Lines"}, {"f_order_lines-2.lka", "/F:Order_Lines"},
      {"f_say_hi_.lka", "/F:Say \"Hi\""},      {"f_a_b_c_.lka", "/F:a/b:c*?<>|"},
      {"v_orders_view.lka", "/V:Orders View"}, {"v_quote_v_.lka", "/V:Quote \"V\""},
      {"l_sales.lka", "/L:SALES"},             {"l_sales-2.lka", "/L:Sales"},
      {"l_my_report.lka", "/L:my report"}};
  std::string all;
  std::set<std::string> expected_files = {"ALL.LKA"};
  for (const auto& [file, parameter] : copied) {
    const std::string own = single_run(parameter);
    EXPECT_EQ(printable(out(file)), printable(own)) << file;
    all += own;
    expected_files.insert(file);
  }
  EXPECT_EQ(out("ALL.LKA"), all);
  // Nothing else: no file of a definition left out, no temporary.
  EXPECT_EQ(names_in(dir_.file("out")), expected_files);
  EXPECT_EQ(keycomp_complaints(dir_.file("out"), "ALL.LKA"), "");
}

TEST_F(AllDefinitions, OpensEveryTableOnceForTheWholeRun) {
  build_installation(dir_.path());
  run({"/A:out"});
  std::vector<std::string> opens;
  for (const std::string& call : machine_.summary()) {
    if (call.rfind("open ", 0) == 0) opens.push_back(call.substr(0, call.find(' ', 5)));
  }
  EXPECT_THAT(opens, ::testing::ElementsAre("open FILE", "open FIELD", "open INDEX", "open VIEW",
                                            "open ATTRIB"));
}

// The rule gives each name in turn, in one run.
TEST(CommandFileNamesRule, DistinctPortableNames) {
  struct Case {
    Kind kind;
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Kind::file_definition, "Customers", "f_customers.lka"},
      {Kind::file_definition, "CUSTOMERS", "f_customers-2.lka"},
      {Kind::file_definition, "customers-2", "f_customers-2-2.lka"},
      {Kind::view, "Customers", "v_customers.lka"},
      {Kind::layout, "Customers.LYT", "l_customers.lka"},
      {Kind::file_definition, "  Lead and trail  ", "f_lead_and_trail.lka"},
      {Kind::file_definition, "x_y", "f_x_y.lka"},
      {Kind::file_definition, "x \"\\/ y", "f_x_y-2.lka"},
      {Kind::file_definition, "Tab\tand\r\nbreak", "f_tab_and_break.lka"},
      {Kind::file_definition, "\x01\xff\x80", "f__.lka"},
      {Kind::file_definition, "", "f_.lka"},
      {Kind::file_definition, "All", "f_all.lka"},
      {Kind::layout, "a.b.lyt", "l_a_b.lka"},
      {Kind::layout, "report", "l_report.lka"},
      {Kind::layout, std::string(40, 'R') + ".lyt", "l_" + std::string(32, 'r') + ".lka"},
  };
  CommandFileNames names;
  for (const Case& c : cases) EXPECT_EQ(names.name_for(c.kind, c.name), c.expected) << c.name;
}

// Existing files of the output names are replaced only by a whole command
// file: whatever their letter case, and never by a definition that fails
// to translate or to be written.
TEST_F(AllDefinitions, ReplacesExistingFilesOnlyWhenWhole) {
  DictionaryBuilder b(dir_.path());
  b.file("Customers", "CUST.DAT").field("Number", Type::integer, 4).index({"Number"});
  b.file("Orders", "ORDERS.DAT").field("Number", Type::integer, 4);
  declare_broken(b);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  std::filesystem::create_directory(dir_.file("out"));
  lorvik::testing::write_file(dir_.file("out/F_CUSTOMERS.LKA"), "old\r\n");
  lorvik::testing::write_file(dir_.file("out/f_broken.lka"), "kept\r\n");
  lorvik::testing::write_file(dir_.file("out/f_orders.lka"), "previous\r\n");
  lorvik::testing::write_file(dir_.file("out/all.lka"), "old all\r\n");

  platform::FaultEnv env(platform::Env::host());
  env.fail_host_rename(temporary_of("out/f_orders.lka"));
  const RunResult r = run({"/A:out"}, &env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText +
                      "File definition \"Broken\" not translated: "
                      "Error accessing field definitions\r\n"
                      "File definition \"Customers\" copied to \"out/F_CUSTOMERS.LKA\".\r\n"
                      "File definition \"Orders\" not translated: "
                      "Could not create \"out/f_orders.lka\".\r\n"
                      "\r\n1 definition copied to \"out/all.lka\", 2 not translated.\r\n" +
                      kClosingText));
  const std::string customers = single_run("/F:Customers");
  EXPECT_EQ(out("F_CUSTOMERS.LKA"), customers);
  EXPECT_EQ(out("all.lka"), customers);
  EXPECT_EQ(out("f_broken.lka"), "kept\r\n");
  EXPECT_EQ(out("f_orders.lka"), "previous\r\n");
  EXPECT_EQ(names_in(dir_.file("out")),
            (std::set<std::string>{"F_CUSTOMERS.LKA", "f_broken.lka", "f_orders.lka", "all.lka"}));
}

// A symbolic link at an output's name that leads to a file the run reads is
// refused; the file stays as it was.
TEST_F(AllDefinitions, ALinkToAnInputIsRefused) {
  DictionaryBuilder b(dir_.path());
  b.file("Parts", "PARTS.DAT").field("Number", Type::integer, 4);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const std::string layout = text_layout("Sales");
  lorvik::testing::write_file(dir_.file("SALES.LYT"), layout);
  std::filesystem::create_directory(dir_.file("out"));
  std::filesystem::create_symlink("../SALES.LYT", dir_.file("out/l_sales.lka"));
  std::filesystem::create_symlink("../FILE.DDF", dir_.file("out/f_parts.lka"));
  const auto before = lorvik::testing::read_file(dir_.file("FILE.DDF"));
  const RunResult r = run({"/A:out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText +
                      "File definition \"Parts\" not translated: Could not create "
                      "\"out/f_parts.lka\": it would overwrite a file this run reads\r\n"
                      "Layout \"SALES.LYT\" not translated: Could not create "
                      "\"out/l_sales.lka\": it would overwrite a file this run reads\r\n"
                      "\r\n0 definitions copied to \"out/ALL.LKA\", 2 not translated.\r\n" +
                      kClosingText));
  EXPECT_EQ(lorvik::testing::read_file(dir_.file("SALES.LYT")), layout);
  EXPECT_EQ(lorvik::testing::read_file(dir_.file("FILE.DDF")), before);
}

// A failed ALL.LKA keeps the one there; the command files written stay.
TEST_F(AllDefinitions, AllFileNotWrittenKeepsTheOneThere) {
  DictionaryBuilder b(dir_.path());
  b.file("Customers", "CUST.DAT").field("Number", Type::integer, 4);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  std::filesystem::create_directory(dir_.file("out"));
  lorvik::testing::write_file(dir_.file("out/ALL.LKA"), "old all\r\n");
  platform::FaultEnv env(platform::Env::host());
  env.fail_host_rename(temporary_of("out/ALL.LKA"));
  const RunResult r = run({"/A:out"}, &env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText +
                      "File definition \"Customers\" copied to \"out/f_customers.lka\".\r\n"
                      "\r\n Error: Could not create \"out/ALL.LKA\"\r\n"
                      "\r\n1 definition copied.\r\n" +
                      kClosingText));
  EXPECT_EQ(out("ALL.LKA"), "old all\r\n");
  EXPECT_EQ(names_in(dir_.file("out")), (std::set<std::string>{"ALL.LKA", "f_customers.lka"}));
}

// Cut by a signal while ALL.LKA grows: the command files written by then
// are whole, ALL.LKA is as it was, and no temporary is left.
TEST_F(AllDefinitions, AnInterruptedRunLeavesWholeFilesOnly) {
  DictionaryBuilder b(dir_.path());
  for (const char* name : {"Alpha", "Beta", "Gamma"}) {
    b.file(name, "DATA.DAT").field("Number", Type::integer, 4).index({"Number"});
  }
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const std::string alpha = single_run("/F:Alpha");
  const std::string beta = single_run("/F:Beta");
  std::filesystem::create_directory(dir_.file("out"));
  lorvik::testing::write_file(dir_.file("out/ALL.LKA"), "old all\r\n");
  // Alpha's file, Alpha in ALL.LKA, Beta's file, then Beta into ALL.LKA.
  const std::uint64_t signal_at = 2 * alpha.size() + beta.size() + 1;
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    const int ended = lorvik::testing::in_child_process([&] {
      platform::FaultEnv env(platform::Env::host());
      env.signal_after_writes(signo, signal_at);
      return run({"/A:out"}, &env).status;
    });
    EXPECT_EQ(ended, 128 + signo);
    EXPECT_EQ(out("f_alpha.lka"), alpha) << signo;
    EXPECT_EQ(out("f_beta.lka"), beta) << signo;
    EXPECT_EQ(out("ALL.LKA"), "old all\r\n") << signo;
    EXPECT_EQ(names_in(dir_.file("out")),
              (std::set<std::string>{"ALL.LKA", "f_alpha.lka", "f_beta.lka"}))
        << signo;
  }
}

// No VIEW.DDF and no layout file: none of those kinds, and no error; the
// directory is made with the ones above it.
TEST_F(AllDefinitions, NoViewTableAndNoLayoutsIsNoError) {
  std::filesystem::create_directory(dir_.file("dict"));
  DictionaryBuilder b(dir_.file("dict"));
  b.without_attribute_table();
  b.file("Parts", "PARTS.DAT").field("Number", Type::integer, 4).index({"Number"});
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const RunResult r = run({"/A:new/dir", "/D:dict"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText +
                      "File definition \"Parts\" copied to \"new/dir/f_parts.lka\".\r\n"
                      "\r\n1 definition copied to \"new/dir/ALL.LKA\".\r\n" +
                      kClosingText));
  const std::string parts = single_run("/F:Parts", "dict");
  EXPECT_EQ(output("new/dir/f_parts.lka"), parts);
  EXPECT_EQ(output("new/dir/ALL.LKA"), parts);
}

// A VIEW.DDF that is there but cannot be opened is an error: the other
// definitions are written all the same.
TEST_F(AllDefinitions, ViewTableThatCannotBeOpened) {
  DictionaryBuilder b(dir_.path());
  b.not_keyed(dictionary::Table::view);
  b.file("Parts", "PARTS.DAT").field("Number", Type::integer, 4);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  ASSERT_TRUE(exists("VIEW.DDF"));
  // What the view's own run says of it.
  const RunResult view_run = run({"/V:Any"});
  const std::string said = view_run.console.substr(kBannerText.size());
  const std::string refused = said.substr(0, said.find("\r\n"));
  ASSERT_EQ(refused.rfind("Unable to open dictionary files.  Mervane Error ", 0), 0u)
      << printable(view_run.console);
  std::filesystem::remove(dir_.file("Deftrans.lka"));

  const RunResult r = run({"/A:out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + "Views not translated: " + refused + "\r\n" +
                      "File definition \"Parts\" copied to \"out/f_parts.lka\".\r\n"
                      "\r\n1 definition copied to \"out/ALL.LKA\".\r\n" +
                      kClosingText));
}

// A file where the directory should be: nothing is written.
TEST_F(AllDefinitions, ADirectoryThatCannotBeMade) {
  DictionaryBuilder b(dir_.path());
  b.file("Parts", "PARTS.DAT").field("Number", Type::integer, 4);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  lorvik::testing::write_file(dir_.file("out"), "a file\r\n");
  const RunResult r = run({"/A:out/sub"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + " Error: Could not create \"out/sub\"\r\n" + kClosingText));
  EXPECT_EQ(lorvik::testing::read_file(dir_.file("out")), "a file\r\n");
}

TEST_F(AllDefinitions, DictionaryNotOpenedWritesNothing) {
  const RunResult r = run({"/A:out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printable(r.console),
            printable(kBannerText + "Unable to open dictionary files.  Mervane Error 12\r\n"));
  EXPECT_FALSE(exists("out"));
}

TEST_F(AllDefinitions, OutputOptionOrNoDirectoryIsAUsageError) {
  for (const std::vector<std::string>& parameters :
       {std::vector<std::string>{"/A:out", "/O:x"}, std::vector<std::string>{"/A:"},
        std::vector<std::string>{"/a:out", "/D:a", "/D:b"}}) {
    const RunResult r = run(parameters);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console.rfind(kBannerText + "Usage : DEFTRANS ", 0), 0u) << printable(r.console);
  }
  EXPECT_TRUE(names_in(dir_.path()).empty());
}

// The program as a user runs it, on the sample installation.
TEST(AllDefinitionsProgram, TranslatesTheSampleInstallation) {
  const std::string sample = std::string(LORVIK_BIN_DIR) + "/../examples/sample";
  ASSERT_TRUE(std::filesystem::exists(sample + "/FILE.DDF")) << "the sample is not built";
  lorvik::testing::TempDir dir;
  // VIEW.DDF through the record manager: on the database server it is the
  // server's keyed file, not a copy of the sample's bytes.
  ASSERT_EQ(lorvik::testing::copy_keyed_file(sample + "/VIEW.DDF", dir.file("VIEW.DDF"),
                                             std::string(dictionary::default_owner_name())),
            "");
  for (const char* name : {"SALES.LYT", "ORDLIST.LYT"}) {
    std::filesystem::copy_file(sample + "/" + name, dir.file(name));
  }
  const auto r = lorvik::testing::run_program(built_program("deftrans"),
                                              {"/A:rebuild", "/D:" + sample}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << printable(r.output);
  EXPECT_NE(r.output.find("\r\n9 definitions copied to \"rebuild/ALL.LKA\".\r\n"),
            std::string::npos)
      << printable(r.output);
  EXPECT_EQ(keycomp_complaints(dir.file("rebuild"), "ALL.LKA"), "");
}

}  // namespace
}  // namespace lorvik::translator::testing
