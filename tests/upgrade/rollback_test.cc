// The conversion either completes or leaves the dictionary exactly as it was:
// a failure of any one record manager request of a whole run, and a kill at
// any point, never lose or half-convert the old data.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <map>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "dictionary/dictionary.h"
#include "failing_machine.h"
#include "mervane/engine.h"
#include "mervane/keyed_file_hooks.h"
#include "mervane/resident.h"
#include "old_dictionary_fixture.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::upgrade::testing {
namespace {

using lorvik::testing::TempDir;

const std::string kOwner(dictionary::default_owner_name());
constexpr std::int16_t kFailure = 2;  // an I/O error: accepted by no step

void build_old(const std::string& dir) {
  dictionary::OldFormBuilder b(dir, true);
  declare_small_installation(b);
  b.user("ADMIN", "SECRET", 9, 0x41).user("CLERK", "PW", 1, 0x03);
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
}

// A machine with a record manager of its own whose keyed files ask `hooks`
// before every step, and whose renames and removals of them go through `env`.
struct OwnRecordManager {
  explicit OwnRecordManager(mervane::KeyedFileHooks& hooks,
                            platform::Env& env = platform::Env::host())
      : engine(env, hooks) {
    mervane::install_resident(machine,
                              [this](const mervane::Request& r) { return engine.execute(r); });
  }
  mervane::Engine engine;
  platform::HostDosMachine machine;
};

void copy_directory(const std::string& from, const std::string& to) {
  for (const auto& [name, bytes] : directory_contents(from)) {
    lorvik::testing::write_file(to + "/" + name, bytes);
  }
}

// The fully converted dictionary: the same files, FIELD and USER records in
// their new lengths, no ".old" file but one the run's `screen` names as left
// once the conversion stood.
bool fully_converted(const std::string& dir, std::size_t fields, std::size_t users,
                     std::string_view screen = {}) {
  auto contents = directory_contents(dir);
  std::erase_if(contents, [&](const auto& entry) {
    const std::string left = ">> Unable to delete \"" + dir + "\\" + entry.first +
                             "\"; the dictionary is converted, the file may be deleted.\r\n";
    return entry.first.ends_with("-wal") || entry.first.ends_with("-shm") ||
           screen.find(left) != std::string_view::npos;
  });
  if (contents.size() != 4) return false;
  for (const char* name : {"FILE.DDF", "FIELD.DDF", "INDEX.DDF", "USER.DDF"}) {
    if (!contents.count(name)) return false;
  }
  const auto field_records = records_of(dir + "/FIELD.DDF", kOwner);
  const auto user_records = records_of(dir + "/USER.DDF", kOwner);
  if (field_records.size() != fields + 1 || user_records.size() != users) return false;
  for (const auto& r : field_records) {
    if (r.size() != 32) return false;
  }
  for (const auto& r : user_records) {
    if (r.size() != 43) return false;
  }
  return true;
}

TEST(Rollback, AFailureOfAnyRequestLeavesTheDictionaryAsItWasOrConverted) {
  TempDir model;
  build_old(model.path());
  const std::size_t fields = records_of(model.path() + "/FIELD.DDF", kOwner).size();
  const std::size_t users = records_of(model.path() + "/USER.DDF", kOwner).size();

  // The number of requests of a whole run: conversion, then ESC at the table.
  int total = 0;
  {
    TempDir dir;
    copy_directory(model.path(), dir.path());
    FailingMachine counting(mervane::resident_machine(), 0, 0);
    ASSERT_EQ(run_with_input({"/D:" + dir.path()}, "\x1b", &counting).status, 0);
    ASSERT_TRUE(fully_converted(dir.path(), fields, users));
    total = counting.requests();
  }
  ASSERT_GT(total, 40);

  int restored = 0;
  int converted = 0;
  for (int k = 1; k <= total; ++k) {
    TempDir dir;
    copy_directory(model.path(), dir.path());
    const auto before = directory_contents(dir.path());
    FailingMachine machine(mervane::resident_machine(), k, kFailure);
    const RunResult r = run_with_input({"/D:" + dir.path()}, "\x1b", &machine);
    const auto after = directory_contents(dir.path());
    if (after == before) {
      ++restored;
      // A failure to read FIELD.DDF's statistics leaves the dictionary as it
      // is and the run goes on; every other failure ends the run.
      const bool stats_unread =
          r.screen.find(">> Unable to retrieve stats for \"" + dir.path() + "\\field.ddf\"") !=
          std::string::npos;
      EXPECT_EQ(r.status, stats_unread ? 0 : 1)
          << "request " << k << "\n" << lorvik::testing::printable(r.screen);
    } else {
      ++converted;
      EXPECT_TRUE(fully_converted(dir.path(), fields, users, r.screen))
          << "request " << k << " (op " << machine.seen()[static_cast<std::size_t>(k - 1)].operation
          << ")\n"
          << lorvik::testing::printable(r.screen);
    }
    EXPECT_TRUE(r.working_files.empty()) << "request " << k;
  }
  EXPECT_GT(restored, 20);
  EXPECT_GT(converted, 0);
}

// The dictionary's tables and their ".old" files as the record manager
// finds them, each with its records: what a dictionary on the database
// server holds, where it has no host files to compare.
using Tables = std::map<std::string, std::vector<std::string>>;
Tables tables_of(const std::string& dir) {
  Tables out;
  for (const std::string& name :
       keyed_files_of(dir, {"FILE.DDF", "FIELD.DDF", "INDEX.DDF", "USER.DDF", "FIELD.OLD",
                            "INDEX.OLD", "USER.OLD"})) {
    out[name] = records_of(dir + "/" + name, kOwner);
  }
  return out;
}

// The converted dictionary by its tables: FIELD and USER records in their
// new lengths, no ".old" file but one the run's `screen` names as left once
// the conversion stood.
bool converted_tables(const std::string& dir, Tables tables, std::size_t fields,
                      std::size_t users, std::string_view screen) {
  std::erase_if(tables, [&](const auto& table) {
    const std::string left = ">> Unable to delete \"" + dir + "\\" + table.first +
                             "\"; the dictionary is converted, the file may be deleted.\r\n";
    return screen.find(left) != std::string_view::npos;
  });
  if (tables.size() != 4 || tables.count("FIELD.OLD") || tables.count("INDEX.OLD") ||
      tables.count("USER.OLD")) {
    return false;
  }
  const auto& field_records = tables["FIELD.DDF"];
  const auto& user_records = tables["USER.DDF"];
  if (field_records.size() != fields + 1 || user_records.size() != users) return false;
  return std::all_of(field_records.begin(), field_records.end(),
                     [](const std::string& r) { return r.size() == 32; }) &&
         std::all_of(user_records.begin(), user_records.end(),
                     [](const std::string& r) { return r.size() == 43; });
}

// The sweep above by the dictionary's records, for a dictionary on the
// database server: every rename, copy and removal of its files is a
// request there, and each is failed in turn.
TEST(Rollback, OnTheServerAFailureOfAnyRequestLeavesTheTablesAsTheyWereOrConverted) {
  if (std::getenv("MERVANE_SERVER") == nullptr) {
    GTEST_SKIP() << "on the host the sweep above compares the files byte for byte";
  }
  TempDir model;
  build_old(model.path());
  const Tables old_tables = tables_of(model.path());
  const std::size_t fields = old_tables.at("FIELD.DDF").size();
  const std::size_t users = old_tables.at("USER.DDF").size();
  int total = 0;
  {
    TempDir dir;
    build_old(dir.path());
    FailingMachine counting(mervane::resident_machine(), 0, 0);
    ASSERT_EQ(run_with_input({"/D:" + dir.path()}, "\x1b", &counting).status, 0);
    ASSERT_TRUE(converted_tables(dir.path(), tables_of(dir.path()), fields, users, ""));
    total = counting.requests();
  }
  int restored = 0;
  int converted = 0;
  for (int k = 1; k <= total; ++k) {
    TempDir dir;
    build_old(dir.path());
    FailingMachine machine(mervane::resident_machine(), k, kFailure);
    const RunResult r = run_with_input({"/D:" + dir.path()}, "\x1b", &machine);
    const Tables after = tables_of(dir.path());
    const std::string op = std::to_string(machine.seen()[static_cast<std::size_t>(k - 1)].operation);
    if (after == old_tables) {
      ++restored;
      const bool stats_unread =
          r.screen.find(">> Unable to retrieve stats for \"" + dir.path() + "\\field.ddf\"") !=
          std::string::npos;
      EXPECT_EQ(r.status, stats_unread ? 0 : 1)
          << "request " << k << " (op " << op << ")\n" << lorvik::testing::printable(r.screen);
    } else {
      ++converted;
      EXPECT_TRUE(converted_tables(dir.path(), after, fields, users, r.screen))
          << "request " << k << " (op " << op << ")\n" << lorvik::testing::printable(r.screen);
    }
  }
  EXPECT_GT(restored, 20);
  EXPECT_GT(converted, 0);
}

}  // namespace
}  // namespace lorvik::upgrade::testing

