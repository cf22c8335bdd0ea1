// Open modes, owner names, locks held by others, record addresses and the
// integrity check.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <string>
#include <thread>

#include "backend_fixture.h"
#include "engine_client.h"
#include "recman/recman.h"
#include "mervane/engine.h"
#include "mervane/status_codes.h"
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
using testing::RawConnection;
using testing::spec_bytes;

// Drives the engine through Client on a small keyed file, to pin down open modes, owner names,
// foreign locks, record addresses and the integrity check. The fixture creates the file, and a
// test then opens it into a position block, which ties the later calls to that open. Tests on the
// host fixture also look at the file through RawConnection, which sees committed data alone and
// can hold a lock as another process would. Records are 8 bytes: rec(1) is 01 00 00 00 followed by
// "body", the number serving key 0 and the text key 1.
Bytes rec(std::uint32_t n) { return cat({le32(n), bytes("body")}); }

class EngineModes : public testing::BackendTest {
 protected:
  // The skip in the base SetUp returns from that function alone, so it has to be asked about again
  // here. HasFailure covers the run where a server is required but absent; going on would create
  // the file with settings that name no server.
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    // Positions count from 1: key 0 is bytes 1 to 4, key 1 bytes 5 to 8. Key 0 refuses a
    // duplicate, while key 1 has to accept one, since every rec(n) holds the same "body".
    ASSERT_EQ(client.create(file, spec_bytes(8, 512, {{1, 4, 0x04}, {5, 4, 0x01}})), 0);
  }
  // The name travels twice, in the data and in the key buffer, each ended by a 0 byte, and the
  // access mode goes in as the key number. The two names are separate arguments so that a test can
  // make them disagree.
  std::int16_t set_owner(Block& pos, std::string_view data_name, std::string_view key_name,
                         std::int8_t mode) {
    Bytes data = bytes(data_name);
    data.push_back(0);
    Bytes key = bytes(key_name);
    key.push_back(0);
    return client.call(recman::op::set_owner, pos, data, static_cast<std::uint16_t>(data.size()), key, mode).status;
  }
  std::int16_t clear_owner(Block& pos) {
    Bytes none;
    return client.call(recman::op::clear_owner, pos, none, 0, none, 0).status;
  }

  // Initialized after the base class, so dir already exists when the path is made.
  std::string file = dir.file("modes.dat");
};

MERVANE_BOTH_BACKENDS(EngineModes);

// What another process sees of an SQLite file, through SQLite itself.
class EngineModesOnHost : public EngineModes {};
// A derived fixture does not inherit the instantiation of EngineModes and needs its own. It runs
// on SQLite alone because its tests open the file with SQLite directly.
INSTANTIATE_TEST_SUITE_P(Host, EngineModesOnHost, ::testing::Values(testing::Backend::sqlite),
                         testing::backend_name);

TEST_P(EngineModes, ReadOnlyOpenRefusesWrites) {
  Block w{};
  ASSERT_EQ(client.open(w, file), 0);
  ASSERT_EQ(client.insert(w, rec(1)), 0);
  Block r{};
  ASSERT_EQ(client.open(r, file, -2), 0);
  // Gives this open a current record, so that the update and delete below are refused for the mode
  // and not for want of a position.
  EXPECT_EQ(client.get(recman::op::get_first, r, 0).record, rec(1));
  EXPECT_EQ(client.insert(r, rec(2)), 46);
  EXPECT_EQ(client.update(r, rec(1)), 46);
  EXPECT_EQ(client.erase(r), 46);
  EXPECT_EQ(client.get(recman::op::get_equal, r, 0, le32(1)).status, st::ok);
  // 7 is not an open mode the engine accepts, which is answered with 78.
  EXPECT_EQ(client.open(r, file, 7), 78);
}

TEST_P(EngineModesOnHost, NormalWritesAreCommittedAtOnce) {
  Block pos{};
  ASSERT_EQ(client.open(pos, file), 0);
  ASSERT_EQ(client.insert(pos, rec(1)), 0);
  // A separate connection sees committed data only, so the count of 1 shows that the insert was
  // committed without a close or a wait.
  RawConnection other(file);
  EXPECT_EQ(other.count("SELECT count(*) FROM mervane_record"), 1);
}

