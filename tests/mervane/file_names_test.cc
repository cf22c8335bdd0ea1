// Renaming, copying and removing keyed files through the engine, on either
// kind of keyed file: the records go with the name or are copied whole, a
// removed file's records are gone, and every refusal leaves both names as
// they were.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backend_fixture.h"
#include "platform/fault_env.h"
#include "recman/interface.h"
#include "support/files.h"

namespace lorvik::mervane {
namespace {

using testing::Block;
using testing::Bytes;
using testing::bytes;
using testing::spec_bytes;

const Bytes kSpec = spec_bytes(8, 512, {{1, 8, 0}});

Bytes terminated(const std::string& path) {
  Bytes b = bytes(path);
  b.push_back(0);
  return b;
}

class FileNames : public testing::BackendTest {
 protected:
  // Rename or copy.
  std::int16_t two_names(Engine& e, std::int16_t op, const std::string& from,
                         const std::string& to) {
    testing::Client c(e);
    Block pos{};
    Bytes data = terminated(to);
    Bytes key = terminated(from);
    return c.call(op, pos, data, static_cast<std::uint16_t>(data.size()), key, 0).status;
  }
  std::int16_t rename(Engine& e, const std::string& from, const std::string& to) {
    return two_names(e, recman::op::rename_file, from, to);
  }
  std::int16_t rename(const std::string& from, const std::string& to) {
    return rename(engine, from, to);
  }
  std::int16_t copy(const std::string& from, const std::string& to) {
    return two_names(engine, recman::op::copy_file, from, to);
  }
  std::int16_t remove(Engine& e, const std::string& path) {
    testing::Client c(e);
    Block pos{};
    Bytes none;
    Bytes key = terminated(path);
    return c.call(recman::op::remove_file, pos, none, 0, key, 0).status;
  }
  std::int16_t remove(const std::string& path) { return remove(engine, path); }

