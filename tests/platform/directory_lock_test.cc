/*
 * Checks that a directory lock taken through one file name shuts out other holders, in this
 * process and in a forked child, until its release, and that a missing directory gets its own
 * result.
 */
#include "platform/directory_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/env.h"
#include "support/temp_dir.h"

namespace lorvik::platform {
namespace {

using Taken = DirectoryLock::Taken;

TEST(DirectoryLock, OneHolderAtATimeAndNoneAfterIt) {
  lorvik::testing::TempDir dir;
  Env& env = Env::host();
  const std::string file = dir.path() + "\\FILE.DDF";  // need not exist
  DirectoryLock first;
  ASSERT_EQ(first.take(env, file), Taken::held);
  // Another open of the directory, in this process or another, is refused.
  DirectoryLock second;
  // A different file name still collides, because the lock covers the directory.
  EXPECT_EQ(second.take(env, dir.path() + "\\other.ddf"), Taken::by_another);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // A failed expectation in the child would not reach the parent, so the exit status carries the
  // result: 0 when refused.
  if (child == 0) {
    DirectoryLock elsewhere;
    ::_exit(elsewhere.take(Env::host(), file) == Taken::by_another ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  first.release();
  // The object refused above can still take the lock later.
  EXPECT_EQ(second.take(env, file), Taken::held);
}

TEST(DirectoryLock, ADirectoryThatIsNotThere) {
  lorvik::testing::TempDir dir;
  DirectoryLock lock;
  EXPECT_EQ(lock.take(Env::host(), dir.path() + "\\NONE\\FILE.DDF"), Taken::no_directory);
}

}  // namespace
}  // namespace lorvik::platform
