// Keyed files when the host fails them: writes, syncs and opens refused in
// process through the Env, another process writing during a verify, owner
// hashes of costs the engine never writes, files reached through links.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine_client.h"
#include "mervane/engine.h"
#include "mervane/keyed_file_hooks.h"
#include "mervane/status_codes.h"
#include "platform/fault_env.h"
#include "recman/interface.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::mervane {
namespace {

using Step = KeyedFileStep;
using testing::Block;
using testing::Bytes;
using testing::bytes;
using testing::cat;
using testing::Client;
using testing::le32;
using testing::RawConnection;
using testing::spec_bytes;

Bytes rec(std::uint32_t n) { return cat({le32(n), le32(n * 3), bytes("body....")}); }
Bytes two_keys() { return spec_bytes(16, 512, {{1, 4, 0x04}, {5, 4, 0x05}}); }

// The verify answer of a file opened read-only with a fresh engine of the
// host, and its records along key 0.
struct Checked {
  std::int16_t open = -1;
  std::int16_t verify = -1;
  std::string report;
  std::vector<std::uint32_t> keys;
};

Checked check(const std::string& file) {
  Engine engine;
  Client client(engine);
  Checked c;
  Block pos{};
  c.open = client.open(pos, file, recman::open_mode::read_only);
  if (c.open != st::ok) return c;
  Bytes report(256, 0);
  Bytes key(1, 0);
  const Reply r = client.call(recman::op::verify, pos, report, 256, key, 0);
  c.verify = r.status;
  c.report = testing::text(report, r.data_length);
  for (auto g = client.get(recman::op::get_first, pos, 0); g.status == st::ok;
       g = client.get(recman::op::get_next, pos, 0)) {
    c.keys.push_back(static_cast<std::uint32_t>(g.record[0] | g.record[1] << 8 |
                                                g.record[2] << 16 | g.record[3] << 24));
  }
  client.close(pos);
  return c;
}

std::vector<std::uint32_t> one_to(std::uint32_t n) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

class KeyedFileFaults : public ::testing::Test {
 protected:
  lorvik::testing::TempDir dir;
  std::string file = dir.file("faults.dat");
  platform::FaultEnv env{platform::Env::host()};
  FaultKeyedFileHooks hooks;
  Engine engine{env, hooks};
  Client client{engine};
};

TEST_F(KeyedFileFaults, AFailedStepOfANormalWriteIsAnsweredAndTheFileStaysSound) {
  struct Case {
    const char* what;
    Step step;
    std::int16_t status;
  };
  const Case cases[] = {
      {"the write-ahead log's write", Step::write, st::disk_full},
      {"the commit's sync", Step::sync, st::io_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(client.create(file, two_keys()), st::ok);
    Block pos{};
    ASSERT_EQ(client.open(pos, file), st::ok);
    for (std::uint32_t n = 1; n <= 30; ++n) ASSERT_EQ(client.insert(pos, rec(n)), st::ok);
    hooks.fail_step(c.step, 1);
    EXPECT_EQ(client.insert(pos, rec(31)), c.status);
    EXPECT_EQ(client.insert(pos, rec(32)), c.status);
    hooks.clear_faults();
    // The host takes writes again: so does the open file.
    EXPECT_EQ(client.insert(pos, rec(33)), st::ok);
    ASSERT_EQ(client.close(pos), st::ok);
    std::vector<std::uint32_t> want = one_to(30);
    want.push_back(33);
    const Checked after = check(file);
    EXPECT_EQ(after.verify, st::ok) << after.report;
    EXPECT_EQ(after.keys, want);
  }
}

TEST_F(KeyedFileFaults, TheNthWriteOfAnAcceleratedBatchFailsItsCommitAndLosesOnlyTheBatch) {
  ASSERT_EQ(client.create(file, two_keys()), st::ok);
  Block pos{};
  ASSERT_EQ(client.open(pos, file), st::ok);
  for (std::uint32_t n = 1; n <= 10; ++n) ASSERT_EQ(client.insert(pos, rec(n)), st::ok);
  ASSERT_EQ(client.close(pos), st::ok);
  ASSERT_EQ(client.open(pos, file, recman::open_mode::accelerated), st::ok);
  for (std::uint32_t n = 11; n <= 500; ++n) ASSERT_EQ(client.insert(pos, rec(n)), st::ok);
  // The batch is still open (it commits at 200 ms or at the close); its
  // commit meets a full disk from its third write on.
  hooks.fail_step(Step::write, 3);
  EXPECT_EQ(client.close(pos), st::disk_full);
  hooks.clear_faults();
  const Checked after = check(file);
  EXPECT_EQ(after.verify, st::ok) << after.report;
  EXPECT_EQ(after.keys, one_to(10));
}

TEST_F(KeyedFileFaults, ACreateThatFailsLeavesTheOldFileAndNothingElse) {
  ASSERT_EQ(client.create(file, two_keys()), st::ok);
  Block pos{};
  ASSERT_EQ(client.open(pos, file), st::ok);
  for (std::uint32_t n = 1; n <= 5; ++n) ASSERT_EQ(client.insert(pos, rec(n)), st::ok);
  ASSERT_EQ(client.close(pos), st::ok);
  struct Case {
    const char* what;
    Step step;
    std::uint64_t nth;
    std::int16_t status;
  };
  const Case cases[] = {
      {"the new database cannot be made", Step::open, 1, st::disk_full},
      {"the disk fills during the schema", Step::write, 2, st::disk_full},
      {"a sync fails", Step::sync, 1, st::cannot_create},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hooks.fail_step(c.step, c.nth);
    EXPECT_EQ(client.create(file, two_keys()), c.status);
    hooks.clear_faults();
    const Checked after = check(file);
    EXPECT_EQ(after.verify, st::ok) << after.report;
    EXPECT_EQ(after.keys, one_to(5));
    for (const char* left : {".mvnew", ".mvnew-wal", ".mvnew-shm", ".mvnew-journal"}) {
      EXPECT_FALSE(lorvik::testing::file_exists(file + left)) << left;
    }
  }
  // The disk filling at any write or sync of the create: nothing of the new
  // file stays beside the old one.
  for (const Step step : {Step::write, Step::sync}) {
    for (std::uint64_t nth = 1; nth <= 20; ++nth) {
      SCOPED_TRACE(nth);
      hooks.fail_step(step, nth);
      const std::int16_t status = client.create(file, two_keys());
      hooks.clear_faults();
      EXPECT_EQ(check(file).keys, status == st::ok ? std::vector<std::uint32_t>{} : one_to(5));
      for (const char* left : {".mvnew", ".mvnew-wal", ".mvnew-shm", ".mvnew-journal"}) {
        EXPECT_FALSE(lorvik::testing::file_exists(file + left)) << left;
      }
      if (status == st::ok) {
        // The create got through before the n-th step: put the records back.
        ASSERT_EQ(client.open(pos, file), st::ok);
        for (std::uint32_t n = 1; n <= 5; ++n) ASSERT_EQ(client.insert(pos, rec(n)), st::ok);
        ASSERT_EQ(client.close(pos), st::ok);
      }
    }
  }
  // A rename that fails: the old file stays, the new one is removed.
  env.fail_host_rename(file + ".mvnew");
  EXPECT_EQ(client.create(file, two_keys()), st::cannot_create);
  EXPECT_EQ(check(file).keys, one_to(5));
  EXPECT_FALSE(lorvik::testing::file_exists(file + ".mvnew"));
}

TEST_F(KeyedFileFaults, VerifyOfAFileAnotherProcessWritesIsAlwaysSound) {
  ASSERT_EQ(client.create(file, two_keys()), st::ok);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The writer: its own engine, one transaction an insert, for a while.
    // Both sides open the file at once, so either may meet the other's
    // moment of making SQLite's index: that request is tried again.
    Engine theirs;
    Client writer(theirs, testing::NotTaken::tried_again);
    Block pos{};
    if (writer.open(pos, file) != st::ok) ::_exit(2);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (std::uint32_t n = 1; std::chrono::steady_clock::now() < end; ++n) {
      const std::int16_t s = writer.insert(pos, rec(n));
      if (s != st::ok && s != st::duplicate_key) ::_exit(3);
    }
    ::_exit(writer.close(pos) == st::ok ? 0 : 4);
  }
  Client reader(engine, testing::NotTaken::tried_again);
  Block pos{};
  ASSERT_EQ(reader.open(pos, file, recman::open_mode::read_only), st::ok);
  int sound = 0;
  int tries = 0;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    Bytes report(256, 0);
    Bytes key(1, 0);
    const Reply r = reader.call(recman::op::verify, pos, report, 256, key, 0);
    ++tries;
    if (r.status == st::ok && !r.not_taken) ++sound;
    EXPECT_FALSE(r.not_taken);
    EXPECT_EQ(r.status, st::ok) << testing::text(report, r.data_length);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(tries, 2);
  EXPECT_EQ(sound, tries);
  ASSERT_EQ(reader.close(pos), st::ok);
}

// SQLite's connections refuse a name any part of which is a link: a file
// reached through a linked directory is opened by its directories' real
// names, for every mode and for create, while a keyed file that is itself a
// link is refused as before and stays as it was.
TEST_F(KeyedFileFaults, AFileThroughALinkedDirectoryOpensAndALinkedFileDoesNot) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.file("real"));
  ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("linked").c_str()), 0);
  const std::string through = dir.file("linked") + "/data.dat";
  ASSERT_EQ(client.create(through, two_keys()), st::ok);
  std::uint32_t n = 0;
  for (const std::int8_t mode : {recman::open_mode::normal, recman::open_mode::accelerated,
                                 recman::open_mode::exclusive}) {
    SCOPED_TRACE(mode);
    Block pos{};
    ASSERT_EQ(client.open(pos, through, mode), st::ok);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(client.insert(pos, rec(++n)), st::ok);
    EXPECT_EQ(client.close(pos), st::ok);
  }
  EXPECT_FALSE(fs::exists(dir.file("real") + "/data.dat-wal"));
  for (const std::string& name : {through, dir.file("real") + "/data.dat"}) {
    SCOPED_TRACE(name);
    const Checked c = check(name);
    EXPECT_EQ(c.open, st::ok);
    EXPECT_EQ(c.verify, st::ok) << c.report;
    EXPECT_EQ(c.keys, one_to(6));
  }
  // Read-only while a writer of this process has it open, through its log.
  Block writer{};
  ASSERT_EQ(client.open(writer, through), st::ok);
  ASSERT_EQ(client.insert(writer, rec(7)), st::ok);
  EXPECT_EQ(check(through).keys, one_to(7));
  ASSERT_EQ(client.close(writer), st::ok);

  const std::string link = dir.file("link.dat");
  ASSERT_EQ(::symlink((dir.file("real") + "/data.dat").c_str(), link.c_str()), 0);
  const std::string before = lorvik::testing::read_file(dir.file("real") + "/data.dat");
  for (const std::int8_t mode : {recman::open_mode::normal, recman::open_mode::read_only}) {
    SCOPED_TRACE(mode);
    Block pos{};
    EXPECT_EQ(client.open(pos, link, mode), st::io_error);
  }
  EXPECT_EQ(lorvik::testing::read_file(dir.file("real") + "/data.dat"), before);
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(KeyedFileFaults, CreateRefusesAFileAnotherProcessHasOpenAndItsLoadGoesOn) {
  ASSERT_EQ(client.create(file, two_keys()), st::ok);
  int to_parent[2];
  int to_child[2];
  ASSERT_EQ(::pipe(to_parent), 0);
  ASSERT_EQ(::pipe(to_child), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The load: an accelerated open that inserts, waits, and inserts more.
    Engine theirs;
    Client loader(theirs);
    Block pos{};
    char c = 0;
    if (loader.open(pos, file, recman::open_mode::accelerated) != st::ok) ::_exit(2);
    for (std::uint32_t n = 1; n <= 200; ++n) {
      if (loader.insert(pos, rec(n)) != st::ok) ::_exit(3);
    }
    if (::write(to_parent[1], "r", 1) != 1 || ::read(to_child[0], &c, 1) != 1) ::_exit(4);
    for (std::uint32_t n = 201; n <= 400; ++n) {
      if (loader.insert(pos, rec(n)) != st::ok) ::_exit(5);
    }
    ::_exit(loader.close(pos) == st::ok ? 0 : 6);
  }
  char c = 0;
  ASSERT_EQ(::read(to_parent[0], &c, 1), 1);
  // Replacing it, also with a spec of another shape, is refused while it is
  // open there, as it is while it is open in this process.
  EXPECT_EQ(client.create(file, two_keys()), st::file_in_use);
  EXPECT_EQ(client.create(file, spec_bytes(8, 512, {{1, 4, 0x04}})), st::file_in_use);
  {
    Engine other;
    Client here(other);
    Block pos{};
    ASSERT_EQ(here.open(pos, file, recman::open_mode::read_only), st::ok);
    EXPECT_EQ(client.create(file, two_keys()), st::file_in_use);
    ASSERT_EQ(here.close(pos), st::ok);
  }
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) ::close(fd);
  const Checked after = check(file);
  EXPECT_EQ(after.verify, st::ok) << after.report;
  EXPECT_EQ(after.keys, one_to(400));
  // Closed everywhere, it may be replaced.
  EXPECT_EQ(client.create(file, two_keys()), st::ok);
  EXPECT_TRUE(check(file).keys.empty());
}