TEST_P(EngineModesOnHost, AcceleratedWritesAreBatchedAndCommittedWithinAMomentAndAtClose) {
  RawConnection other(file);
  Block pos{};
  ASSERT_EQ(client.open(pos, file, -1), 0);
  for (std::uint32_t n = 1; n <= 50; ++n) ASSERT_EQ(client.insert(pos, rec(n)), 0);
  EXPECT_EQ(client.insert(pos, rec(7)), 5);  // the refused one takes nothing else back
  EXPECT_EQ(client.get(recman::op::get_first, pos, 0).record, rec(1));
  // Without any further request, the batch is committed a moment later.
  long long seen = 0;
  // Waits at most 100 times 20 ms, about 2 seconds, and asks only the other connection, so the
  // commit has to come from the engine's own timing.
  for (int i = 0; i < 100 && seen != 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = other.count("SELECT count(*) FROM mervane_record");
  }
  EXPECT_EQ(seen, 50);
  Block again{};
  ASSERT_EQ(client.open(again, file, 1), 0);
  ASSERT_EQ(client.insert(again, rec(51)), 0);
  ASSERT_EQ(client.close(again), 0);
  // Read straight after the close with no waiting, so the close itself must have committed record
  // 51.
  EXPECT_EQ(other.count("SELECT count(*) FROM mervane_record"), 51);
  // Two keys for each of 51 records make 102 entries; the refused duplicate left none behind.
  EXPECT_EQ(other.count("SELECT count(*) FROM mervane_key"), 102);
}

// A batch whose timed commit fails (here: the file may not grow) is rolled
// back; the writes it held were acknowledged, so the next write and the
// close answer the failure instead of letting it pass unseen.
TEST_P(EngineModesOnHost, ALostBatchIsAnsweredByTheNextWriteAndByTheClose) {
  // The file size limit applies to a whole process, so a child takes it and the parent can still
  // check the file afterwards. The child leaves through _exit, which skips the destructors and
  // exit handlers it inherited.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Step numbers tell the parent where the child went wrong.
    std::signal(SIGXFSZ, SIG_IGN);
    // SQLite connections must not be carried across a fork, so the child works with an engine of
    // its own.
    Engine own;
    Client c{own};
    Block pos{};
    if (c.open(pos, file, -1) != 0) _exit(10);
    struct stat wal{};
    // The limit is the present size of SQLite's write-ahead log, or 0 when there is none, so a
    // commit that has to lengthen the log fails.
    const off_t grown = ::stat((file + "-wal").c_str(), &wal) == 0 ? wal.st_size : 0;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit before = limit;
    // Only the soft limit is lowered, as a process may raise that again up to the hard one. With
    // SIGXFSZ ignored, a write beyond the limit returns an error instead of killing the child.
    limit.rlim_cur = static_cast<rlim_t>(grown);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(11);
    // These inserts must be answered 0 although the limit is in force: an accelerated open
    // acknowledges them before their commit.
    for (std::uint32_t n = 1; n <= 20; ++n) {
      if (c.insert(pos, rec(n)) != 0) _exit(12);
    }
    // The batch comes of age and its commit fails, during reads.
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      c.get(recman::op::get_first, pos, 0);
    }
    // Lifted before the next insert, so that a failure answered there comes from the lost batch
    // and not from the new write.
    if (setrlimit(RLIMIT_FSIZE, &before) != 0) _exit(13);
    const std::int16_t lost = c.insert(pos, rec(21));
    if (lost != st::disk_full && lost != st::io_error) _exit(14);
    // The loss is answered once. This insert succeeds and starts the batch that the second loss
    // takes.
    if (c.insert(pos, rec(22)) != 0) _exit(15);
    // A second loss, answered by the close.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(16);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c.get(recman::op::get_first, pos, 0);
    if (setrlimit(RLIMIT_FSIZE, &before) != 0) _exit(17);
    const std::int16_t closed = c.close(pos);
    if (closed != st::disk_full && closed != st::io_error) _exit(18);
    _exit(0);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  // Tells a child that ended by itself from one killed by a signal, which would have no step
  // number to give.
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "the child's failing step";
  // What was lost is gone, and the file is sound.
  Block pos{};
  ASSERT_EQ(client.open(pos, file, 0), 0);
  // An empty file shows that neither the acknowledged records 1 to 20 and 22 nor the refused 21
  // were kept.
  EXPECT_EQ(client.get(recman::op::get_first, pos, 0).status, st::end_of_file);
}

