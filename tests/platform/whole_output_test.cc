// An output put in place only when whole, and the backup name of a text file
// it replaces.
#include "platform/whole_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/fault_env.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::platform {
namespace {

using lorvik::testing::in_child_process;
using lorvik::testing::read_file;
using lorvik::testing::TempDir;
using lorvik::testing::write_file;

std::set<std::string> names_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Writes the pieces, one write each, and commits.
Status write_whole(Env& env, const std::string& name, std::initializer_list<std::string_view> pieces,
                   WholeOutput::Replaced replaced = WholeOutput::Replaced::dropped,
                   std::string* note = nullptr) {
  WholeOutput output(env, name);
  Status s = output.create();
  if (!s.is_ok()) return s;
  for (std::string_view piece : pieces) output.file().write(piece);  // failures left unchecked
  s = output.commit(replaced);
  if (note != nullptr) *note = output.kept_note();
  return s;
}

struct Failure {
  const char* what;
  std::function<void(FaultEnv&, const TempDir&)> arrange;
};
void PrintTo(const Failure& f, std::ostream* os) { *os << f.what; }

class AFailedOutput : public ::testing::TestWithParam<Failure> {};

// Whatever fails, the file of that name (here in another case) is as it was
// and nothing else is left in the directory; with no file of that name,
// nothing at all is.
TEST_P(AFailedOutput, LeavesTheExistingFileAsItWasAndNoPartialFile) {
  for (bool existing : {true, false}) {
    TempDir dir;
    if (existing) write_file(dir.file("out.lkc"), "the old one\r\n");
    FaultEnv env(Env::host());
    GetParam().arrange(env, dir);
    EXPECT_FALSE(write_whole(env, dir.file("OUT.LKC"), {"new ", "contents"}).is_ok());
    if (existing) {
      EXPECT_EQ(names_in(dir), std::set<std::string>{"out.lkc"});
      EXPECT_EQ(read_file(dir.file("out.lkc")), "the old one\r\n");
    } else {
      EXPECT_EQ(names_in(dir), std::set<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, AFailedOutput,
    ::testing::Values(
        // The second write fails; the caller goes on to commit all the same.
        Failure{"a write", [](FaultEnv& env, const TempDir&) { env.fail_writes_after(5); }},
        Failure{"the close", [](FaultEnv& env, const TempDir&) { env.fail_close(); }},
        Failure{"the rename", [](FaultEnv& env, const TempDir& dir) {
                  env.fail_rename(dir.file("OUT.LKC"));
                  env.fail_rename(dir.file("out.lkc"));
                }}));

TEST(WholeOutput, AnAbandonedOutputAndOneCutByASignalLeaveTheOldFile) {
  TempDir dir;
  write_file(dir.file("OUT.TXT"), "old");
  {
    WholeOutput output(Env::host(), dir.file("OUT.TXT"));
    ASSERT_TRUE(output.create().is_ok());
    ASSERT_TRUE(output.file().write("partial").is_ok());
  }
  EXPECT_EQ(names_in(dir), std::set<std::string>{"OUT.TXT"});
  const int result = in_child_process([&] {
    WholeOutput output(Env::host(), dir.file("OUT.TXT"));
    if (!output.create().is_ok()) return 20;
    if (!output.file().write("partial").is_ok()) return 21;
    ::raise(SIGTERM);
    return 0;
  });
  EXPECT_EQ(result, 128 + SIGTERM);
  EXPECT_EQ(names_in(dir), std::set<std::string>{"OUT.TXT"});
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), "old");
}

// The file replaced keeps its spelling and its mode; through a link, the
// file it leads to is replaced and the link stays.
TEST(WholeOutput, ReplacesTheFileOfThatNameKeepingItsModeAndLinks) {
  TempDir dir;
  write_file(dir.file("out.lkc"), "old");
  ::chmod(dir.file("out.lkc").c_str(), 0600);
  ASSERT_TRUE(write_whole(Env::host(), dir.file("OUT.LKC"), {"new"}).is_ok());
  EXPECT_EQ(names_in(dir), std::set<std::string>{"out.lkc"});
  EXPECT_EQ(read_file(dir.file("out.lkc")), "new");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("out.lkc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  std::filesystem::create_directory(dir.file("real"));
  write_file(dir.file("real/TARGET.LKA"), "old");
  std::filesystem::create_symlink("real/TARGET.LKA", dir.file("LINK.LKA"));
  ASSERT_TRUE(write_whole(Env::host(), dir.file("link.lka"), {"new"}).is_ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK.LKA")));
  EXPECT_EQ(read_file(dir.file("real/TARGET.LKA")), "new");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"LINK.LKA", "out.lkc", "real"}));

  // A link to nothing yet: the file is made where it leads.
  std::filesystem::create_symlink("real/NEW.LKA", dir.file("DANGLING.LKA"));
  ASSERT_TRUE(write_whole(Env::host(), dir.file("DANGLING.LKA"), {"made"}).is_ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("DANGLING.LKA")));
  EXPECT_EQ(read_file(dir.file("real/NEW.LKA")), "made");
}

