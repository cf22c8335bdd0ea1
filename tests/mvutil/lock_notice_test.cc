// mvutil run as a process while another program holds the write lock of the
// keyed file it loads: the load waits, says so once on the standard error,
// and finishes when the lock goes.
#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::mvutil {
namespace {

// mvutil with these arguments, its standard error on a pipe (the read end
// in *errors) and its standard output on `output_path`.
pid_t start_mvutil(const std::vector<std::string>& args, const std::string& output_path,
                   int* errors) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const std::string path = testing::program_path("mvutil");
  std::vector<std::string> store{path};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(pipe_fds[1], 2);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  *errors = pipe_fds[0];
  return pid;
}

// Reads from `fd` until `text` has come or the other end closed; what came.
// (A minute without a byte ends it too, so that a missing notice fails the
// test instead of hanging it.)
std::string read_until(int fd, const std::string& text) {
  std::string got;
  while (got.find(text) == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 60000) != 1) break;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(LockNotice, ALoadWaitingForAnotherProgramsLockSaysWhichFileOnce) {
  testing::TempDir dir;
  const std::string name = dir.file("HELD.DAT");
  ASSERT_EQ(testing::run_program("mvutil",
                                 {"create", name, "--record-length", "10", "--page-size", "512",
                                  "--segment", "1:4:0x4"},
                                 dir.path())
                .exit_status,
            0);
  testing::write_file(dir.file("IN.SEQ"), "10,AAAArecord\r\n10,BBBBrecord\r\n");

  // This test is the other program: it holds the file's write lock.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(name.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  int errors = -1;
  const pid_t pid = start_mvutil({"load", name, dir.file("IN.SEQ")}, dir.file("OUT.TXT"), &errors);
  ASSERT_GT(pid, 0);
  const std::string notice = "waiting for " + name + ", which another program holds\n";
  std::string said = read_until(errors, notice);
  EXPECT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  said += read_until(errors, "\x01");  // the rest, to the end
  ::close(errors);
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(said, notice);
  EXPECT_EQ(testing::read_file(dir.file("OUT.TXT")), "2 records loaded\n");
}

}  // namespace
}  // namespace lorvik::mvutil