TEST_P(EngineModesOnHost, ReadersSeeWritesOfOtherOpensAndOtherProcesses) {
  Block reader{}, writer{};
  ASSERT_EQ(client.open(reader, file), 0);
  ASSERT_EQ(client.open(writer, file), 0);
  ASSERT_EQ(client.insert(writer, rec(1)), 0);
  ASSERT_EQ(client.get(recman::op::get_first, reader, 0).record, rec(1));
  // Another open of this process: seen at once, also in the middle of a scan.
  ASSERT_EQ(client.insert(writer, rec(2)), 0);
  EXPECT_EQ(client.get(recman::op::get_next, reader, 0).record, rec(2));
  EXPECT_EQ(client.get(recman::op::get_equal, reader, 0, le32(2)).status, st::ok);
  // Another process: seen within a moment.
  {
    RawConnection other(file);
    // Addresses follow the order of insertion here, so address 2 is rec(2). Its key entries go
    // along with the record, to leave the tables in agreement.
    ASSERT_EQ(other.exec("DELETE FROM mervane_key WHERE address = 2; "
                         "DELETE FROM mervane_record WHERE address = 2"),
              SQLITE_OK);
  }
  std::int16_t status = 0;
  // Polls for up to about 2 seconds, since a change by another connection need not be seen by the
  // very next request. Status 4 then says that the key value is not found.
  for (int i = 0; i < 100 && status == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = client.get(recman::op::get_equal, reader, 0, le32(2)).status;
  }
  EXPECT_EQ(status, 4);
}

TEST_P(EngineModesOnHost, ARequestMeetingAnotherProcesssLockIsNotTakenAndChangesNothing) {
  Block pos{};
  ASSERT_EQ(client.open(pos, file), 0);
  ASSERT_EQ(client.insert(pos, rec(1)), 0);
  RawConnection other(file);
  // Takes SQLite's write lock at once without changing anything, and keeps it until the ROLLBACK.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  Bytes data = rec(2);
  Bytes key(255, 0);
  // Uses send because call would turn a reply not taken into a test failure.
  const Reply r = client.send(recman::op::insert, pos, data, 8, key, 0);
  EXPECT_TRUE(r.not_taken);
  // Reading goes on while the other holds its write lock.
  EXPECT_EQ(client.get(recman::op::get_first, pos, 0).status, st::ok);
  Block acc{};
  ASSERT_EQ(client.open(acc, file, -1), 0);
  // An accelerated open meets the lock at its first write, not later when the batch is committed.
  EXPECT_TRUE(client.send(recman::op::insert, acc, data, 8, key, 0).not_taken);
  ASSERT_EQ(other.exec("ROLLBACK"), SQLITE_OK);
  EXPECT_EQ(other.count("SELECT count(*) FROM mervane_record"), 1);
  // Tried again, it is taken.
  EXPECT_EQ(client.insert(pos, rec(2)), 0);
  EXPECT_EQ(other.count("SELECT count(*) FROM mervane_record"), 2);
}

