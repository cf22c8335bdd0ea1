// Keyed files a user may only read: they open for reading, their writes answer
// what keeps the user from writing, and a reader leaves nothing behind that
// would change what the file's owner may do.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine_client.h"
#include "mervane/engine.h"
#include "mervane/keyed_file_hooks.h"
#include "mervane/status_codes.h"
#include "recman/interface.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::mervane {
namespace {

using testing::Block;
using testing::Bytes;
using testing::bytes;
using testing::cat;
using testing::Client;
using testing::le32;
using testing::spec_bytes;

Bytes rec(std::uint32_t n) { return cat({le32(n), bytes("data")}); }
Bytes one_key() { return spec_bytes(8, 512, {{1, 4, 0x04}}); }

// What a reader saw: the open's status, the records along key 0, what an
// insert answered, and stat's record count.
struct Seen {
  std::int16_t open = -1;
  std::uint32_t records = 0;
  std::int16_t insert = -1;
  std::int16_t stat = -1;
  std::uint32_t stat_records = 0;
};

Seen read_as_a_reader(const std::string& file, std::int8_t mode) {
  Engine engine;
  Client client(engine);
  Seen seen;
  Block pos{};
  seen.open = client.open(pos, file, mode);
  if (seen.open != st::ok) return seen;
  for (auto g = client.get(recman::op::get_first, pos, 0); g.status == st::ok;
       g = client.get(recman::op::get_next, pos, 0)) {
    ++seen.records;
  }
  seen.insert = client.insert(pos, rec(999));
  Bytes data(700, 0);
  Bytes key(255, 0);
  const Reply r = client.call(recman::op::stat, pos, data, 700, key, 0);
  seen.stat = r.status;
  seen.stat_records = static_cast<std::uint32_t>(data[6] | data[7] << 8 | data[8] << 16 |
                                                 data[9] << 24);
  client.close(pos);
  return seen;
}

// Runs `read_as_a_reader` in a child as the user nobody and hands back what
// it saw (through a pipe).
bool read_as_nobody(const std::string& file, std::int8_t mode, Seen* seen) {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return false;
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(fds[0]);
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
    const Seen s = read_as_a_reader(file, mode);
    ::_exit(::write(fds[1], &s, sizeof s) == static_cast<ssize_t>(sizeof s) ? 0 : 3);
  }
  ::close(fds[1]);
  const bool got = ::read(fds[0], seen, sizeof *seen) == static_cast<ssize_t>(sizeof *seen);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> beside(const std::string& file) {
  std::vector<std::string> found;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    if (lorvik::testing::file_exists(file + suffix)) found.push_back(file + suffix);
  }
  return found;
}

class ReadOnlyAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to read as another user";
    // A shared directory (1777), the file its writer's (0644).
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    ASSERT_EQ(client.create(file, one_key()), st::ok);
    Block pos{};
    ASSERT_EQ(client.open(pos, file), st::ok);
    for (std::uint32_t n = 1; n <= 20; ++n) ASSERT_EQ(client.insert(pos, rec(n)), st::ok);
    ASSERT_EQ(client.close(pos), st::ok);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_TRUE(beside(file).empty());
  }

  lorvik::testing::TempDir dir;
  std::string file = dir.file("S.HLP");
  Engine engine;
  Client client{engine};
};

TEST_F(ReadOnlyAccess, AReaderReadsLeavesNothingAndTheOwnerWritesOn) {
  struct Case {
    const char* what;
    std::int8_t mode;
    std::int16_t insert;
  };
  const Case cases[] = {
      {"a normal open", recman::open_mode::normal, st::no_write_permission},
      {"an accelerated open", recman::open_mode::accelerated, st::no_write_permission},
      {"a read-only open", recman::open_mode::read_only, st::read_only},
  };
  std::uint32_t records = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    ASSERT_TRUE(read_as_nobody(file, c.mode, &seen));
    EXPECT_EQ(seen.open, st::ok);
    EXPECT_EQ(seen.records, records);
    EXPECT_EQ(seen.insert, c.insert);
    EXPECT_EQ(seen.stat, st::ok);
    EXPECT_EQ(seen.stat_records, records);
    EXPECT_EQ(beside(file), std::vector<std::string>{});
    // The owner still writes, as often as it likes.
    Block pos{};
    ASSERT_EQ(client.open(pos, file), st::ok);
    EXPECT_EQ(client.insert(pos, rec(100 + records)), st::ok);
    ASSERT_EQ(client.close(pos), st::ok);
    ++records;
  }
}

