// Keyed files under processes that die mid-write and processes that write at
// once.  The children are insert_child processes; this process checks the
// file through the call routine and mvutil's verify.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mervane/resident.h"
#include "mvutil/mvutil.h"
#include "platform/console.h"
#include "platform/env.h"
#include "recman/recman.h"
#include "support/temp_dir.h"

extern char** environ;

namespace lorvik::mvutil {
namespace {

using recman::Caller;
using recman::PositionBlock;

// A pid of -1 means that no process was started, which the tests check before they use the child.
struct Child {
  pid_t pid = -1;
  int output = -1;  // the read end of its standard output
};

Child spawn_child(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they were added: the pipe's write end must become
  // descriptor 1 before the original is closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> argv;
  const std::string program = INSERT_CHILD;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child child;
  // posix_spawn returns an error number instead of setting errno. After a failure the pid is put
  // back to -1, so callers need not rely on what the call left there.
  if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    child.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent's copy of the write end is closed by now; while it stayed open, reported_keys would
  // never see the end of the pipe.
  child.output = fds[0];
  return child;
}

// Everything the child wrote, as the keys it reported, once it has ended
// (after the bytes of it already read, `head`).
std::vector<std::uint32_t> reported_keys(int fd, std::vector<std::uint8_t> head = {}) {
  std::vector<std::uint8_t> bytes = std::move(head);
  std::array<std::uint8_t, 4096> buf;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    bytes.insert(bytes.end(), buf.begin(), buf.begin() + n);
  }
  ::close(fd);
  std::vector<std::uint32_t> keys;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    keys.push_back(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) |
                   (std::uint32_t{bytes[i + 3]} << 24));
  }
  return keys;
}

