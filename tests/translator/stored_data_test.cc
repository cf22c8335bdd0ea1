// What a user's files cannot make DEFTRANS do: write through its output name
// into the dictionary, or turn stored text into commands of the command file;
// and what an interrupted run leaves behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>

#include "deftrans_fixture.h"
#include "dictionary/builder.h"
#include "dictionary/tables.h"
#include "platform/fault_env.h"
#include "recman/keyed_file.h"

namespace lorvik::translator::testing {
namespace {

using dictionary::AttributeKind;
using dictionary::DictionaryBuilder;
using dictionary::Type;

// Every regular file of a directory (and one below) with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (std::filesystem::is_regular_file(e.symlink_status())) {
      files[std::filesystem::relative(e.path(), dir).string()] =
          lorvik::testing::read_file(e.path().string());
    }
  }
  return files;
}

void build_orders(const std::string& dir) {
  DictionaryBuilder b(dir);
  b.with_view_table();
  b.file("Orders", "ORD.DAT")
      .field("Number", Type::integer, 4)
      .index({"Number"})
      .attribute("Number", AttributeKind::heading, "No.");
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
}

class StoredData : public DeftransTest {};

// An output name that is a symbolic or a hard link to any file the run reads
// is refused before anything is written: the dictionary stays byte for byte.
TEST_F(StoredData, AnOutputThatReachesAnInputIsRefused) {
  std::filesystem::create_directory(dir_.file("DICT"));
  build_orders(dir_.file("DICT"));
  // VIEW.DDF is read from the current directory (moved there by the record
  // manager, which knows where the file is kept).
  recman::Caller caller(recman::kDeftransPolicy, mervane::resident_machine());
  ASSERT_EQ(recman::rename_keyed_file(caller, dir_.file("DICT/VIEW.DDF"), dir_.file("VIEW.DDF")),
            recman::status::ok);
  // A hard link needs a host file: a served table has none.
  const bool served = lorvik::testing::keyed_files_on_server();
  lorvik::testing::write_file(dir_.file("REPORT.LYT"), std::string("\0\0lyt4.2\0", 9));
  const std::string refused =
      " Error: Could not create \"evil.lka\": it would overwrite a file this run reads\r\n";
  const struct {
    std::string target;  // relative to the test's directory
    std::vector<std::string> parameters;
    std::string console;  // after the banner
  } cases[] = {
      {"DICT/FILE.DDF", {"/F:Orders", "/D:DICT", "/O:evil"}, refused + kClosingText},
      {"DICT/FIELD.DDF", {"/F:Orders", "/D:DICT", "/O:evil"}, refused + kClosingText},
      {"DICT/INDEX.DDF", {"/F:Orders", "/D:dict", "/O:evil.txt"}, refused + kClosingText},
      {"DICT/ATTRIB.DDF", {"/F:*", "/D:DICT"}, ""},  // a list creates nothing
      {"DICT/ATTRIB.DDF", {"/F:Orders", "/D:DICT", "/O:evil"}, refused + kClosingText},
      {"VIEW.DDF", {"/V:Sales", "/D:DICT", "/O:evil"}, refused + kClosingText},
      {"REPORT.LYT", {"/L:report", "/O:evil"}, refused + kClosingText},
  };
  for (const bool hard : {false, true}) {
    for (const auto& c : cases) {
      if (hard && served && c.target != "REPORT.LYT") continue;
      const std::string what = c.target + (hard ? " (hard link) " : " (symbolic link) ") +
                               c.parameters[0];
      std::filesystem::remove(dir_.file("evil.lka"));
      if (hard) {
        std::filesystem::create_hard_link(dir_.file(c.target), dir_.file("evil.lka"));
      } else {
        std::filesystem::create_symlink(c.target, dir_.file("evil.lka"));
      }
      const auto before = snapshot(dir_.path());
      const RunResult r = run(c.parameters);
      if (c.console.empty()) {
        EXPECT_EQ(r.status, 0) << what;
      } else {
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(printable(r.console), printable(kBannerText + c.console)) << what;
      }
      EXPECT_TRUE(snapshot(dir_.path()) == before) << what;
    }
  }
  // A link to a table's journal or log that is not there (yet): writing it
  // would put a journal beside the table that its next open reads in.
  for (const std::string target : {"DICT/FILE.DDF-journal", "DICT/index.ddf-WAL"}) {
    std::filesystem::remove(dir_.file("evil.lka"));
    std::filesystem::create_symlink(target, dir_.file("evil.lka"));
    const auto before = snapshot(dir_.path());
    const RunResult r = run({"/F:Orders", "/D:DICT", "/O:evil"});
    EXPECT_EQ(r.status, 1) << target;
    EXPECT_EQ(printable(r.console), printable(kBannerText + refused + kClosingText)) << target;
    EXPECT_TRUE(snapshot(dir_.path()) == before) << target;
  }
  std::filesystem::remove(dir_.file("evil.lka"));
}

