#include "platform/interrupt_removal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/env.h"
#include "platform/fault_env.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::platform {
namespace {

using lorvik::testing::file_exists;
using lorvik::testing::in_child_process;
using lorvik::testing::read_file;
using lorvik::testing::TempDir;
using lorvik::testing::write_file;

// Creates `name`, writes a line into it and registers it, then gets `signo`
// while the file is registered (or, with `release`, after releasing it).
int child_interrupted_while_writing(const std::string& name, int signo, bool release) {
  return in_child_process([&] {
    Env& env = Env::host();
    std::unique_ptr<WritableFile> file;
    if (!env.create(name, &file).is_ok()) return 20;
    RemoveOnInterrupt removal(env, name);
    if (!file->write("lkc4.0\r\n").is_ok()) return 21;
    if (release) removal.release();
    ::raise(signo);
    return 0;
  });
}

TEST(RemoveOnInterrupt, EachSignalRemovesTheOutputAndEndsTheProgramAsItAsks) {
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    EXPECT_EQ(child_interrupted_while_writing(dir.file("OUT.LKC"), signo, false), 128 + signo);
    EXPECT_FALSE(file_exists(dir.file("OUT.LKC"))) << signo;
  }
}

TEST(RemoveOnInterrupt, AReleasedOutputStays) {
  TempDir dir;
  EXPECT_EQ(child_interrupted_while_writing(dir.file("OUT.LKC"), SIGTERM, true), 128 + SIGTERM);
  EXPECT_EQ(read_file(dir.file("OUT.LKC")), "lkc4.0\r\n");
}

// An output reached through a symbolic link: neither the link nor the file it
// leads to is removed (the file is not one this run made).
TEST(RemoveOnInterrupt, AnOutputThatIsALinkIsLeftAlone) {
  TempDir dir;
  write_file(dir.file("TARGET"), "old");
  std::filesystem::create_symlink("TARGET", dir.file("OUT.LKC"));
  EXPECT_EQ(child_interrupted_while_writing(dir.file("OUT.LKC"), SIGINT, false), 128 + SIGINT);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("OUT.LKC")));
  EXPECT_EQ(read_file(dir.file("TARGET")), "lkc4.0\r\n");
}

// A file put in the output's place after it was registered is not removed.
TEST(RemoveOnInterrupt, AFileThatReplacedTheOutputStays) {
  TempDir dir;
  const std::string name = dir.file("OUT.TXT");
  const int result = in_child_process([&] {
    Env& env = Env::host();
    std::unique_ptr<WritableFile> file;
    if (!env.create(name, &file).is_ok()) return 20;
    RemoveOnInterrupt removal(env, name);
    std::filesystem::remove(name);
    write_file(name, "someone else's");
    ::raise(SIGTERM);
    return 0;
  });
  EXPECT_EQ(result, 128 + SIGTERM);
  EXPECT_EQ(read_file(name), "someone else's");
}

// A signal the program was started with ignored stays ignored: the run goes
// on and its output stays.
TEST(RemoveOnInterrupt, AnIgnoredSignalStaysIgnored) {
  TempDir dir;
  const int result = in_child_process([&] {
    ::signal(SIGHUP, SIG_IGN);
    return child_interrupted_while_writing(dir.file("OUT.LKC"), SIGHUP, false);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read_file(dir.file("OUT.LKC")), "lkc4.0\r\n");
}

// The fault environment's interruption: the write that crosses the budget is
// made, then the signal comes.
TEST(RemoveOnInterrupt, FaultEnvRaisesTheSignalAfterTheWriteThatCrossesItsBudget) {
  TempDir dir;
  const std::string name = dir.file("OUT.LKA");
  const int result = in_child_process([&] {
    FaultEnv env(Env::host());
    env.signal_after_writes(SIGTERM, 4);
    std::unique_ptr<WritableFile> file;
    if (!env.create(name, &file).is_ok()) return 20;
    if (!file->write("abcd").is_ok()) return 21;
    if (!file->write("e").is_ok()) return 22;
    return 0;
  });
  EXPECT_EQ(result, 128 + SIGTERM);
  EXPECT_EQ(read_file(name), "abcde");
}

}  // namespace
}  // namespace lorvik::platform