// Gives back the raw wait status: 0 stands for a normal exit with code 0, and anything else needs
// the WIF macros.
int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::vector<std::uint8_t> zero_terminated(const std::string& s) {
  std::vector<std::uint8_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

int mvutil(const std::vector<std::string>& args, std::string* output = nullptr) {
  platform::StringConsole console;
  platform::StringConsole diagnostics;
  const int status =
      run_mvutil(args, platform::Env::host(), console, diagnostics, mervane::resident_machine());
  if (output) *output = console.output() + diagnostics.output();
  return status;
}

// The keyed file of the children: 64-byte records, a unique 4-byte binary key.
void create_file(const std::string& name) {
  std::string report;
  ASSERT_EQ(mvutil({"create", name, "--record-length", "64", "--page-size", "1024", "--segment",
                    "1:4:0x04", "--replace"},
                   &report),
            0)
      << report;
}

// The bytes after the key are computed from it, so a record that is torn or stored under another
// key fails the comparison. For k = 1, byte 4 is 7 + 4 = 11.
std::array<std::uint8_t, 64> record_of(std::uint32_t k) {
  std::array<std::uint8_t, 64> r{};
  for (std::size_t i = 0; i < 4; ++i) r[i] = static_cast<std::uint8_t>(k >> (8 * i));
  for (std::size_t i = 4; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(k * 7 + i);
  return r;
}

// Every key the file holds, in key order; every record checked against its key.
std::vector<std::uint32_t> keys_in_file(const std::string& name) {
  Caller caller(recman::kMsgbankPolicy, mervane::resident_machine());
  // The same position block goes through each call from open to close, so get_next carries on from
  // where get_first stood.
  PositionBlock pos{};
  std::vector<std::uint8_t> path = zero_terminated(name);
  std::array<std::uint8_t, 1> no_owner{};
  std::uint16_t length = 0;
  std::vector<std::uint32_t> keys;
  EXPECT_EQ(caller.record_manager_call(recman::op::open, pos, no_owner, length, path, 0),
            recman::status::ok);
  std::array<std::uint8_t, 64> record{};
  std::array<std::uint8_t, 255> key{};
  // The length goes both ways: the buffer size on the way in, the record's length on the way out.
  // It is therefore set again before each read.
  length = 64;
  recman::Status st =
      caller.record_manager_call(recman::op::get_first, pos, record, length, key, 0);
  while (st.ok()) {
    const std::uint32_t k = record[0] | (record[1] << 8) | (record[2] << 16) |
                            (std::uint32_t{record[3]} << 24);
    EXPECT_EQ(length, 64);
    EXPECT_EQ(record, record_of(k)) << "record of key " << k;
    keys.push_back(k);
    length = 64;
    st = caller.record_manager_call(recman::op::get_next, pos, record, length, key, 0);
  }
  // The loop stops at any status that is not ok, so the reason is checked here; another status
  // would mean the list is cut short.
  EXPECT_EQ(st, recman::status::end_of_file);
  length = 0;
  EXPECT_EQ(caller.record_manager_call(recman::op::close, pos, {}, length, key, 0),
            recman::status::ok);
  return keys;
}

TEST(Reliability, KilledWritersLoseNothingAcknowledged) {
  testing::TempDir dir;
  const std::string name = dir.file("CRASH.DAT");
  create_file(name);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(1000, 40000);

  std::set<std::uint32_t> acknowledged;
  for (int round = 0; round < 40; ++round) {
    const std::uint32_t first = static_cast<std::uint32_t>(round) * 1000000u;
    Child child = spawn_child({name, "0", std::to_string(first), "0"});
    ASSERT_GT(child.pid, 0);
    // Every other round the writer is killed a while after its first
    // acknowledged insert (however long its start takes: a connection to a
    // server, a sanitized build), the others at a moment from its start.
    std::vector<std::uint8_t> head;
    if (round % 2 == 1) {
      std::array<std::uint8_t, 4> k{};
      std::size_t got = 0;
      while (got < k.size()) {
        const ssize_t n = ::read(child.output, k.data() + got, k.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      head.assign(k.begin(), k.begin() + static_cast<std::ptrdiff_t>(got));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child.pid, SIGKILL);
    // A writer that ended by itself met a status it did not expect.
    const int status = wait_for(child.pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": exit status " << status;
    const std::vector<std::uint32_t> reported = reported_keys(child.output, head);
    acknowledged.insert(reported.begin(), reported.end());

    std::string report;
    ASSERT_EQ(mvutil({"verify", name}, &report), 0) << report;
    const std::vector<std::uint32_t> present = keys_in_file(name);
    const std::set<std::uint32_t> in_file(present.begin(), present.end());
    for (const std::uint32_t k : acknowledged) {
      ASSERT_TRUE(in_file.count(k)) << "acknowledged key " << k << " lost in round " << round;
    }
    // Each killed writer can have committed at most the one insert it had not
    // yet reported.
    ASSERT_LE(in_file.size(), acknowledged.size() + static_cast<std::size_t>(round + 1));
  }
  EXPECT_GT(acknowledged.size(), 0u);
}

TEST(Reliability, TwoWritersAtOnce) {
  struct Case {
    const char* name;
    const char* first_mode;
    const char* second_mode;
  };
  const Case cases[] = {
      {"both normal", "0", "0"},
      {"accelerated beside normal", "-1", "0"},
  };
  // The writers use keys 0 to 1499 and 500000 to 501499, so they compete for the file but never
  // for a key.
  constexpr std::uint32_t kEach = 1500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string name = dir.file("SHARED.DAT");
    create_file(name);
    Child a = spawn_child({name, c.first_mode, "0", std::to_string(kEach)});
    Child b = spawn_child({name, c.second_mode, "500000", std::to_string(kEach)});
    ASSERT_GT(a.pid, 0);
    ASSERT_GT(b.pid, 0);
    // Both writers are already running when the first pipe is read. The second one's 1500 keys are
    // 6000 bytes, which fit into a Linux pipe of the usual 64 KiB, so it is not held up meanwhile.
    const std::vector<std::uint32_t> from_a = reported_keys(a.output);
    const std::vector<std::uint32_t> from_b = reported_keys(b.output);
    EXPECT_EQ(wait_for(a.pid), 0);
    EXPECT_EQ(wait_for(b.pid), 0);
    EXPECT_EQ(from_a.size(), kEach);
    EXPECT_EQ(from_b.size(), kEach);

    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < kEach; ++i) expected.push_back(i);
    for (std::uint32_t i = 0; i < kEach; ++i) expected.push_back(500000 + i);
    // Key order puts the whole low range first, however the inserts were interleaved. Comparing
    // the full lists catches lost, doubled and foreign keys at once.
    EXPECT_EQ(keys_in_file(name), expected);
    std::string report;
    EXPECT_EQ(mvutil({"verify", name}, &report), 0) << report;
  }
}

// Several writers, each its own process (and on the server its own
// connection), insert into one file at once, in both modes: every record is
// there and no writer met a status.
TEST(Reliability, SeveralWritersAtOnce) {
  testing::TempDir dir;
  const std::string name = dir.file("MANY.DAT");
  create_file(name);
  constexpr std::uint32_t kEach = 400;
  const char* modes[] = {"0", "-1", "0", "-1", "0"};
  std::vector<Child> children;
  for (std::uint32_t i = 0; i < std::size(modes); ++i) {
    children.push_back(spawn_child({name, modes[i], std::to_string(i * 100000), std::to_string(kEach)}));
    ASSERT_GT(children.back().pid, 0);
  }
  std::vector<std::uint32_t> expected;
  for (std::uint32_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(reported_keys(children[i].output).size(), kEach) << "writer " << i;
    EXPECT_EQ(wait_for(children[i].pid), 0) << "writer " << i;
    for (std::uint32_t n = 0; n < kEach; ++n) expected.push_back(i * 100000 + n);
  }
  EXPECT_EQ(keys_in_file(name), expected);
  std::string report;
  EXPECT_EQ(mvutil({"verify", name}, &report), 0) << report;
}

}  // namespace
}  // namespace lorvik::mvutil