namespace lorvik::upgrade::testing {
namespace {

// The host's file services, with the rename of one name refused.
class RefusingRename final : public platform::Env {
 public:
  explicit RefusingRename(std::string refused) : refused_{std::move(refused)} {}
  explicit RefusingRename(std::vector<std::string> refused) : refused_(std::move(refused)) {}
  platform::Status open_read(std::string_view n, std::unique_ptr<platform::ReadableFile>* f) override {
    return host().open_read(n, f);
  }
  platform::Status create(std::string_view n, std::unique_ptr<platform::WritableFile>* f) override {
    return host().create(n, f);
  }
  platform::Status resolve_existing(std::string_view n, std::string* p) override {
    return host().resolve_existing(n, p);
  }
  platform::Status resolve_for_create(std::string_view n, std::string* p) override {
    return host().resolve_for_create(n, p);
  }
  bool file_exists(std::string_view n) override { return host().file_exists(n); }
  platform::Status remove(std::string_view n) override { return host().remove(n); }
  platform::Status rename(std::string_view from, std::string_view to) override {
    if (refused(from)) return platform::Status::io_error("refused");
    return host().rename(from, to);
  }
  // The record manager's renames of keyed files.
  platform::Status rename_host_file(const std::string& from, const std::string& to) override {
    if (refused(from)) return platform::Status::io_error("refused");
    return host().rename_host_file(from, to);
  }
  platform::Status find_first(std::string_view p, bool d, std::unique_ptr<platform::FileSearch>* s,
                              platform::FoundFile* f) override {
    return host().find_first(p, d, s, f);
  }

