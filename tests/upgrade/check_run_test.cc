// The check-only run (/C): every file of the installation byte for byte as it
// was, nothing left in the temporary directory or the current one, and the
// screen and log those of a real run on the same files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "conversion_fixture.h"
#include "dictionary/dictionary.h"
#include "dictionary/old_form_builder.h"
#include "dictionary/old_view_builder.h"
#include "interrupted_keyboard.h"
#include "layoutfile/layout_bytes.h"
#include "mervane/resident.h"
#include "old_dictionary_fixture.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "upgrade/upgrade.h"

namespace lorvik::upgrade::testing {
namespace {

namespace fs = std::filesystem;
using dictionary::Type;
using layoutfile::testing::Bytes;
using lorvik::testing::TempDir;
using lorvik::testing::write_file;

// Every file under `root` (its path from there) and its bytes.
std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] =
          lorvik::testing::read_file(entry.path().string());
    }
  }
  return files;
}

// TMPDIR pointed at a directory of the test's own while it lives.
class TemporaryDirectorySetting {
 public:
  TemporaryDirectorySetting() {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) previous_ = old;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ~TemporaryDirectorySetting() {
    if (previous_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", previous_.c_str(), 1);
    }
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string previous_;
};

const std::string kTable = "_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n";
const std::string kCheckLine =
    "Check only: no file was changed; a run without /C makes these changes.\r\n";

// The old-release sample installation, as the build writes it.
void copy_sample(const TempDir& root) {
  const fs::path sample = fs::path(LORVIK_BIN_DIR) / ".." / "examples" / "old-release";
  fs::copy(sample, root.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// A converted dictionary whose own directory holds an old view file, a
// release 2 layout, command files and a FIFO of a command file's name; the command file prompt gets that
// directory twice (the second time the file is already converted).
void build_mixed(const TempDir& root) {
  dictionary::OldFormBuilder b(root.path(), false);
  b.dictionary()
      .file("ORDERS", "ORD.DAT")
      .field("OrderNo", Type::string, 6)
      .field("AMT(1)", Type::money, 8)
      .field("1QTY", Type::integer, 2)
      .index({"OrderNo"});
  ASSERT_TRUE(b.build().ok()) << b.failure();
  dictionary::OldViewFile v;
  v.heading = "Order" + std::string(75, ' ') + "Amount    ";
  v.files.push_back(dictionary::OldViewFile::file("ORDERS"));
  v.user_defined_sort = 0;
  v.sort = {{"OrderNo", 0, 6}};
  v.fields.push_back(dictionary::OldViewFile::field("OrderNo", "ORDERS", Type::string, 6, 0, 6, 0x10));
  v.fields.push_back(dictionary::OldViewFile::field("AMT(1)", "ORDERS", Type::money, 8, 0, 10));
  const dictionary::Bytes view = v.encode();
  write_file(root.file("ORDERS.VTB"), std::string(view.begin(), view.end()));
  // The view names file, a keyed file (on the database server there), names
  // the view in both runs.
  write_view_names_file(root.file("VTB.MEN"), "Orders", "OrdersByNumber");
  write_file(root.file("MONTH.LYT"), Bytes().version("lyt2.0").frame(66, 80, 0, 0, 0, 0)
                                         .b(32).w(3).w(1).w(0).w(1).fixed("AMT(1)").b(0)
                                         .b(255).str());
  write_file(root.file("MONTH.LKC"), "lkc2.0\r\n" + selection(padded("1QTY")) +
                                         selection(padded("ORDERS.*")));
  write_file(root.file("NEW.LKC"), "lkc4.0\r\n");
  // Passed over, and never opened, by both runs.
  ASSERT_EQ(::mkfifo(root.file("PIPE.LKC").c_str(), 0600), 0);
}

// The same dictionary with a view, a layout and a command file that are
// damaged: each fails both runs with its reason line.
void build_damaged(const TempDir& root) {
  build_mixed(root);
  write_file(root.file("BAD.VTB"), "not a view");
  write_file(root.file("BAD.LYT"), "not a layout");
  write_file(root.file("BAD.LKC"), "abc2.0\r\n" + std::string("\x1B\x01", 2));
}

// The records of every keyed file a run reads or makes in the dictionary
// directory, by name: on the database server they have no host file for
// tree() to see.
std::map<std::string, std::vector<std::string>> keyed_records(const std::string& dir) {
  const std::vector<std::string> names = {"FILE.DDF",   "FIELD.DDF", "INDEX.DDF", "USER.DDF",
                                          "ATTRIB.DDF", "VIEW.DDF",  "DEFAULTS.DDF",
                                          "FIELD.OLD",  "INDEX.OLD", "USER.OLD",  "VTB.MEN"};
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& name : keyed_files_of(dir, names)) {
    out[name] = records_of(dir + "/" + name, dictionary::default_owner_name());
  }
  return out;
}

struct Installation {
  const char* what;
  std::function<void(const TempDir&)> build;
  std::function<std::string(const std::string& root)> keys;
  int status;  // of both runs
  // Lines the report must hold (the real run's and the check's alike).
  std::vector<std::string> reasons;
};

std::string mixed_keys(const std::string& root) {
  return kTable + "QUANTITY\r\ny\r\n" + root + "\r\n\x1b" + root + "\r\n\x1b" + root + "\r\n" +
         root + "\r\n\x1b";
}

TEST(CheckRun, ChangesNoFileAndReportsWhatARealRunDoes) {
  const Installation installations[] = {
      {"the old-release sample", copy_sample,
       [](const std::string& root) {
         return kTable + "SALES1991\r\nQUANTITY\r\ny\r\n" + root + "/views\r\n\x1b" + root +
                "/reports\r\n\x1b" + root + "/reports\r\n\x1b";
       },
       0,
       {}},
      {"views, layouts and command files beside the dictionary", build_mixed, mixed_keys, 0,
       {"Storing view definition in dictionary as \"OrdersByNumber      \" . . .\r\n"}},
      {"a view, a layout and a command file that are damaged", build_damaged, mixed_keys, 1,
       {"Error recalling view definition\r\nReason: not an old view file\r\n",
        "Layout file not converted\r\nReason: damaged, or not a release 2 layout\r\n",
        "Command file not converted\r\nReason: damaged, or not a compiled command file\r\n",
        "  views stored: 1, not stored: 1, skipped: 0\r\n"
        "  layouts converted: 1, already converted: 0, not converted: 1\r\n"
        "  command files converted: 1, already converted: 3, not converted: 2\r\n"}},
  };
  for (const Installation& in : installations) {
    // The sample's keyed files are SQLite files, copied in as bytes: under
    // the database server's root they are no keyed files of its.
    if (std::string_view(in.what) == "the old-release sample" &&
        std::getenv("MERVANE_SERVER") != nullptr) {
      continue;
    }
    TempDir root;
    in.build(root);
    TempDir logs;
    const std::map<std::string, std::string> before = tree(root.path());
    const auto records_before = keyed_records(root.path());
    RunResult check;
    {
      TemporaryDirectorySetting tmp;
      check = run_with_input({"/D:" + root.path(), "/C", "/L:" + logs.file("check.log")},
                             in.keys(root.path()));
      EXPECT_TRUE(tree(tmp.dir().path()).empty()) << in.what;
    }
    EXPECT_EQ(check.status, in.status) << in.what << lorvik::testing::printable(check.screen);
    EXPECT_EQ(tree(root.path()), before) << in.what;
    EXPECT_EQ(keyed_records(root.path()), records_before) << in.what;
    EXPECT_TRUE(check.working_files.empty()) << in.what;

    const RunResult real =
        run_with_input({"/D:" + root.path(), "/L:" + logs.file("real.log")}, in.keys(root.path()));
    EXPECT_EQ(real.status, in.status) << in.what;
    EXPECT_NE(tree(root.path()), before) << in.what;
    // The same screen and report, but for the line that says nothing changed.
    std::string screen = check.screen;
    const std::size_t line = screen.find(kCheckLine);
    ASSERT_NE(line, std::string::npos) << in.what << lorvik::testing::printable(screen);
    screen.erase(line, kCheckLine.size());
    EXPECT_EQ(screen, real.screen) << in.what;
    std::string check_log = lorvik::testing::read_file(logs.file("check.log"));
    std::string real_log = lorvik::testing::read_file(logs.file("real.log"));
    ASSERT_EQ(check_log.substr(check_log.size() - kCheckLine.size()), kCheckLine) << in.what;
    check_log.resize(check_log.size() - kCheckLine.size());
    // After the header, whose switches differ.
    const auto body = [](const std::string& log) { return log.substr(log.find("\r\n\r\n") + 4); };
    EXPECT_EQ(body(check_log), body(real_log)) << in.what;
    EXPECT_NE(real_log.find("views stored: "), std::string::npos) << in.what;
    for (const std::string& reason : in.reasons) {
      EXPECT_NE(real_log.find(reason), std::string::npos)
          << in.what << lorvik::testing::printable(reason + real_log);
    }
  }
}

// A check-only run ended by Ctrl+C leaves nothing: not its private copy
// (made whenever it stood, views and layouts copied or not), not a rename
// map, and every file of the installation as it was.
TEST(CheckRun, AnInterruptedCheckLeavesNothingBehind) {
  TempDir root;
  build_mixed(root);
  const std::string& dir = root.path();
  const std::map<std::string, std::string> before = tree(dir);
  const std::string cuts[] = {
      "_\r\n",                                                  // the replacement table
      kTable + "QUANTITY\r\n",                                  // the Y/N question
      kTable + "QUANTITY\r\ny\r\n" + dir + "\r\n",             // the views copied and stored
      kTable + "QUANTITY\r\ny\r\n" + dir + "\r\n\x1b" + dir + "\r\n\x1b",  // at the command files
  };
  for (const std::string& keys : cuts) {
    TempDir working;
    TempDir logs;
    TemporaryDirectorySetting tmp;
    const int ended = lorvik::testing::in_child_process([&] {
      if (::chdir(working.path().c_str()) != 0) return 120;
      platform::StringConsole console;
      InterruptedKeyboard keyboard(keys);
      return run_upgrade({"/D:" + dir, "/C", "/L:" + logs.file("check.log")},
                         platform::Env::host(), console, mervane::resident_machine(), keyboard,
                         kStarted);
    });
    const std::string shown = lorvik::testing::printable(keys);
    EXPECT_EQ(ended, 128 + SIGINT) << shown;
    EXPECT_TRUE(fs::is_empty(tmp.dir().path())) << shown;
    EXPECT_TRUE(fs::is_empty(working.path())) << shown;
    EXPECT_EQ(tree(dir), before) << shown;
  }
}

}  // namespace
}  // namespace lorvik::upgrade::testing