  // A keyed file holding one record per value.
  void make(const std::string& path, const std::vector<std::string>& values) {
    ASSERT_EQ(client.create(path, kSpec), 0);
    Block pos{};
    ASSERT_EQ(client.open(pos, path), 0);
    for (const std::string& v : values) ASSERT_EQ(client.insert(pos, bytes(v)), 0) << v;
    ASSERT_EQ(client.close(pos), 0);
  }
  // The records of the file in key order; empty when it does not open.
  std::vector<std::string> records(const std::string& path) {
    std::vector<std::string> out;
    Block pos{};
    if (client.open(pos, path) != 0) return out;
    for (auto g = client.get(12, pos, 0); g.status == 0; g = client.get(6, pos, 0)) {
      out.emplace_back(g.record.begin(), g.record.end());
    }
    client.close(pos);
    return out;
  }
  std::int16_t open_status(const std::string& path) {
    Block pos{};
    const std::int16_t s = client.open(pos, path);
    if (s == 0) client.close(pos);
    return s;
  }
};

TEST_P(FileNames, ARenamedFileKeepsItsRecordsUnderTheNewName) {
  const std::string from = dir.file("FIELD.DDF");
  make(from, {"AAAAAAAA", "BBBBBBBB"});
  ASSERT_EQ(rename(from, dir.file("field.old")), 0);
  EXPECT_EQ(open_status(from), 12);
  // DOS names are one name in any case.
  EXPECT_EQ(records(dir.file("FIELD.OLD")), (std::vector<std::string>{"AAAAAAAA", "BBBBBBBB"}));
  // The new name is a keyed file like any other: it is written and renamed
  // back.
  Block pos{};
  ASSERT_EQ(client.open(pos, dir.file("FIELD.OLD")), 0);
  ASSERT_EQ(client.insert(pos, bytes("CCCCCCCC")), 0);
  ASSERT_EQ(client.close(pos), 0);
  ASSERT_EQ(rename(dir.file("Field.Old"), from), 0);
  EXPECT_EQ(records(from), (std::vector<std::string>{"AAAAAAAA", "BBBBBBBB", "CCCCCCCC"}));
  EXPECT_EQ(open_status(dir.file("FIELD.OLD")), 12);
}

TEST_P(FileNames, ACopyHoldsTheRecordsAtTheirAddressesAndTheOwner) {
  const std::string from = dir.file("INDEX.OLD");
  const std::string to = dir.file("INDEX.DDF");
  make(from, {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC"});
  Block pos{};
  ASSERT_EQ(client.open(pos, from), 0);
  ASSERT_EQ(client.get(5, pos, 0, bytes("BBBBBBBB")).status, 0);
  ASSERT_EQ(client.erase(pos), 0);
  const std::uint32_t address = client.address_of(pos, bytes("CCCCCCCC"));
  Bytes owner = bytes(std::string("OWNER") + '\0');
  Bytes owner_key = bytes("OWNER");
  owner_key.resize(255, 0);
  ASSERT_EQ(client.call(29, pos, owner, 5, owner_key, 1).status, 0);
  ASSERT_EQ(client.close(pos), 0);

  ASSERT_EQ(copy(from, to), 0);
  // Without the owner name the copy reads, as the file does, and no more.
  ASSERT_EQ(client.open(pos, to), 0);
  EXPECT_EQ(client.insert(pos, bytes("DDDDDDDD")), 46);
  ASSERT_EQ(client.close(pos), 0);
  ASSERT_EQ(client.open(pos, to, 0, "OWNER"), 0);
  EXPECT_EQ(client.address_of(pos, bytes("CCCCCCCC")), address);
  // Addresses go on from the file's mark: the deleted record's is not given
  // again.
  ASSERT_EQ(client.insert(pos, bytes("DDDDDDDD")), 0);
  EXPECT_GT(client.address_of(pos, bytes("DDDDDDDD")), address);
  ASSERT_EQ(client.close(pos), 0);
  std::vector<std::string> copied;
  ASSERT_EQ(client.open(pos, to, 0, "OWNER"), 0);
  for (auto g = client.get(12, pos, 0); g.status == 0; g = client.get(6, pos, 0)) {
    copied.emplace_back(g.record.begin(), g.record.end());
  }
  ASSERT_EQ(client.close(pos), 0);
  EXPECT_EQ(copied, (std::vector<std::string>{"AAAAAAAA", "CCCCCCCC", "DDDDDDDD"}));
  // The file itself is as it was.
  EXPECT_EQ(records(from), (std::vector<std::string>{"AAAAAAAA", "CCCCCCCC"}));
}

TEST_P(FileNames, ARefusedRenameOrCopyLeavesBothNamesAsTheyWere) {
  const std::string a = dir.file("A.DAT");
  const std::string b = dir.file("B.DAT");
  make(a, {"AAAAAAAA"});
  make(b, {"BBBBBBBB"});
  Block held{};
  struct Case {
    const char* what;
    std::string from, to;
    bool hold_a, hold_b;
    std::int16_t status;
  };
  const Case cases[] = {
      {"no file at the old name", dir.file("NONE.DAT"), dir.file("C.DAT"), false, false, 12},
      {"a file at the new name", a, b, false, false, 59},
      {"the same file", a, dir.file("a.dat"), false, false, 59},
      {"the old one open here", a, dir.file("C.DAT"), true, false, 85},
      {"the new one open here", a, b, false, true, 85},
      {"no new name", a, "", false, false, 11},
      {"the new name's directory missing", a, dir.file("NODIR/C.DAT"), false, false, 25},
      {"no old name", "", dir.file("C.DAT"), false, false, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool hold = c.hold_a || c.hold_b;
    if (hold) {
      ASSERT_EQ(client.open(held, c.hold_a ? a : b), 0);
    }
    EXPECT_EQ(rename(c.from, c.to), c.status) << "rename";
    EXPECT_EQ(copy(c.from, c.to), c.status) << "copy";
    if (hold) {
      ASSERT_EQ(client.close(held), 0);
    }
    EXPECT_EQ(records(a), std::vector<std::string>{"AAAAAAAA"});
    EXPECT_EQ(records(b), std::vector<std::string>{"BBBBBBBB"});
    EXPECT_EQ(open_status(dir.file("C.DAT")), 12);
  }
}

TEST_P(FileNames, ARemovedFileIsGoneWithItsRecords) {
  const std::string path = dir.file("DEFAULTS.DDF");
  make(path, {"AAAAAAAA"});
  ASSERT_EQ(remove(dir.file("defaults.ddf")), 0);
  EXPECT_EQ(open_status(path), 12);
  EXPECT_EQ(remove(path), 12);
  // A new file of the name starts empty.
  make(path, {});
  EXPECT_EQ(records(path), std::vector<std::string>{});
  EXPECT_EQ(remove(""), 11);
}

TEST_P(FileNames, AFileOpenElsewhereIsNeitherRenamedNorRemoved) {
  const std::string path = dir.file("USER.DDF");
  make(path, {"AAAAAAAA"});
  // Another program on this machine, or on another one sharing the server.
  Engine elsewhere(platform::Env::host(), KeyedFileHooks::none(),
                   testing::settings_for(GetParam()));
  Block pos{};
  ASSERT_EQ(client.open(pos, path), 0);
  EXPECT_EQ(remove(path), 85);
  EXPECT_EQ(remove(elsewhere, path), 85);
  EXPECT_EQ(rename(elsewhere, path, dir.file("USER.OLD")), 85);
  ASSERT_EQ(client.close(pos), 0);
  EXPECT_EQ(records(path), std::vector<std::string>{"AAAAAAAA"});
  EXPECT_EQ(rename(elsewhere, path, dir.file("USER.OLD")), 0);
  EXPECT_EQ(remove(elsewhere, dir.file("USER.OLD")), 0);
  EXPECT_EQ(open_status(dir.file("USER.OLD")), 12);
}

TEST_P(FileNames, ARenameOrCopyAcrossTheServersRootIsRefused) {
  if (!on_server()) GTEST_SKIP() << "every keyed file is on the host";
  lorvik::testing::TempDir outside;  // not under the server's root
  const std::string served = dir.file("INDEX");
  const std::string host = outside.file("INDEX");
  make(served, {"AAAAAAAA"});
  make(host, {"BBBBBBBB"});
  for (const std::int16_t op : {recman::op::rename_file, recman::op::copy_file}) {
    EXPECT_EQ(two_names(engine, op, served, outside.file("OTHER")), 25) << op;
    EXPECT_EQ(two_names(engine, op, host, dir.file("OTHER")), 25) << op;
  }
  EXPECT_EQ(records(served), std::vector<std::string>{"AAAAAAAA"});
  EXPECT_EQ(records(host), std::vector<std::string>{"BBBBBBBB"});
  EXPECT_EQ(open_status(dir.file("OTHER")), 12);
  EXPECT_EQ(open_status(outside.file("OTHER")), 12);
}

MERVANE_BOTH_BACKENDS(FileNames);

// What only a keyed file on the host has: the files SQLite keeps beside it,
// and a host rename or removal that fails.
class HostFileNames : public ::testing::Test {
 protected:
  lorvik::testing::TempDir dir;
  platform::FaultEnv env{platform::Env::host()};
  Engine engine{env, KeyedFileHooks::none(), ServerSettings{}};
  testing::Client client{engine};
};

// A writer killed after its commit and before its checkpoint leaves the
// records in the file's log.  They are put into the file before it moves,
// so they go with it even where the log itself could not be moved (the old
// way, the file and then its log, lost them at a cut in between); nothing
// is left under either name beside the file.
TEST_F(HostFileNames, WhatALogHoldsGoesWithTheFile) {
  const std::string from = dir.file("FIELD.DDF");
  const std::string to = dir.file("FIELD.OLD");
  ASSERT_EQ(client.create(from, kSpec), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Engine own{platform::Env::host(), KeyedFileHooks::none(), ServerSettings{}};
    testing::Client writer{own};
    Block pos{};
    const bool written = writer.open(pos, from) == 0 && writer.insert(pos, bytes("AAAAAAAA")) == 0;
    ::_exit(written ? 0 : 1);  // killed: no close, no checkpoint
  }
  int exited = 0;
  ASSERT_EQ(::waitpid(child, &exited, 0), child);
  ASSERT_TRUE(WIFEXITED(exited) && WEXITSTATUS(exited) == 0);
  ASSERT_TRUE(lorvik::testing::file_exists(from + "-wal"));
  // A leftover of a file that was once at the new name.
  lorvik::testing::write_file(to + "-journal", "stale");
  env.fail_host_rename(from + "-wal");
  Block pos{};
  Bytes data = terminated(to);
  Bytes key = terminated(from);
  ASSERT_EQ(client.call(recman::op::rename_file, pos, data,
                        static_cast<std::uint16_t>(to.size() + 1), key, 0)
                .status,
            0);
  for (const std::string& name : {from, from + "-wal", from + "-shm", to + "-journal"}) {
    EXPECT_FALSE(lorvik::testing::file_exists(name)) << name;
  }
  ASSERT_EQ(client.open(pos, to), 0);
  const auto found = client.get(12, pos, 0);
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(std::string(found.record.begin(), found.record.end()), "AAAAAAAA");
  ASSERT_EQ(client.close(pos), 0);

  lorvik::testing::write_file(to + ".mvnew", "");
  Bytes none;
  Bytes old_key = terminated(to);
  ASSERT_EQ(client.call(recman::op::remove_file, pos, none, 0, old_key, 0).status, 0);
  for (const std::string& name : {to, to + "-wal", to + ".mvnew"}) {
    EXPECT_FALSE(lorvik::testing::file_exists(name)) << name;
  }
}

TEST_F(HostFileNames, AHostFailureIsAnsweredAndTheFileStays) {
  const std::string path = dir.file("INDEX");
  ASSERT_EQ(client.create(path, kSpec), 0);
  env.fail_host_rename(path);
  env.fail_host_remove(path);
  Block pos{};
  Bytes data = terminated(dir.file("INDEX.OLD"));
  Bytes key = terminated(path);
  EXPECT_EQ(client.call(recman::op::rename_file, pos, data,
                        static_cast<std::uint16_t>(data.size()), key, 0)
                .status,
            2);
  Bytes none;
  EXPECT_EQ(client.call(recman::op::remove_file, pos, none, 0, key, 0).status, 2);
  EXPECT_EQ(client.open(pos, path), 0);
  EXPECT_EQ(client.close(pos), 0);
  // A copy that cannot be written whole leaves nothing at its name.
  env.fail_writes_after(4096);
  EXPECT_EQ(client.call(recman::op::copy_file, pos, data,
                        static_cast<std::uint16_t>(data.size()), key, 0)
                .status,
            2);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"INDEX"});
}

}  // namespace
}  // namespace lorvik::mervane
