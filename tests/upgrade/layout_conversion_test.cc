// The layout phase's conversion of one file: the release 2 form copied into
// the release 4.2 form with its names brought up to date, the outcomes, and
// the original left as it was after every failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "conversion_fixture.h"
#include "layoutfile/layout_bytes.h"
#include "platform/fault_env.h"
#include "support/files.h"
#include "support/run_program.h"
#include "upgrade/layout_conversion.h"

namespace lorvik::upgrade::testing {
namespace {

using layoutfile::testing::Bytes;
using lorvik::testing::read_file;
using lorvik::testing::write_file;

const std::string kConverted = "File converted successfully";
const std::string kAlready = "Layout has already been converted";
const std::string kNotConverted = "Layout file not converted";

const std::string kUnreadable = "Reason: damaged, or not a release 2 layout\r\n";

std::string report_of(const std::string& path, const std::string& outcome) {
  return "\r\nConverting layout file \"" + path + "\" . . .\r\n" + outcome + "\r\n" +
         (outcome == kNotConverted ? kUnreadable : "");
}

// A release 2 layout with an item of every kind the copy treats apart:
// names changed by the table, by the operator, kept for a zero word before
// them, 0-filled; groups on a DATE and a STRING field; a summary text with a
// mask (UPGRADE's reading of the form); an expression naming a field twice,
// once with a zero word before the name.
std::string release2_layout() {
  return Bytes()
      .version("lyt2.0")
      .w(66).w(80).w(1).w(2).w(5).w(6).w(7).w(80)  // dimension 3 of 2: extra 4 is 80
      .w(3).w(0).w(0x0102)                         // page heading 3, footer 0
      .b(31).w(1).w(1).w(0x0001).w(5).w(0).raw("Sales")
      .b(32).w(3).w(10).w(0x1000).w(1).fixed("AMT(1)").b(1).fixed("ZZ9.99")
      .b(32).w(4).w(10).w(0).w(7).fixed("TOTAL", '\0').b(0)
      .b(32).w(5).w(10).w(0).w(0).fixed("X(1)").b(0)
      .b(48).w(6).w(1).w(0).w(1).fixed("Ship Date").b(1).b(0)
      .b(48).w(7).w(1).w(0).w(1).fixed("Region").b(0).b(0)
      .b(64).w(8).w(2).w(0).w(1).fixed("1QTY").b(0).b(59).b(0)
      .b(65).w(9).w(2).w(0).w(2).fixed("AMT(1)").b(1).fixed("Z9").b(16)
      .b(1).w(4).w(0x400).raw("Cnt:").b(1)
      .b(113).w(10).w(2).w(0).w(-1).b(0).b(0)
      .w(-1).w(1).w(1).w(0).w(1).fixed("AMT(1)").b(0).w(0)
      .w(1).w(1).w(0).w(0).fixed("AMT(1)").b(0).w(0).w(14)
      .b(0)
      .b(254)
      .b(254)
      .b(80).w(11).w(3).w(0).w(0).fixed("R(2)").b(0).b(59).b(0)
      .b(111).w(1).w(60).w(0).w(4).w(9).raw("Page")
      .b(255);
}

// The same in the release 4.2 form, as the conversion must write it: a
// name flag 0 in every item header, names ended by a 0 byte, the date part
// byte of each group, no mask on the summary text, the page heading value 0
// (dimension 2 equals extra 4) and the page footer value extra 4.
std::string release42_layout() {
  return Bytes()
      .version("lyt4.2")
      .w(66).w(80).w(1).w(2).w(5).w(6).w(7).w(80)
      .w(0).w(80).w(0x0102)
      .b(31).w(1).w(1).w(0x0001).b(0).w(5).w(0).raw("Sales")
      .b(32).w(3).w(10).w(0x1000).b(0).w(1).name("AMT_1_").b(1).name("ZZ9.99")
      .b(32).w(4).w(10).w(0).b(0).w(7).name("TOTAL").b(0)
      .b(32).w(5).w(10).w(0).b(0).w(0).name("X(1)").b(0)
      .b(48).w(6).w(1).w(0).b(0).w(1).name("Ship Date").b(1).b(0).b(1)
      .b(48).w(7).w(1).w(0).b(0).w(1).name("Region").b(0).b(0).b(0)
      .b(64).w(8).w(2).w(0).b(0).w(1).name("QUANTITY").b(0).b(59).b(0)
      .b(65).w(9).w(2).w(0).b(0).w(2).name("AMT_1_").b(16)
      .b(1).w(4).w(0x400).raw("Cnt:").b(1)
      .b(113).w(10).w(2).w(0).b(0).w(-1).b(0).b(0)
      .w(-1).w(1).w(1).w(0).w(1).name("AMT_1_").b(0).w(0)
      .w(1).w(1).w(0).w(0).name("AMT(1)").b(0).w(0).w(14)
      .b(0)
      .b(254)
      .b(254)
      .b(80).w(11).w(3).w(0).b(0).w(0).name("R(2)").b(0).b(59).b(0)
      .b(111).w(1).w(60).w(0).b(0).w(4).w(9).raw("Page")
      .b(255);
}

TEST(LayoutConversion, Release2LayoutIsRewrittenInTheNewFormWithItsNamesMended) {
  ConversionFixture f;
  f.typed("1QTY", "QUANTITY");
  const std::string path = f.dir().file("MONTH.LYT");
  write_file(path, release2_layout());
  EXPECT_EQ(convert_layout(f.session(), f.table(), path), Outcome::converted);
  EXPECT_EQ(f.report(), report_of(path, kConverted));
  EXPECT_EQ(f.other_files(), (std::map<std::string, std::string>{{"MONTH.LYT", release42_layout()}}));

  // DEFTRANS reads and translates what was written, and KEYCOMP compiles the
  // translation.
  const auto translated = lorvik::testing::run_program(
      "deftrans", {"/L:MONTH.LYT", "/O:MONTH"}, f.dir().path());
  EXPECT_EQ(translated.exit_status, 0) << translated.output;
  const auto compiled = lorvik::testing::run_program("keycomp", {"MONTH.LKA"}, f.dir().path());
  EXPECT_EQ(compiled.exit_status, 0) << compiled.output;
}

TEST(LayoutConversion, PageHeadingAndFooterValues) {
  struct Case {
    int dimension3;
    int extra4;
    int heading, footer;
    int new_heading, new_footer;
  };
  const Case cases[] = {
      {1, 0, 3, 0, 3, 0},    // no extra block: both kept
      {2, 50, 3, 0, 3, 50},  // dimension 2 (80) is not extra 4: the heading stays
      {2, 80, 3, 9, 0, 9},   // dimension 2 is extra 4: the heading goes; a footer stays
      {3, 80, 0, 0, 0, 80},
  };
  ConversionFixture f;
  for (const Case& c : cases) {
    auto frame = [&](std::string_view version, int heading, int footer) {
      Bytes b;
      b.version(version).w(66).w(80).w(0).w(c.dimension3);
      if (c.dimension3 > 1) b.w(1).w(2).w(3).w(c.extra4);
      return b.w(heading).w(footer).w(0).b(255).str();
    };
    const std::string path = f.dir().file("FRAME.LYT");
    write_file(path, frame("lyt2.0", c.heading, c.footer));
    EXPECT_EQ(convert_layout(f.session(), f.table(), path), Outcome::converted);
    EXPECT_EQ(read_file(path), frame("lyt4.2", c.new_heading, c.new_footer))
        << c.dimension3 << " " << c.extra4 << " " << c.heading << " " << c.footer;
  }
}

TEST(LayoutConversion, GlobalCharacterMendsANameTheTableLeavesInvalid) {
  ConversionFixture f(platform::Env::host(), 'Z');
  const std::string path = f.dir().file("G.LYT");
  write_file(path, Bytes().version("lyt2.0").frame(1, 1, 0, 0, 0, 0)
                       .b(32).w(1).w(1).w(0).w(1).fixed("1AMT(X)").b(0).b(255).str());
  EXPECT_EQ(convert_layout(f.session(), f.table(), path), Outcome::converted);
  EXPECT_EQ(read_file(path), Bytes().version("lyt4.2").frame(1, 1, 0, 0, 0, 0)
                                 .b(32).w(1).w(1).w(0).b(0).w(1).name("Z1AMT_X_").b(0).b(255)
                                 .str());
}

TEST(LayoutConversion, FilesLeftAsTheyWere) {
  const std::string body = Bytes().frame(1, 1, 0, 0, 0, 0).b(255);
  struct Case {
    const char* what;
    std::string bytes;
    const std::string& outcome;
  };
  const Case cases[] = {
      {"release 4.2", Bytes().version("lyt4.2").raw(body), kAlready},
      {"another 4 release", Bytes().version("lyt4.1").raw(body), kAlready},
      {"unknown release", Bytes().version("lyt3.0").raw(body), kNotConverted},
      {"leading bytes not 0xFF", Bytes().b(0).b(0).raw(std::string("lyt2.0\0", 7)).raw(body),
       kNotConverted},
      {"empty", "", kNotConverted},
      {"ends in the frame", Bytes().version("lyt2.0").w(1).w(1), kNotConverted},
      {"ends before the end code",
       Bytes().version("lyt2.0").frame(1, 1, 0, 0, 0, 0).b(32).w(1).w(1).w(0).w(1).fixed("A"),
       kNotConverted},
      {"text longer than the file",
       Bytes().version("lyt2.0").frame(1, 1, 0, 0, 0, 0).b(47).w(1).w(1).w(0).w(900).w(0)
           .raw("short").b(255),
       kNotConverted},
      {"unknown item code", Bytes().version("lyt2.0").frame(1, 1, 0, 0, 0, 0).b(50).b(255),
       kNotConverted},
      // Read as text items, but the new form has no such codes.
      {"code 79", Bytes().version("lyt2.0").frame(1, 1, 0, 0, 0, 0).b(79).w(1).w(1).w(0).w(1)
           .w(0).raw("x").b(255),
       kNotConverted},
      {"code 95", Bytes().version("lyt2.0").frame(1, 1, 0, 0, 0, 0).b(95).w(1).w(1).w(0).w(1)
           .w(0).raw("x").b(255),
       kNotConverted},
  };
  ConversionFixture f;
  for (const Case& c : cases) {
    f.clear_report();
    const std::string path = f.dir().file("KEEP.LYT");
    write_file(path, c.bytes);
    f.session().step_failed = false;
    convert_layout(f.session(), f.table(), path);
    EXPECT_EQ(f.report(), report_of(path, c.outcome)) << c.what;
    // Only a file left unconverted fails the run.
    EXPECT_EQ(f.session().step_failed, &c.outcome == &kNotConverted) << c.what;
    EXPECT_EQ(f.other_files(), (std::map<std::string, std::string>{{"KEEP.LYT", c.bytes}}))
        << c.what;
  }
}

TEST(LayoutConversion, OpenAndTemporaryFileFailures) {
  {
    ConversionFixture f;
    const std::string path = f.dir().file("GONE.LYT");
    EXPECT_EQ(convert_layout(f.session(), f.table(), path), Outcome::not_converted);
    EXPECT_EQ(f.report(), "\r\nError opening \"" + path + "\"\r\n" + kNotConverted +
                              "\r\nReason: not found\r\n");
    EXPECT_TRUE(f.session().step_failed);
  }
  {
    platform::FaultEnv env(platform::Env::host());
    ConversionFixture f(env);
    const std::string path = f.dir().file("MONTH.LYT");
    write_file(path, release2_layout());
    env.fail_create(f.dir().file("layout.tmp"));
    EXPECT_EQ(convert_layout(f.session(), f.table(), path), Outcome::not_converted);
    EXPECT_EQ(f.report(), "\r\nError creating temporary storage file\r\n" + kNotConverted +
                              "\r\nReason: " + f.dir().file("layout.tmp") +
                              ": create failed (injected)\r\n");
    EXPECT_EQ(f.other_files(),
              (std::map<std::string, std::string>{{"MONTH.LYT", release2_layout()}}));
  }
}

TEST(LayoutConversion, AFileOfTheTemporaryNameStaysUntouched) {
  ConversionFixture f;
  f.typed("1QTY", "QUANTITY");
  const std::string path = f.dir().file("MONTH.LYT");
  write_file(path, release2_layout());
  write_file(f.dir().file("LAYOUT.TMP"), "the user's own");
  EXPECT_EQ(convert_layout(f.session(), f.table(), path), Outcome::converted);
  EXPECT_EQ(f.other_files(), (std::map<std::string, std::string>{
                                 {"LAYOUT.TMP", "the user's own"}, {"MONTH.LYT", release42_layout()}}));
}

// A full disk at every point of the copy's writing, and a failing close,
// sync or rename: the layout is as it was and no temporary file is left.
TEST(LayoutConversion, FailedWritesLeaveTheOriginal) {
  const std::size_t size = release42_layout().size();
  for (std::size_t budget : {std::size_t{0}, std::size_t{1}, size / 2, size - 1}) {
    platform::FaultEnv env(platform::Env::host());
    ConversionFixture f(env);
    f.typed("1QTY", "QUANTITY");
    const std::string path = f.dir().file("MONTH.LYT");
    write_file(path, release2_layout());
    env.fail_writes_after(env.bytes_written() + budget);
    EXPECT_EQ(convert_layout(f.session(), f.table(), path), Outcome::not_converted) << budget;
    EXPECT_EQ(f.report(), "\r\nConverting layout file \"" + path + "\" . . .\r\n" +
                              kNotConverted + "\r\nReason: disk full\r\n");
    EXPECT_EQ(f.other_files(),
              (std::map<std::string, std::string>{{"MONTH.LYT", release2_layout()}}))
        << budget;
  }
  for (int fault = 0; fault < 3; ++fault) {
    platform::FaultEnv env(platform::Env::host());
    ConversionFixture f(env);
    const std::string path = f.dir().file("MONTH.LYT");
    write_file(path, release2_layout());
    if (fault == 0) env.fail_close();
    if (fault == 1) env.fail_sync();
    if (fault == 2) env.fail_rename(path);
    EXPECT_EQ(convert_layout(f.session(), f.table(), path), Outcome::not_converted) << fault;
    const std::string failed[] = {"close failed (injected)", "sync failed (injected)",
                                  path + ": rename failed (injected)"};
    EXPECT_TRUE(f.report().ends_with(kNotConverted + "\r\nReason: " + failed[fault] + "\r\n"))
        << lorvik::testing::printable(f.report());
    EXPECT_EQ(f.other_files(),
              (std::map<std::string, std::string>{{"MONTH.LYT", release2_layout()}}))
        << fault;
  }
}

// The converted copy takes the original's mode; a layout reached through a
// symbolic link stays a link, and the file it leads to is converted, its
// temporary beside it.
TEST(LayoutConversion, TheCopyKeepsTheModeAndALinkStaysALink) {
  ConversionFixture f;
  f.typed("1QTY", "QUANTITY");
  std::filesystem::create_directory(f.dir().file("real"));
  const std::string target = f.dir().file("real/MONTH.LYT");
  write_file(target, release2_layout());
  ::chmod(target.c_str(), 0640);
  std::filesystem::create_symlink("real/MONTH.LYT", f.dir().file("MONTH.LYT"));
  const std::string path = f.dir().file("MONTH.LYT");
  EXPECT_EQ(convert_layout(f.session(), f.table(), path), Outcome::converted);
  EXPECT_EQ(f.report(), report_of(path, kConverted));
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read_file(target), release42_layout());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir().file("real")),
                          std::filesystem::directory_iterator()),
            1);
}