// Every kind of write, in a normal and an accelerated open, that meets
// another process's write lock is not taken: its length comes back as
// passed, the position block and the file stay as they were, and tried
// again after the lock has gone it is taken.
TEST_P(EngineModesOnHost, EveryWriteMeetingAnotherProcesssLockIsNotTaken) {
  struct Case {
    const char* what;
    std::int16_t op;
    std::int8_t mode;
    bool owned;  // the file has an owner name before the write
    Bytes data;
    Bytes key;
  };
  // The explicit length 6 keeps the ending 0 byte that a plain string literal would lose in a
  // string_view.
  const Bytes owner = bytes(std::string_view("OWNER\0", 6));
  const Bytes changed = cat({le32(1), bytes("BODY")});
  const std::vector<Case> cases = {
      {"insert", recman::op::insert, 0, false, rec(2), Bytes(255, 0)},
      {"update", recman::op::update, 0, false, changed, Bytes(255, 0)},
      {"delete", recman::op::erase, 0, false, {}, Bytes(255, 0)},
      {"set owner", recman::op::set_owner, 0, false, owner, owner},
      {"clear owner", recman::op::clear_owner, 0, true, {}, {}},
      {"update, accelerated", recman::op::update, -1, false, changed, Bytes(255, 0)},
      {"delete, accelerated", recman::op::erase, -1, false, {}, Bytes(255, 0)},
      {"set owner, accelerated", recman::op::set_owner, -1, false, owner, owner},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // Each case has its own file, so an owner name or a deleted record cannot affect the next
    // case.
    const std::string path = dir.file("lock" + std::to_string(i) + ".dat");
    // A modifiable second key, so that an update may change it.
    ASSERT_EQ(client.create(path, spec_bytes(8, 512, {{1, 4, 0x04}, {5, 4, 0x03}})), st::ok);
    Block pos{};
    ASSERT_EQ(client.open(pos, path, c.mode), st::ok);
    ASSERT_EQ(client.insert(pos, rec(1)), st::ok);
    if (c.owned) {
      ASSERT_EQ(set_owner(pos, "OWNER", "OWNER", 0), st::ok);
    }
    // Closed and opened again: no batch of this open holds the write lock.
    ASSERT_EQ(client.close(pos), st::ok);
    ASSERT_EQ(client.open(pos, path, c.mode, c.owned ? "OWNER" : ""), st::ok);
    // Makes record 1 current, which the update and delete cases work on.
    ASSERT_EQ(client.get(recman::op::get_equal, pos, 0, le32(1)).status, st::ok);

    RawConnection other(path);
    // The hex text is rec(1), so the counts start as 1, 1, 2 and 1, the last being 0 for a file
    // with an owner. Each kind of write moves at least one: an insert gives 2, 1, 4, 1, an update
    // 1, 0, 2, 1, a delete 0, 0, 0, 1, and setting an owner turns the last to 0.
    const auto state = [&other] {
      return std::array{
          other.count("SELECT count(*) FROM mervane_record"),
          other.count("SELECT count(*) FROM mervane_record WHERE data = x'01000000626F6479'"),
          other.count("SELECT count(*) FROM mervane_key"),
          other.count("SELECT count(*) FROM mervane_file WHERE owner_hash IS NULL"),
      };
    };
    const auto before = state();
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    const Block block = pos;
    Bytes data = c.data;
    Bytes key = c.key;
    const auto length = static_cast<std::uint16_t>(data.size());
    const Reply r = client.send(c.op, pos, data, length, key, 0);
    EXPECT_TRUE(r.not_taken);
    EXPECT_EQ(r.data_length, length);
    EXPECT_EQ(pos, block);
    ASSERT_EQ(other.exec("ROLLBACK"), SQLITE_OK);
    EXPECT_EQ(state(), before);

    // Both buffers are filled afresh for the second try, while pos is used as the refused request
    // left it.
    data = c.data;
    key = c.key;
    const Reply again = client.call(c.op, pos, data, length, key, 0);
    EXPECT_FALSE(again.not_taken);
    EXPECT_EQ(again.status, st::ok);
    EXPECT_EQ(client.close(pos), st::ok);
    // Compared after the close, because an accelerated write shows to the other connection only
    // once it is committed.
    EXPECT_NE(state(), before);
  }
}

TEST_P(EngineModes, ExclusiveOpenKeepsOthersOut) {
  Block pos{};
  ASSERT_EQ(client.open(pos, file, -4), 0);
  ASSERT_EQ(client.insert(pos, rec(1)), 0);
  // A second engine stands for another process. Its open is refused with status 85, an answer
  // rather than a request not taken, and succeeds once the first engine has closed the file.
  Engine second(platform::Env::host(), KeyedFileHooks::none(), testing::settings_for(GetParam()));
  Client other(second);
  Block theirs{};
  const std::int16_t s = other.open(theirs, file);
  EXPECT_EQ(s, 85);
  ASSERT_EQ(client.close(pos), 0);
  EXPECT_EQ(other.open(theirs, file), 0);
  EXPECT_EQ(other.get(recman::op::get_first, theirs, 0).record, rec(1));
}