 private:
  bool refused(std::string_view from) const {
    return std::any_of(refused_.begin(), refused_.end(),
                       [&](const std::string& name) { return from.ends_with(name); });
  }
  std::vector<std::string> refused_;
};

TEST(Rollback, AFailedRenameToOldEndsTheRunWithTheDictionaryAsItWas) {
  for (const std::string table : {"FIELD", "INDEX", "USER"}) {
    TempDir dir;
    build_old(dir.path());
    const auto before = directory_contents(dir.path());
    RefusingRename env(table + ".DDF");
    OwnRecordManager rm(mervane::KeyedFileHooks::none(), env);
    const RunResult r = run_with_input({"/D:" + dir.path()}, "\x1b", &rm.machine, &env);
    EXPECT_EQ(r.status, 1) << table;
    std::string lower = table;
    for (char& c : lower) c = static_cast<char>(c + 32);
    const std::string message = ">> Unable to rename \"" + dir.path() + "\\" + lower +
                                ".ddf\" to \"" + dir.path() + "\\" + lower + ".old\".\r\n";
    EXPECT_TRUE(r.screen.ends_with(message + "\r\nClosing Dictionary Files . . .\r\n"))
        << lorvik::testing::printable(r.screen);
    EXPECT_EQ(directory_contents(dir.path()), before) << table;
  }
}

TEST(Rollback, AFileThatCannotBePutBackIsNamed) {
  // INDEX.DDF cannot be moved aside, which ends the conversion after FIELD.DDF
  // was; FIELD.OLD then cannot be moved back.
  TempDir dir;
  build_old(dir.path());
  RefusingRename env(std::vector<std::string>{"INDEX.DDF", "FIELD.OLD"});
  OwnRecordManager rm(mervane::KeyedFileHooks::none(), env);
  const RunResult r = run_with_input({"/D:" + dir.path()}, "\x1b", &rm.machine, &env);
  EXPECT_EQ(r.status, 1);
  const std::string message = ">> Unable to rename \"" + dir.path() + "\\index.ddf\" to \"" +
                              dir.path() + "\\index.old\".\r\n"
                              ">> Unable to put back \"" + dir.path() +
                              "\\FIELD.OLD\"; see the README to recover the dictionary.\r\n";
  EXPECT_TRUE(r.screen.ends_with(message + "\r\nClosing Dictionary Files . . .\r\n"))
      << lorvik::testing::printable(r.screen);
  EXPECT_TRUE(directory_contents(dir.path()).count("FIELD.OLD"));
}

TEST(Rollback, AKillAtAnyPointLosesNoOldData) {
  TempDir model;
  build_old(model.path());
  const auto old_fields = records_of(model.path() + "/FIELD.DDF", kOwner);
  const auto old_users = records_of(model.path() + "/USER.DDF", kOwner);
  const auto old_rows = records_of(model.path() + "/INDEX.DDF", kOwner);
  TempDir working;
  lorvik::testing::write_file(working.file("esc.rsp"), "\x1b");

  std::mt19937 random(20261223);
  // The whole run takes about a quarter of a second; the kills fall before,
  // inside and after the conversion.
  std::uniform_int_distribution<int> delay_us(0, 250000);
  int inside = 0;
  for (int round = 0; round < 25; ++round) {
    TempDir dir;
    copy_directory(model.path(), dir.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::chdir(working.path().c_str()) != 0) ::_exit(120);
      if (!std::freopen("/dev/null", "w", stdout)) ::_exit(122);
      const std::string program = lorvik::testing::program_path("upgrade");
      const std::string d = "/D:" + dir.path();
      const std::string i = "/I:" + working.file("esc.rsp");
      ::execl(program.c_str(), program.c_str(), d.c_str(), i.c_str(), static_cast<char*>(nullptr));
      ::_exit(121);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);

    // Every old record is in the dictionary file or in its ".old" file.
    auto holds_all = [&](const char* table, const std::vector<std::string>& old_records,
                         std::size_t compared) {
      auto live = records_of(dir.path() + "/" + table + ".DDF", kOwner);
      const auto moved = records_of(dir.path() + "/" + table + ".OLD", kOwner);
      for (auto& r : live) r = r.substr(0, compared);
      auto in = [&](const std::vector<std::string>& records, const std::string& r) {
        return std::find(records.begin(), records.end(), r) != records.end();
      };
      for (const std::string& r : old_records) {
        const std::string part = r.substr(0, compared);
        if (!in(live, part) && !in(moved, r)) return false;
      }
      return true;
    };
    // (The conversion changes the size of Qu$Flags and the flags of index
    // rows; what comes before them is compared.)
    EXPECT_TRUE(holds_all("FIELD", old_fields, 27)) << "round " << round;
    EXPECT_TRUE(holds_all("USER", old_users, 41)) << "round " << round;
    EXPECT_TRUE(holds_all("INDEX", old_rows, 4)) << "round " << round;

    // Recovered by the README, the dictionary is the old one or the new one.
    if (recover_as_the_readme_says(dir.path())) ++inside;
    const auto fields = records_of(dir.path() + "/FIELD.DDF", kOwner);
    if (!fields.empty() && fields[0].size() == 30) {
      EXPECT_EQ(fields, old_fields) << "round " << round;
      EXPECT_EQ(records_of(dir.path() + "/USER.DDF", kOwner), old_users) << "round " << round;
      EXPECT_EQ(records_of(dir.path() + "/INDEX.DDF", kOwner), old_rows) << "round " << round;
    } else {
      EXPECT_TRUE(fully_converted(dir.path(), old_fields.size(), old_users.size()))
          << "round " << round;
    }
  }
  EXPECT_GT(inside, 0);  // some kills fell while ".old" files stood
}

}  // namespace
}  // namespace lorvik::upgrade::testing