TEST_F(KeyedFileFaults, AnOwnerHashOfOtherCostsIsADamagedFile) {
  const std::string costly[] = {
      "$argon2id$v=19$m=1024,t=1000000,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
      "T3NsN1pVOUk3dk9zYWx0c2FsdHNhbHRzYWx0c2FsdA",
      "$argon2id$v=19$m=4194304,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
      "T3NsN1pVOUk3dk9zYWx0c2FsdHNhbHRzYWx0c2FsdA",
      "$argon2i$v=19$m=1024,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
      "T3NsN1pVOUk3dk9zYWx0c2FsdHNhbHRzYWx0c2FsdA",
      "$argon2id$v=19$m=1024,t=2,p=64$c2FsdHNhbHRzYWx0c2FsdA$"
      "T3NsN1pVOUk3dk9zYWx0c2FsdHNhbHRzYWx0c2FsdA",
      "plain text",
  };
  for (const std::string& hash : costly) {
    SCOPED_TRACE(hash);
    ASSERT_EQ(client.create(file, two_keys()), st::ok);
    {
      RawConnection raw(file);
      const std::string sql =
          "UPDATE mervane_file SET owner_hash = '" + hash + "', owner_mode = 1 WHERE id = 1";
      ASSERT_EQ(raw.exec(sql.c_str()), SQLITE_OK);
    }
    // Refused without hashing at those costs (at the first, the check
    // would run for minutes).
    Block pos{};
    EXPECT_EQ(client.open(pos, file, recman::open_mode::normal, "pw"), st::not_a_keyed_file);
    EXPECT_EQ(client.open(pos, file, recman::open_mode::read_only), st::not_a_keyed_file);
  }
}

}  // namespace
}  // namespace lorvik::mervane