// A file the user may not write is not replaced behind its back by a rename.
TEST(WholeOutput, AFileTheUserMayNotWriteIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every file";
  TempDir dir;
  write_file(dir.file("OUT.TXT"), "read-only");
  ::chmod(dir.file("OUT.TXT").c_str(), 0444);
  WholeOutput output(Env::host(), dir.file("OUT.TXT"));
  EXPECT_FALSE(output.create().is_ok());
  EXPECT_EQ(names_in(dir), std::set<std::string>{"OUT.TXT"});
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), "read-only");
}

// A device cannot be renamed over: it is written as it is.
TEST(WholeOutput, ADeviceIsWrittenDirectly) {
  EXPECT_TRUE(write_whole(Env::host(), "/dev/null", {"anything"}).is_ok());
  EXPECT_FALSE(write_whole(Env::host(), "/dev/full", {"anything"}).is_ok());
}

struct BackupCase {
  const char* what;
  std::set<std::string> before;  // besides the output itself
  std::string expected;
};
void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.what; }

class BackupName : public ::testing::TestWithParam<BackupCase> {};

TEST_P(BackupName, IsTheFirstFreeNumberInAnyCase) {
  TempDir dir;
  write_file(dir.file("Orig.txt"), "old");
  for (const std::string& name : GetParam().before) {
    if (name.back() == '/') {
      std::filesystem::create_directory(dir.file(name));
    } else {
      write_file(dir.file(name), "x");
    }
  }
  std::string backup;
  ASSERT_TRUE(backup_name(Env::host(), dir.file("Orig.txt"), &backup).is_ok());
  EXPECT_EQ(backup, dir.file(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupName,
    ::testing::Values(BackupCase{"none yet", {}, "Orig.txt.~1~"},
                      BackupCase{"the first taken", {"Orig.txt.~1~"}, "Orig.txt.~2~"},
                      BackupCase{"taken in another case", {"ORIG.TXT.~1~"}, "Orig.txt.~2~"},
                      BackupCase{"a gap is taken", {"Orig.txt.~1~", "Orig.txt.~3~"}, "Orig.txt.~2~"},
                      BackupCase{"a directory takes a name", {"orig.txt.~1~/"}, "Orig.txt.~2~"}));

// Kept: the replaced file goes to its backup name, and the note says where.
TEST(WholeOutput, AKeptFileGoesToItsBackupNameAndTheNoteSaysSo) {
  TempDir dir;
  write_file(dir.file("orig.txt"), "; comments\r\nold");
  write_file(dir.file("orig.txt.~1~"), "older");
  std::string note;
  ASSERT_TRUE(write_whole(Env::host(), dir.file("ORIG.TXT"), {"new"}, WholeOutput::Replaced::kept,
                          &note)
                  .is_ok());
  EXPECT_EQ(read_file(dir.file("orig.txt")), "new");
  EXPECT_EQ(read_file(dir.file("orig.txt.~1~")), "older");
  EXPECT_EQ(read_file(dir.file("orig.txt.~2~")), "; comments\r\nold");
  EXPECT_EQ(note, dir.file("orig.txt") + " written; the file it replaced is now " +
                      dir.file("orig.txt.~2~"));

  // Nothing replaced: nothing kept, no note.
  ASSERT_TRUE(write_whole(Env::host(), dir.file("NEW.TXT"), {"new"}, WholeOutput::Replaced::kept,
                          &note)
                  .is_ok());
  EXPECT_EQ(note, "");

  // The backup cannot be made: the run fails and the old file stays.
  FaultEnv env(Env::host());
  env.fail_rename(dir.file("orig.txt.~3~"));
  EXPECT_FALSE(write_whole(env, dir.file("ORIG.TXT"), {"newer"}, WholeOutput::Replaced::kept).is_ok());
  EXPECT_EQ(read_file(dir.file("orig.txt")), "new");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"NEW.TXT", "orig.txt", "orig.txt.~1~",
                                                  "orig.txt.~2~"}));
}

}  // namespace
}  // namespace lorvik::platform

namespace lorvik::platform {
namespace {

// An output whose exact host path the caller found: put in place by the host
// path, a new name and an existing file alike, and never when a write
// failed.
TEST(WholeOutputAtExactPath, PutsTheWholeFileInPlaceOnly) {
  TempDir dir;
  write_file(dir.file("old.lka"), "old\r\n");
  FaultEnv env(Env::host());
  for (const char* name : {"new.lka", "old.lka"}) {
    WholeOutput output(env, WholeOutput::ExactPath{dir.file(name)});
    ASSERT_TRUE(output.create().is_ok()) << name;
    ASSERT_TRUE(output.file().write("whole\r\n").is_ok());
    ASSERT_TRUE(output.commit().is_ok()) << name;
    EXPECT_EQ(output.written(), dir.file(name));
    EXPECT_EQ(read_file(dir.file(name)), "whole\r\n") << name;
  }
  env.fail_writes_after(3);
  WholeOutput cut(env, WholeOutput::ExactPath{dir.file("old.lka")});
  ASSERT_TRUE(cut.create().is_ok());
  cut.file().write("cut short\r\n");
  EXPECT_FALSE(cut.commit().is_ok());
  EXPECT_EQ(read_file(dir.file("old.lka")), "whole\r\n");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"new.lka", "old.lka"}));
}

}  // namespace
}  // namespace lorvik::platform