TEST_F(ReadOnlyAccess, AReaderBesideAWritingOwnerSeesItsCommitsAndLeavesItsFilesAlone) {
  Block pos{};
  ASSERT_EQ(client.open(pos, file), st::ok);
  ASSERT_EQ(client.insert(pos, rec(21)), st::ok);
  // The owner's log and index are there now; the reader reads through them.
  ASSERT_EQ(beside(file).size(), 2u);
  struct stat before{};
  ASSERT_EQ(::stat((file + "-shm").c_str(), &before), 0);
  Seen seen;
  ASSERT_TRUE(read_as_nobody(file, recman::open_mode::normal, &seen));
  EXPECT_EQ(seen.open, st::ok);
  EXPECT_EQ(seen.records, 21u);
  EXPECT_EQ(seen.insert, st::no_write_permission);
  struct stat after{};
  ASSERT_EQ(::stat((file + "-shm").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(client.insert(pos, rec(22)), st::ok);
  ASSERT_EQ(client.close(pos), st::ok);
  EXPECT_TRUE(beside(file).empty());
}

TEST_F(ReadOnlyAccess, ADirectoryTheUserMayNotWriteStillLetsTheFileBeRead) {
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  Seen seen;
  ASSERT_TRUE(read_as_nobody(file, recman::open_mode::normal, &seen));
  EXPECT_EQ(seen.open, st::ok);
  EXPECT_EQ(seen.records, 20u);
  EXPECT_EQ(seen.insert, st::no_write_permission);
  EXPECT_TRUE(beside(file).empty());
  // A file the user may not even read: the open says so.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(read_as_nobody(file, recman::open_mode::normal, &seen));
  EXPECT_EQ(seen.open, st::no_write_permission);
}

TEST_F(ReadOnlyAccess, NoCheckpointWritesTheDatabaseWhileAReaderReadsItWithoutLocks) {
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  int ready[2];
  int go[2];
  int told[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(told), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No log beside the file: this reader reads the database alone.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
    Engine theirs;
    Client reader(theirs);
    Block pos{};
    char c = 0;
    if (reader.open(pos, file, recman::open_mode::read_only) != st::ok) ::_exit(3);
    if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(4);
    std::uint32_t n = 0;
    for (auto g = reader.get(recman::op::get_first, pos, 0); g.status == st::ok;
         g = reader.get(recman::op::get_next, pos, 0)) {
      ++n;
    }
    reader.close(pos);
    ::_exit(::write(told[1], &n, sizeof n) == sizeof n ? 0 : 5);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const std::string before = lorvik::testing::read_file(file);
  const auto same_database = [&] { return lorvik::testing::read_file(file) == before; };
  // Enough commits for several checkpoints; and the close's own.
  Block pos{};
  ASSERT_EQ(client.open(pos, file), st::ok);
  for (std::uint32_t n = 1000; n < 4000; ++n) ASSERT_EQ(client.insert(pos, rec(n)), st::ok);
  ASSERT_EQ(client.close(pos), st::ok);
  EXPECT_TRUE(same_database());
  // The log holds what the checkpoints did not copy, the owner's close
  // included.
  EXPECT_EQ(beside(file).size(), 2u);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  std::uint32_t seen = 0;
  ASSERT_EQ(::read(told[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], go[0], go[1], told[0], told[1]}) ::close(fd);
  EXPECT_EQ(seen, 20u);  // the file as it was when the reader opened it
  // The reader gone, the owner's next close checkpoints as ever.
  ASSERT_EQ(client.open(pos, file), st::ok);
  ASSERT_EQ(client.close(pos), st::ok);
  EXPECT_FALSE(same_database());
  EXPECT_TRUE(beside(file).empty());
  const Seen after = read_as_a_reader(file, recman::open_mode::read_only);
  EXPECT_EQ(after.records, 3020u);
}

TEST(KeyedFileOnAFullDisk, OpensForReadingAndRefusesWritesAsAFullDisk) {
  lorvik::testing::TempDir dir;
  const std::string file = dir.file("FULL.DAT");
  FaultKeyedFileHooks hooks;
  Engine engine{platform::Env::host(), hooks};
  Client client{engine};
  ASSERT_EQ(client.create(file, one_key()), st::ok);
  Block pos{};
  ASSERT_EQ(client.open(pos, file), st::ok);
  for (std::uint32_t n = 1; n <= 5; ++n) ASSERT_EQ(client.insert(pos, rec(n)), st::ok);
  ASSERT_EQ(client.close(pos), st::ok);
  // The database opens; its log cannot be made (the disk is full).
  hooks.fail_step(KeyedFileStep::open, 2, true);
  ASSERT_EQ(client.open(pos, file), st::ok);
  int records = 0;
  for (auto g = client.get(recman::op::get_first, pos, 0); g.status == st::ok;
       g = client.get(recman::op::get_next, pos, 0)) {
    ++records;
  }
  EXPECT_EQ(records, 5);
  EXPECT_EQ(client.insert(pos, rec(6)), st::disk_full);
  ASSERT_EQ(client.close(pos), st::ok);
  EXPECT_EQ(beside(file), std::vector<std::string>{});
}

}  // namespace
}  // namespace lorvik::mervane