// Control characters in stored names, locations and attribute values are left
// out of their tokens: a CR LF in a field name cannot put a command of its
// own on the next line (the fixture compiles every command file left behind
// and fails on an unknown command, but .QUIT. is a known one).
TEST_F(StoredData, ControlCharactersInStoredTextStayInsideTheirTokens) {
  DictionaryBuilder b(dir_.path());
  b.file("Orders", "ORD\r\n.DAT")
      .field("X\r\n.QUIT. \"", Type::integer, 2)
      .field("Tab\tDel\x7F", Type::integer, 2)
      .index({"X\r\n.QUIT. \""})
      .attribute("Tab\tDel\x7F", AttributeKind::mask, "9\x1A" "9");
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  const RunResult r = run({"/F:Orders"});
  ASSERT_EQ(r.status, 0) << printable(r.console);
  EXPECT_EQ(printable(output()),
            printable(kFaster + comment("Define disk file name and descriptive name") +
                      ".DICTIONARY. .DEFINE.\r\n"
                      "\"ORD.DAT\" .ENTER. \r\n"
                      "\"Orders\" .ENTER. \r\n" +
                      comment("Define fields for file definition") +
                      "\"X.QUIT. \\\"\" .ENTER. \r\n"
                      ".INTEGER. \"2\" .ENTER. \r\n"
                      "\"TabDel\" .ENTER. \r\n"
                      ".INTEGER. \"2\" .ENTER. \r\n"
                      ".ESC. .COMPLETE.\r\n" +
                      comment("Define indexes for file definition") +
                      "%X.QUIT. \"         % .NO. .YES. .NO.\r\n"
                      ".ESC. .COMPLETE.\r\n" +
                      comment("Add definition to dictionary... DO NOT create data file") +
                      ".CREATENOT.\r\n" + comment("Specify field attributes") +
                      ".ATTRIBUTES.\r\n" + comment("Select field from menu") +
                      "%Orders              %\r\n"
                      "%TabDel            %\r\n" +
                      comment("Define field display mask") +
                      ".MASK. \"99\" .ENTER. \r\n"
                      ".ESC.\r\n"
                      ".ESC. .ESC. .ESC.\r\n" +
                      kSlower));
}

// The dictionary files themselves (not the side files SQLite may leave
// beside them when a reader is stopped).
std::map<std::string, std::string> dictionary_files(const std::string& dir) {
  auto files = snapshot(dir);
  std::erase_if(files, [](const auto& entry) {
    return !entry.first.ends_with(".DDF");
  });
  return files;
}

// Interrupted while it writes its output, DEFTRANS removes the output and
// ends by the signal; the dictionary is as it was.
TEST_F(StoredData, AnInterruptedRunLeavesNoOutput) {
  build_orders(dir_.path());
  const auto before = dictionary_files(dir_.path());
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    const int ended = lorvik::testing::in_child_process([&] {
      platform::FaultEnv env(platform::Env::host());
      env.signal_after_writes(signo, 100);
      return run({"/F:Orders", "/O:out"}, &env).status;
    });
    EXPECT_EQ(ended, 128 + signo);
    EXPECT_FALSE(exists("out.lka")) << signo;
    EXPECT_TRUE(dictionary_files(dir_.path()) == before) << signo;
  }
}

}  // namespace
}  // namespace lorvik::translator::testing
