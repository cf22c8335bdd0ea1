// The deftrans program as a user runs it: its command line split from the
// host's arguments, its exit statuses, and the sample installation, every
// file definition and view of which translates into a command file keycomp
// compiles.
#include <gtest/gtest.h>

#include <filesystem>

#include "deftrans_fixture.h"
#include "dictionary/dictionary.h"
#include "support/keyed_store.h"

namespace lorvik::translator::testing {
namespace {

using lorvik::testing::run_program;

// Found relative to the directory of the built programs, so the tests do not depend on the
// directory they are started from.
std::string sample_dir() { return std::string(LORVIK_BIN_DIR) + "/../examples/sample"; }

// Runs the real program in a temporary directory. gtest makes a new fixture object for each test,
// so a test starts with an empty directory, which the checks for files left behind rely on.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so a missing program gives this one
    // message instead of a row of confusing ones.
    ASSERT_TRUE(lorvik::testing::file_exists(built_program("deftrans"))) << "deftrans is not built";
  }
  lorvik::testing::TempDir dir_;
};

TEST_F(Program, UsageTextExitsWithOne) {
  // /Q is no option of the program, so it answers with the usage text. Searching backwards from
  // position 0 can match only at the start, which makes this a test of the prefix; the rest of the
  // text is left open.
  const auto r = run_program(built_program("deftrans"), {"/Q:x"}, dir_.path());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.output.rfind(kBannerText + "Usage : DEFTRANS ", 0), 0u) << printable(r.output);
}

TEST_F(Program, QuotesGroupAndBackslashesEscapeOnTheCommandLine) {
  // The directory has to exist for the check at the end, since is_empty throws on a path that is
  // not there.
  std::filesystem::create_directory(dir_.file("sub"));
  // "/D:x y" reaches the program as one parameter; "sub\\out" names sub\out
  // (where the failed run leaves nothing).
  const auto r = run_program(built_program("deftrans"),
                             {"/F:No Such File", "/D:x y", "/O:sub\\\\out"}, dir_.path());
  // Getting as far as the dictionary error, and not the usage text, shows that the parameter with
  // the blank was taken whole. The directory "x y" does not exist, hence the error on opening.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(printable(r.output),
            printable(kBannerText + "Unable to open dictionary files.  Mervane Error 12"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.file("sub")));
}

TEST_F(Program, ListsAndTranslatesTheSampleInstallation) {
  ASSERT_TRUE(std::filesystem::exists(sample_dir() + "/FILE.DDF"))
      << "the sample installation is not built (target sample_dictionary)";
  const std::string dictionary = "/D:" + sample_dir();
  const auto list = run_program(built_program("deftrans"), {"/F:*", dictionary}, dir_.path());
  EXPECT_EQ(list.exit_status, 0);
  // In the order the listing shows them, three to a line. The same names then drive the
  // translations below, so a file added to the sample has to be added here in its sorted place,
  // and to the lines expected of the listing.
  const std::vector<std::string> names = {"Customers", "Order Lines", "Orders",
                                          "Parts",     "Q$Attrib",    "Q$Field",
                                          "Q$File",    "Q$Index",     "Q$View"};
  EXPECT_EQ(printable(list.output),
            printable(kBannerText + "List of files defined to the dictionary\r\n\r\n" +
                      list_entry(names[0]) + list_entry(names[1]) + list_entry(names[2]) + "\r\n" +
                      list_entry(names[3]) + list_entry(names[4]) + list_entry(names[5]) + "\r\n" +
                      list_entry(names[6]) + list_entry(names[7]) + list_entry(names[8]) + "\r\n" +
                      kClosingText));
  // Listing must not write a command file. This has to be checked before the loop below starts to
  // fill the directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  // The output is named by position, FILE0 to FILE8, so the translations do not overwrite one
  // another and the names, with their blanks and dollar signs, stay out of the file names.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string out = "FILE" + std::to_string(i);
    const auto r = run_program(built_program("deftrans"),
                               {"/F:" + names[i], dictionary, "/O:" + out}, dir_.path());
    EXPECT_EQ(r.exit_status, 0) << names[i] << "\n" << printable(r.output);
    const std::string done = "\r\nDefinition copied to \"" + out + ".lka\".\r\n" + kClosingText;
    // The sizes are unsigned: with output shorter than the expected ending the subtraction below
    // would wrap and substr would throw. Only the ending is compared, so the progress messages
    // before it may differ from file to file.
    ASSERT_GE(r.output.size(), done.size());
    EXPECT_EQ(printable(r.output.substr(r.output.size() - done.size())), printable(done));
    const std::string script = lorvik::testing::read_file(dir_.file(out + ".lka"));
    EXPECT_EQ(script.rfind(kFaster, 0), 0u);
    EXPECT_EQ(script.substr(script.size() - kSlower.size()), kSlower);
    // An empty answer means that keycomp had nothing to complain about; the file name in the
    // message tells which definition failed.
    EXPECT_EQ(keycomp_complaints(dir_.path(), out + ".lka"), "") << names[i];
  }
}