TEST_P(EngineModes, OwnerNameIsNeededAsTheAccessModeSays) {
  Block pos{};
  ASSERT_EQ(client.open(pos, file), 0);
  ASSERT_EQ(client.insert(pos, rec(1)), 0);
  // Refused in turn: two names that differ, an empty name, and access mode 4, which lies beyond
  // the modes 0 to 3 used below. None of them sets an owner, so the valid request after them still
  // succeeds.
  EXPECT_EQ(set_owner(pos, "Secret1", "Secret2", 0), 51);
  EXPECT_EQ(set_owner(pos, "", "", 0), 51);
  EXPECT_EQ(set_owner(pos, "Secret1", "Secret1", 4), 52);
  ASSERT_EQ(set_owner(pos, "Secret1", "Secret1", 0), 0);
  EXPECT_EQ(set_owner(pos, "Other", "Other", 0), 50);
  ASSERT_EQ(client.close(pos), 0);
  // The name itself is nowhere in the file.
  if (!on_server()) {
    EXPECT_EQ(lorvik::testing::read_file(file).find("Secret1"), std::string::npos);
  }

  // insert_status counts only where the open succeeds. Modes 0 and 2 refuse an open without the
  // name. Modes 1 and 3 let it read but answer its writes with 46. In mode 1 a wrong name is
  // refused with 51 although no name at all would do.
  struct Case {
    std::int8_t access;
    const char* owner;
    std::int16_t open_status;
    std::int16_t insert_status;
  };
  const Case cases[] = {
      {0, "", 51, 0},      {0, "Wrong", 51, 0},  {0, "secret1", 51, 0}, {0, "Secret1", 0, 0},
      {1, "", 0, 46},      {1, "Wrong", 51, 0},  {1, "Secret1", 0, 0},
      {2, "", 51, 0},      {3, "", 0, 46},       {3, "Secret1", 0, 0},
  };
  // Starts above record 1 and grows with each insert tried, so key 0 meets no duplicate and rec(1)
  // stays first.
  std::uint32_t next = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.access) + " '" + c.owner + "'");
    ASSERT_EQ(client.open(pos, file, 0, "Secret1"), 0);
    // A file that has an owner answers a new one with 50, so the old name is cleared before the
    // next access mode is set.
    ASSERT_EQ(clear_owner(pos), 0);
    ASSERT_EQ(set_owner(pos, "Secret1", "Secret1", c.access), 0);
    ASSERT_EQ(client.close(pos), 0);
    EXPECT_EQ(client.open(pos, file, 0, c.owner), c.open_status);
    if (c.open_status == 0) {
      EXPECT_EQ(client.get(recman::op::get_first, pos, 0).record, rec(1));
      EXPECT_EQ(client.insert(pos, rec(next++)), c.insert_status);
      if (c.insert_status != 0) {
        EXPECT_EQ(set_owner(pos, "x", "x", 0), 46);
        EXPECT_EQ(clear_owner(pos), 46);
      }
      ASSERT_EQ(client.close(pos), 0);
    }
  }
  // Cleared, the file takes any owner name, an empty one too.
  ASSERT_EQ(client.open(pos, file, 0, "Secret1"), 0);
  ASSERT_EQ(clear_owner(pos), 0);
  ASSERT_EQ(client.close(pos), 0);
  EXPECT_EQ(client.open(pos, file, 0, "anything"), 0);
  ASSERT_EQ(client.close(pos), 0);
  EXPECT_EQ(client.open(pos, file, 0, ""), 0);
}