// A directory, a FIFO (an open would wait for a writer) or a device under a
// layout's name is passed over with a line that says so, and fails the run
// like any layout not converted; nothing is made.
TEST(LayoutConversion, WhatIsNoRegularFileIsPassedOver) {
  ConversionFixture f;
  std::filesystem::create_directory(f.dir().file("DIR.LYT"));
  ASSERT_EQ(::mkfifo(f.dir().file("PIPE.LYT").c_str(), 0600), 0);
  std::filesystem::create_symlink("PIPE.LYT", f.dir().file("LINK.LYT"));
  for (const std::string& path : {f.dir().file("DIR.LYT"), f.dir().file("PIPE.LYT"),
                                  f.dir().file("LINK.LYT"), std::string("/dev/null")}) {
    f.clear_report();
    f.session().step_failed = false;
    EXPECT_EQ(convert_layout(f.session(), f.table(), path), Outcome::not_converted) << path;
    EXPECT_EQ(f.report(), "\r\n\"" + path + "\" is a directory, a FIFO or a device: passed over\r\n" +
                              kNotConverted + "\r\nReason: not a regular file\r\n");
    EXPECT_TRUE(f.session().step_failed) << path;
  }
  // (Read by name only: reading the FIFO would wait.)
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(f.dir().path())) {
    const std::string name = entry.path().filename();
    if (name.ends_with(".LYT") || name.ends_with(".tmp")) names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"DIR.LYT", "LINK.LYT", "PIPE.LYT"}));
}

// Ended by a signal while the copy is written, the run leaves the layout as
// it was and no temporary file.
TEST(LayoutConversion, ASignalLeavesTheOriginalAndNoTemporary) {
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
    platform::FaultEnv env(platform::Env::host());
    ConversionFixture f(env);
    f.typed("1QTY", "QUANTITY");
    const std::string path = f.dir().file("MONTH.LYT");
    write_file(path, release2_layout());
    const int ended = lorvik::testing::in_child_process([&] {
      env.signal_after_writes(signo, env.bytes_written() + 10);
      convert_layout(f.session(), f.table(), path);
      return 0;
    });
    EXPECT_EQ(ended, 128 + signo);
    EXPECT_EQ(f.other_files(),
              (std::map<std::string, std::string>{{"MONTH.LYT", release2_layout()}}))
        << signo;
  }
}

}  // namespace
}  // namespace lorvik::upgrade::testing