namespace lorvik::upgrade::testing {
namespace {

TEST(Rollback, AFullDiskAtAnyWriteLeavesTheDictionaryAsItWasOrConverted) {
  TempDir model;
  build_old(model.path());
  const std::size_t fields = records_of(model.path() + "/FIELD.DDF", kOwner).size();
  const std::size_t users = records_of(model.path() + "/USER.DDF", kOwner).size();
  std::uint64_t writes = 0;
  {
    TempDir dir;
    copy_directory(model.path(), dir.path());
    mervane::FaultKeyedFileHooks hooks;
    OwnRecordManager rm(hooks);
    ASSERT_EQ(run_with_input({"/D:" + dir.path()}, "\x1b", &rm.machine).status, 0);
    writes = hooks.steps(mervane::KeyedFileStep::write);
  }
  ASSERT_GT(writes, 10u);
  for (const mervane::KeyedFileStep step : {mervane::KeyedFileStep::write,
                                            mervane::KeyedFileStep::sync}) {
    for (std::uint64_t n = 1; n <= writes + 1; ++n) {
      TempDir dir;
      copy_directory(model.path(), dir.path());
      const auto before = directory_contents(dir.path());
      mervane::FaultKeyedFileHooks hooks;
      RunResult r;
      {
        OwnRecordManager rm(hooks);
        hooks.fail_step(step, n);
        r = run_with_input({"/D:" + dir.path()}, "\x1b", &rm.machine);
      }
      const auto after = directory_contents(dir.path());
      if (after == before) {
        EXPECT_EQ(r.status, 1) << "step " << n << "\n" << lorvik::testing::printable(r.screen);
      } else {
        EXPECT_TRUE(fully_converted(dir.path(), fields, users))
            << "step " << n << "\n" << lorvik::testing::printable(r.screen);
        // (A converted file may keep its write-ahead log when the disk was
        // full at its last checkpoint; its next open reads it in.)
      }
    }
  }
}

}  // namespace
}  // namespace lorvik::upgrade::testing