// A listing sent to a full standard output is lost: the exit status says so.
// With the standard streams closed, a translation still writes its output
// file and nothing else into it.
TEST_F(Program, StandardStreams) {
  ASSERT_TRUE(std::filesystem::exists(sample_dir() + "/FILE.DDF"))
      << "the sample installation is not built (target sample_dictionary)";
  using lorvik::testing::run_with_streams;
  using lorvik::testing::Streams;
  const std::string dictionary = "/D:" + sample_dir();
  Streams full;
  // Linux accepts the opening of /dev/full but fails writes to it with "no space left", so the
  // loss shows only when the listing is written out.
  full.output_path = "/dev/full";
  EXPECT_EQ(run_with_streams(built_program("deftrans"), {"/F:*", dictionary}, dir_.path(), full),
            1);
  // The reference for the run below: same file and dictionary, with the streams open.
  const auto normal =
      run_program(built_program("deftrans"), {"/F:Parts", dictionary, "/O:one"}, dir_.path());
  ASSERT_EQ(normal.exit_status, 0);
  Streams closed;
  // With descriptors 0 to 2 free, the next file a process opens gets one of those numbers, and
  // console text could then end up in the command file. Comparing two.lka with one.lka would show
  // any such stray text.
  closed.close_input = closed.close_output = closed.close_errors = true;
  EXPECT_EQ(run_with_streams(built_program("deftrans"), {"/F:Parts", dictionary, "/O:two"},
                             dir_.path(), closed),
            0);
  EXPECT_EQ(lorvik::testing::read_file(dir_.file("two.lka")),
            lorvik::testing::read_file(dir_.file("one.lka")));
}

TEST_F(Program, TranslatesTheSampleLayouts) {
  // /L looks for layouts in the current directory, so the samples are copied to where the program
  // runs.
  for (const char* name : {"SALES.LYT", "ORDLIST.LYT"}) {
    std::filesystem::copy_file(sample_dir() + "/" + name, dir_.file(name));
  }
  const auto list = run_program(built_program("deftrans"), {"/L:*"}, dir_.path());
  EXPECT_EQ(list.exit_status, 0);
  EXPECT_EQ(printable(list.output),
            printable(kBannerText + "List of layouts stored in the current directory\r\n\r\n" +
                      list_entry("Ordlist") + list_entry("Sales") + "\r\n"));
  // The names are given in lower case while the files are SALES.LYT and ORDLIST.LYT, so the
  // program has to find them regardless of case. The output keeps the case given with /O, as in
  // "sales.lka".
  for (const char* name : {"sales", "ordlist"}) {
    const auto r = run_program(built_program("deftrans"),
                               {std::string("/L:") + name, std::string("/O:") + name},
                               dir_.path());
    EXPECT_EQ(r.exit_status, 0) << name;
    EXPECT_EQ(printable(r.output),
              printable(kBannerText + "Extracting layout dimensions...Extracting layout items..." +
                        "\r\nDefinition copied to \"" + name + ".lka\".\r\n"));
    EXPECT_EQ(keycomp_complaints(dir_.path(), std::string(name) + ".lka"), "") << name;
  }
  // The release 4.2 sample shows every part of a report.
  const std::string sales = lorvik::testing::read_file(dir_.file("sales.lka"));
  // The steps are searched for anywhere in the file; neither their order nor how often they occur
  // is checked.
  for (const char* step : {".PAGE. .HEADING. .ADD.", ".FIELD. .ADD.", ".PAGE. .FOOTING. .ADD.",
                           ".GROUP. .ADD.", ".MONTH.", ".GROUP. .MODIFY.", ".USERDEF.",
                           ".SUMMARY. .ADD.", ".NAME.", ".ATTRIBUTE.", ".CONSTANT. \"2.50000\""}) {
    EXPECT_NE(sales.find(step), std::string::npos) << step;
  }
}

// Every view of the sample translates into a command file keycomp compiles;
// VIEW.DDF is read in the current directory.
TEST_F(Program, TranslatesTheSampleViews) {
  ASSERT_TRUE(std::filesystem::exists(sample_dir() + "/VIEW.DDF"))
      << "the sample installation is not built (target sample_dictionary)";
  // The copy goes through the keyed file helper, with the dictionary's default owner name, and
  // gives an empty string on success. The other dictionary files are still read from the directory
  // named by /D.
  ASSERT_EQ(lorvik::testing::copy_keyed_file(sample_dir() + "/VIEW.DDF", dir_.file("VIEW.DDF"),
                                             std::string(dictionary::default_owner_name())),
            "");
  const std::string dictionary = "/D:" + sample_dir();
  // The three views share the output name, so each command file must be read and compiled before
  // the next run replaces it.
  for (const std::string view : {"Customer Orders", "Order Details", "Credit Check"}) {
    const auto r = run_program(built_program("deftrans"), {"/V:" + view, dictionary, "/O:view"},
                               dir_.path());
    EXPECT_EQ(r.exit_status, 0) << view << "\n" << printable(r.output);
    const std::string script = lorvik::testing::read_file(dir_.file("view.lka"));
    // The length of the tail is capped at that of the script: a short or empty file then fails the
    // comparison instead of making substr throw.
    EXPECT_EQ(script.substr(script.size() - std::min(script.size(), kSlower.size())), kSlower);
    EXPECT_EQ(keycomp_complaints(dir_.path(), "view.lka"), "") << view;
  }
}

}  // namespace
}  // namespace lorvik::translator::testing
