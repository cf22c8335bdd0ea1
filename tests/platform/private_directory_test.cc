// The private directory goes with everything in it, also when a signal ends
// the program, and the removal never reaches through a link.
#include "platform/private_directory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::platform {
namespace {

namespace fs = std::filesystem;
using lorvik::testing::in_child_process;
using lorvik::testing::read_file;
using lorvik::testing::TempDir;
using lorvik::testing::write_file;

// Fills `root` with nested directories, enough files that one read of a
// directory does not give them all, a FIFO, and links to `outside` (a
// directory holding a file) and to a file there.
void fill(const std::string& root, const std::string& outside) {
  std::string dir = root;
  for (int level = 0; level < 4; ++level) {
    dir += "/level" + std::to_string(level);
    fs::create_directory(dir);
    write_file(dir + "/file", "x");
  }
  for (int i = 0; i < 300; ++i) {
    write_file(root + "/copy-of-a-dictionary-file-" + std::to_string(i) + ".DDF", "y");
  }
  ::mkfifo((root + "/fifo").c_str(), 0600);
  fs::create_directory_symlink(outside, root + "/to-outside");
  fs::create_directory_symlink(outside, dir + "/to-outside");
  fs::create_symlink(outside + "/keep", root + "/to-keep");
}

TEST(PrivateDirectory, ASignalRemovesItWithAllItHoldsAndNothingALinkLeadsTo) {
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir tmp;
    TempDir outside;
    write_file(outside.file("keep"), "kept");
    const int ended = in_child_process([&] {
      ::setenv("TMPDIR", tmp.path().c_str(), 1);
      PrivateDirectory work;
      if (!work.make("upgrade-check").is_ok()) return 1;
      fill(work.path(), outside.path());
      ::raise(signo);
      return 2;
    });
    EXPECT_EQ(ended, 128 + signo);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << signo;
    EXPECT_EQ(read_file(outside.file("keep")), "kept") << signo;
  }
}

// Once removed, the directory is no longer the signal's to remove: one made
// at that path afterwards by someone else stays.
TEST(PrivateDirectory, ASignalAfterTheRemovalLeavesWhatStandsThereNow) {
  TempDir tmp;
  const std::string other = tmp.file("other");
  const int ended = in_child_process([&] {
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    PrivateDirectory work;
    if (!work.make("upgrade-check").is_ok()) return 1;
    const std::string path = work.path();
    work.remove();
    if (::mkdir(path.c_str(), 0700) != 0) return 3;
    write_file(path + "/theirs", "z");
    ::raise(SIGTERM);
    return 2;
  });
  EXPECT_EQ(ended, 128 + SIGTERM);
  int left = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tmp.path())) {
    if (entry.path().filename() == "theirs") ++left;
  }
  EXPECT_EQ(left, 1);
}

// Made in a directory the caller names, it is that directory's, mode 0700,
// and goes with what it holds; a parent that is not there is a failure.
TEST(PrivateDirectory, MadeInAGivenDirectory) {
  TempDir parent;
  std::string made;
  {
    PrivateDirectory work;
    ASSERT_TRUE(work.make("upgrade-check", parent.path()).is_ok());
    made = work.path();
    EXPECT_EQ(fs::path(made).parent_path(), fs::path(parent.path()));
    EXPECT_TRUE(fs::path(made).filename().string().starts_with("upgrade-check-"));
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    write_file(made + "/FIELD.DDF", "x");
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::is_empty(parent.path()));
  PrivateDirectory nowhere;
  EXPECT_FALSE(nowhere.make("upgrade-check", parent.file("missing")).is_ok());
  EXPECT_FALSE(nowhere.made());
}

}  // namespace
}  // namespace lorvik::platform
