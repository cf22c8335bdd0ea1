// One run of UPGRADE at a time on a dictionary: a second one stops before it
// reads (or writes) anything there; the other programs are not stopped.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/old_form_builder.h"
#include "old_dictionary_fixture.h"
#include "platform/directory_lock.h"
#include "mervane/engine.h"
#include "mervane/resident.h"
#include "platform/dos_machine.h"
#include "platform/env.h"
#include "recman/keyed_file.h"
#include "recman/recman.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "upgrade/upgrade.h"

namespace lorvik::upgrade::testing {
namespace {

using lorvik::testing::TempDir;

const std::string kInUse = std::string(kBanner) +
                           "The dictionary is in use by another run of UPGRADE"
                           "\r\nClosing Dictionary Files . . .\r\n";

void build_old(const TempDir& dir) {
  dictionary::OldFormBuilder b(dir.path(), true);
  declare_small_installation(b);
  b.user("ADMIN", "SECRET", 9, 0x41);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
}

TEST(OneRunAtATime, ASecondRunStopsBeforeItReadsAnything) {
  TempDir dir;
  build_old(dir);
  const auto before = directory_contents(dir.path());
  platform::DirectoryLock first;
  ASSERT_EQ(first.take(platform::Env::host(), dir.path() + "\\file.ddf"),
            platform::DirectoryLock::Taken::held);
  // Its log would empty the first run's: not even that is made.  A
  // check-only run, which works on a copy, takes the lock of the dictionary
  // itself and stops alike.
  const std::vector<std::string> runs[] = {
      {"/D:" + dir.path(), "/L:" + dir.path() + "\\RUN.LOG"},
      {"/D:" + dir.path(), "/C", "/L:" + dir.path() + "\\RUN.LOG"},
  };
  for (const std::vector<std::string>& parameters : runs) {
    const RunResult r = run_with_input(parameters, "\x1b");
    EXPECT_EQ(r.status, 1) << parameters.size();
    EXPECT_EQ(r.screen, kInUse) << parameters.size();
    EXPECT_EQ(directory_contents(dir.path()), before) << parameters.size();
  }
  first.release();
  EXPECT_EQ(run_with_input({"/D:" + dir.path()}, "\x1b").status, 0);
}

// The rename map is made in the current directory: a run on another
// dictionary from a current directory that another run holds stops too,
// and a run whose current directory is its dictionary's is not stopped by
// its own lock.
TEST(OneRunAtATime, TheCurrentDirectoryOfARunIsItsOwnToo) {
  TempDir dir;
  TempDir working;
  build_old(dir);
  const auto before = directory_contents(dir.path());
  platform::DirectoryLock other;
  ASSERT_EQ(other.take(platform::Env::host(), working.path() + "\\ddfchng.mrv"),
            platform::DirectoryLock::Taken::held);
  const auto stopped = lorvik::testing::run_program("upgrade", {"/D:" + dir.path()},
                                                    working.path(), "\x1b");
  EXPECT_EQ(stopped.exit_status, 1);
  EXPECT_EQ(stopped.output, std::string(kBanner) +
                                "The current directory is in use by another run of UPGRADE"
                                "\r\nClosing Dictionary Files . . .\r\n");
  EXPECT_EQ(directory_contents(dir.path()), before);
  EXPECT_TRUE(directory_contents(working.path()).empty());
  // A check-only run keeps its rename map in its own copy.
  EXPECT_EQ(lorvik::testing::run_program("upgrade", {"/D:" + dir.path(), "/C"}, working.path(),
                                         "\x1b")
                .exit_status,
            0);
  other.release();
  const auto at_home =
      lorvik::testing::run_program("upgrade", {"/D:" + dir.path()}, dir.path(), "\x1b");
  EXPECT_EQ(at_home.exit_status, 0) << at_home.output;
}

// With the dictionary on a database server the run holds it there too, so
// that a run on another machine (here: another record manager, with a
// server session of its own) stops it as one on this machine does.
TEST(OneRunAtATime, ARunElsewhereOnTheServerStopsIt) {
  if (std::getenv("MERVANE_SERVER") == nullptr) GTEST_SKIP() << "the dictionary is on the host";
  TempDir dir;
  build_old(dir);
  const auto before = directory_contents(dir.path());
  auto other = std::make_unique<mervane::Engine>();
  platform::HostDosMachine machine;
  mervane::install_resident(machine, [&](const mervane::Request& r) { return other->execute(r); });
  recman::Caller elsewhere(recman::kUpgradePolicy, machine);
  ASSERT_EQ(recman::hold_directory(elsewhere, dir.path() + "\\FILE.DDF"), recman::status::ok);
  const RunResult stopped = run_with_input({"/D:" + dir.path()}, "\x1b");
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.screen, kInUse);
  EXPECT_EQ(directory_contents(dir.path()), before);
  other.reset();  // the other run ends
  EXPECT_EQ(run_with_input({"/D:" + dir.path()}, "\x1b").status, 0);
}

// A run of the program waiting at its first question holds the lock (a
// check-only run too, on the dictionary and not on its copy); the second
// run stops, DEFTRANS and mvutil work on the dictionary meanwhile, and the
// first run ends well once answered.
TEST(OneRunAtATime, TwoProgramsAtOnce) {
  TempDir dir;
  build_old(dir);
  for (const std::string check : {"", "/C"}) {
    TempDir working;
    int keys[2];
    ASSERT_EQ(::pipe(keys), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(keys[1]);
      if (::dup2(keys[0], 0) < 0 || ::chdir(working.path().c_str()) != 0) ::_exit(120);
      if (!std::freopen("screen.txt", "w", stdout)) ::_exit(122);
      const std::string program = lorvik::testing::program_path("upgrade");
      const std::string d = "/D:" + dir.path();
      if (check.empty()) {
        ::execl(program.c_str(), program.c_str(), d.c_str(), static_cast<char*>(nullptr));
      } else {
        ::execl(program.c_str(), program.c_str(), d.c_str(), check.c_str(),
                static_cast<char*>(nullptr));
      }
      ::_exit(121);
    }
    ::close(keys[0]);
    // The first run holds the lock from before its first read to its end:
    // the conversion stands once its first question is on the screen.
    bool asking = false;
    for (int i = 0; i < 500 && !asking; ++i) {
      asking = lorvik::testing::file_exists(working.file("screen.txt")) &&
               lorvik::testing::read_file(working.file("screen.txt")).find("Replace ':' with ") !=
                   std::string::npos;
      if (!asking) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int early = 0;
    ASSERT_TRUE(asking) << check << ::waitpid(child, &early, WNOHANG) << " " << early << " "
                        << lorvik::testing::read_file(working.file("screen.txt"));

    const RunResult second = run_with_input({"/D:" + dir.path()}, "\x1b");
    EXPECT_EQ(second.status, 1) << check;
    EXPECT_EQ(second.screen, kInUse) << check;

    const auto deftrans = lorvik::testing::run_program(
        "deftrans", {"/F:CUSTOMERS", "/D:" + dir.path(), "/O:CUST"}, working.path());
    EXPECT_EQ(deftrans.exit_status, 0) << check << deftrans.output;
    const auto mvutil = lorvik::testing::run_program(
        "mvutil",
        {"stat", dir.file("FILE.DDF"), "--owner", std::string(dictionary::default_owner_name())},
        working.path());
    EXPECT_EQ(mvutil.exit_status, 0) << check << mvutil.output << mvutil.errors;

    ASSERT_EQ(::write(keys[1], "\x1b", 1), 1);  // ESC at the replacement table
    ::close(keys[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << check << " " << status;
    // The lock went with it.
    EXPECT_EQ(run_with_input({"/D:" + dir.path(), "/C"}, "\x1b").status, 0) << check;
  }
}

}  // namespace
}  // namespace lorvik::upgrade::testing