TEST_P(EngineModes, GetDirectReturnsToARecordByItsAddress) {
  Block pos{};
  ASSERT_EQ(client.open(pos, file), 0);
  for (std::uint32_t n : {5u, 3u, 9u}) {
    // The second value falls as the first rises, so the keys order the records differently: 3, 5,
    // 9 along key 0, but 9, 5, 3 along key 1 by their values 91, 95 and 97.
    Bytes r = cat({le32(n), le32(100 - n)});
    ASSERT_EQ(client.insert(pos, r), 0);
  }
  ASSERT_EQ(client.get(recman::op::get_equal, pos, 0, le32(3)).status, st::ok);
  Bytes data(4, 0);
  Bytes key(255, 0);
  Reply r = client.call(recman::op::get_position, pos, data, 4, key, 0);
  ASSERT_EQ(r.status, st::ok);
  ASSERT_EQ(r.data_length, 4);
  const Bytes address = data;
  ASSERT_EQ(client.get(recman::op::get_first, pos, 0).status, st::ok);  // elsewhere
  // Get direct along key 1 (100 - n: 97 for 3), then next along key 1.
  data = address;
  // The buffer serves both ways: the address goes in through its first 4 bytes, and the 8-byte
  // record comes back over it.
  data.resize(8);
  r = client.call(recman::op::get_direct, pos, data, 8, key, 1);
  ASSERT_EQ(r.status, st::ok);
  EXPECT_EQ(data, cat({le32(3), le32(97)}));
  EXPECT_EQ(Bytes(key.begin(), key.begin() + 4), le32(97));
  // Along key 1 (91, 95, 97) the record of 97 is the last; previous is 95.
  EXPECT_EQ(client.get(recman::op::get_previous, pos, 1).record, cat({le32(5), le32(95)}));
  EXPECT_EQ(client.get(recman::op::get_next, pos, 1).record, cat({le32(3), le32(97)}));
  EXPECT_EQ(client.get(recman::op::get_next, pos, 1).status, st::end_of_file);
  // Another address holds no record.
  data = le32(999);
  data.resize(8);
  EXPECT_EQ(client.call(recman::op::get_direct, pos, data, 8, key, 0).status, st::bad_address);
}

TEST_P(EngineModesOnHost, VerifyFindsKeysThatDisagreeWithRecords) {
  Block pos{};
  ASSERT_EQ(client.open(pos, file), 0);
  for (std::uint32_t n = 1; n <= 20; ++n) ASSERT_EQ(client.insert(pos, rec(n)), 0);
  Bytes report(256, 0);
  Bytes key(1, 0);
  Reply r = client.call(recman::op::verify, pos, report, 256, key, 0);
  EXPECT_EQ(r.status, st::ok);
  EXPECT_EQ(r.data_length, 0);
  ASSERT_EQ(client.close(pos), 0);

  struct Case {
    const char* what;
    const char* damage;
    const char* report;
  };
  // With 20 records and 20 entries in each key, each statement breaks one rule. Removing record 20
  // leaves key 0 with 20 entries for 19 records, and x'00' cuts record 2 from 8 bytes to 1, the
  // length the report gives.
  const Case cases[] = {
      {"a missing entry", "DELETE FROM mervane_key WHERE key_number = 1 AND address = 4",
       "record 4: no entry in key 1"},
      {"an entry for no record", "DELETE FROM mervane_record WHERE address = 20",
       "key 0: 20 entries for 19 records"},
      {"a record of the wrong length", "UPDATE mervane_record SET data = x'00' WHERE address = 2",
       "record 2: bad address or length 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Creating over the existing name starts from an empty file again, so the damage of one case
    // does not reach the next.
    ASSERT_EQ(client.create(file, spec_bytes(8, 512, {{1, 4, 0x04}, {5, 4, 0x01}})), 0);
    ASSERT_EQ(client.open(pos, file), 0);
    for (std::uint32_t n = 1; n <= 20; ++n) ASSERT_EQ(client.insert(pos, rec(n)), 0);
    ASSERT_EQ(client.close(pos), 0);
    {
      RawConnection raw(file);
      ASSERT_EQ(raw.exec(c.damage), SQLITE_OK);
    }
    // The damaged file still opens, here read-only, so it is verify that has to find the
    // disagreement.
    ASSERT_EQ(client.open(pos, file, -2), 0);
    std::fill(report.begin(), report.end(), 0);
    r = client.call(recman::op::verify, pos, report, 256, key, 0);
    EXPECT_EQ(r.status, st::keys_disagree);
    EXPECT_EQ(testing::text(report, r.data_length), c.report);
    ASSERT_EQ(client.close(pos), 0);
  }
}

}  // namespace
}  // namespace lorvik::mervane
