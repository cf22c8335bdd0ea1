/*
 * Runs the upgrade inside the test process and gives the tests the means to judge the result. A
 * run gets scripted input and a working directory of its own, and comes back as exit status,
 * screen text and the files left behind. Two recoveries put an interrupted dictionary back from
 * its .OLD tables, one with plain file calls and one through the record manager; both let
 * FIELD.OLD decide the direction. The remaining helpers read tables back, write a small view names
 * file and build the expected log header and summary.
 */
#include "old_dictionary_fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <cstdio>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "dictionary/dictionary.h"
#include "dictionary/table_writer.h"
#include "mervane/resident.h"
#include "platform/console.h"
#include "platform/env.h"
#include "recman/file_specification.h"
#include "recman/keyed_file.h"
#include "recman/recman.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "upgrade/upgrade.h"

namespace lorvik::upgrade::testing {

using dictionary::Type;

// Only declares the files; the caller still has to build them. SALES:1990 and AMT(1) are there to
// be mended, and the integer index on Number brings a data type warning.
void declare_small_installation(dictionary::OldFormBuilder& b) {
  namespace fl = dictionary::index_flags;
  b.dictionary()
      .file("CUSTOMERS", "CUST.DAT")
      .field("Number", Type::integer, 2)
      .field("Name", Type::string, 30)
      .index({"Number"})
      .index({"Name"}, fl::duplicates);
  b.dictionary().file("SALES:1990", "SALES.DAT").field("AMT(1)", Type::money, 8);
}

// A null machine means the resident one, and a null env that of the host. The working directory
// belongs to the whole process, so two runs must not overlap in threads.
RunResult run_with_input(const std::vector<std::string>& parameters, std::string_view input,
                         platform::DosMachine* machine, platform::Env* env) {
  platform::StringConsole console;
  platform::ScriptedTerminal terminal = platform::ScriptedTerminal::stream(input);
  RunResult result;
  // The rename map goes to the current directory: each run has one of its own.
  lorvik::testing::TempDir working(lorvik::testing::memory_backed_base());
  char previous[4096];
  // Without a directory to return to, or one to run in, the upgrade is not started and the result
  // stays as constructed.
  if (!::getcwd(previous, sizeof previous) || ::chdir(working.path().c_str()) != 0) return result;
  // The start time is passed in because log_header_text expects one constant time.
  result.status = run_upgrade(parameters, env ? *env : platform::Env::host(), console,
                              machine ? *machine : mervane::resident_machine(), terminal,
                              kStarted);
  result.screen = console.output();
  // Must be read before the function returns, as `working` is deleted then.
  result.working_files = directory_contents(working.path());
  // Being stuck in the temporary directory would upset the tests that follow, so it overrides the
  // status of the run.
  if (::chdir(previous) != 0) result.status = -1;
  return result;
}

// Returns true if the old tables were put back and false if leftover .OLD files were only cleared
// away. The choice is made once, from the listing taken at the start, and holds for all three
// tables.
bool recover_as_the_readme_says(const std::string& dir) {
  const auto contents = directory_contents(dir);
  const bool put_back = contents.count("FIELD.OLD") != 0;
  // FIELD comes last on purpose of order: its .OLD file decides the direction, so a recovery that
  // stops halfway can be started again and will choose the same way.
  for (const char* table : {"INDEX", "USER", "FIELD"}) {
    const std::string old = dir + "/" + table + ".OLD";
    const std::string live = dir + "/" + table + ".DDF";
    if (!contents.count(std::string(table) + ".OLD")) continue;
    if (put_back) {
      // The -wal and -shm files belong to the database being replaced, and SQLite would otherwise
      // find them beside the restored one. Those that do not exist are passed over.
      for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((live + suffix).c_str());
      EXPECT_EQ(::rename(old.c_str(), live.c_str()), 0) << old;
    } else {
      ::unlink(old.c_str());
    }
    // rename moves only the main file, so what lies beside the old name is cleared in both cases.
    for (const char* suffix : {"-wal", "-shm"}) ::unlink((old + suffix).c_str());
  }
  return put_back;
}

// A snapshot of names and bytes, sorted by name. A directory that cannot be opened gives an empty
// map, and subdirectories are not entered.
std::map<std::string, std::string> directory_contents(const std::string& host_dir) {
  std::map<std::string, std::string> contents;
  DIR* dir = ::opendir(host_dir.c_str());
  if (!dir) return contents;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    contents[name] = lorvik::testing::read_file(host_dir + "/" + name);
  }
  ::closedir(dir);
  return contents;
}

// Returns the records in the order of key 0, each cut to the length it was read with. A file that
// does not open gives an empty list, just as a table without records does.
std::vector<std::string> records_of(const std::string& host_path, std::string_view owner) {
  recman::Caller caller(recman::kUpgradePolicy, mervane::resident_machine());
  recman::KeyedFile file(caller);
  std::vector<std::string> records;
  if (!file.open(host_path, owner, recman::open_mode::read_only).ok()) return records;
  std::vector<std::uint8_t> data(4096, 0);
  std::uint16_t length = 0;
  // Any status other than ok ends the loop, the end of the file included.
  for (recman::Status st = file.get(recman::Get::first, data, length, 0); st.ok();
       st = file.get(recman::Get::next, data, length, 0)) {
    records.emplace_back(data.begin(), data.begin() + length);
  }
  file.close();
  return records;
}

namespace {

// A request on a file that a run just killed had open: its server process
// holds the file's lock until it has seen the connection go, a moment after
// the kill, and the request answers 85 until then, as it would to someone
// putting the files back by hand at once.
template <typename Request>
recman::Status once_let_go(Request request) {
  // Tries every 20 milliseconds for up to ten seconds. Any other status is returned at once; after
  // the deadline the caller gets file_in_use and its own check fails. The steady clock keeps the
  // limit right if the system time is changed.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  recman::Status st = request();
  while (st == recman::status::file_in_use && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    st = request();
  }
  return st;
}

}  // namespace

void write_view_names_file(const std::string& path, std::string_view file_name,
                           std::string_view view_name) {
  recman::FileSpecification spec;
  spec.record_length = 28;
  spec.page_size = 512;
  // The key is the file name in the first eight bytes of the record, with positions counted from
  // 1.
  spec.segments = {recman::KeySegment{1, 8, 0}};
  // Eight bytes of file name filled with blanks, then 20 bytes of view name filled with zeros: 28
  // in all, which must equal record_length. CUST is followed by four blanks. Longer names are cut.
  std::string record(file_name.substr(0, 8));
  record.resize(8, ' ');
  record += view_name;
  record.resize(28, '\0');
  recman::Caller caller(recman::kUpgradePolicy, mervane::resident_machine());
  const std::vector<dictionary::Bytes> records = {dictionary::Bytes(record.begin(), record.end())};
  ASSERT_TRUE(dictionary::write_table(caller, path, spec, {}, records).ok());
}

// Makes the same decision as recover_as_the_readme_says, but through requests, so it also works
// while the server still holds the files of a run that was killed.
bool recover_through_the_record_manager(const std::string& dir) {
  recman::Caller caller(recman::kUpgradePolicy, mervane::resident_machine());
  const bool put_back = recman::keyed_file_exists(caller, dir + "/FIELD.OLD");
  for (const char* table : {"INDEX", "USER", "FIELD"}) {
    const std::string old = dir + "/" + table + ".OLD";
    const std::string live = dir + "/" + table + ".DDF";
    if (!recman::keyed_file_exists(caller, old)) continue;
    if (put_back) {
      const recman::Status removed =
          once_let_go([&] { return recman::remove_keyed_file(caller, live); });
      // The live table may be missing if the run ended between moving the old one away and putting
      // the new one in place.
      EXPECT_TRUE(removed.ok() || removed == recman::status::file_not_found)
          << live << " " << removed;
      EXPECT_EQ(once_let_go([&] { return recman::rename_keyed_file(caller, old, live); }),
                recman::status::ok)
          << old;
    } else {
      EXPECT_EQ(once_let_go([&] { return recman::remove_keyed_file(caller, old); }),
                recman::status::ok)
          << old;
    }
  }
  return put_back;
}

// Asks the record manager instead of listing the directory, and keeps the order of `names`, so the
// result can be compared with a plain list.
std::vector<std::string> keyed_files_of(const std::string& dir,
                                        const std::vector<std::string>& names) {
  recman::Caller caller(recman::kUpgradePolicy, mervane::resident_machine());
  std::vector<std::string> there;
  for (const std::string& name : names) {
    if (recman::keyed_file_exists(caller, dir + "/" + name)) there.push_back(name);
  }
  return there;
}

}  // namespace lorvik::upgrade::testing

namespace lorvik::upgrade::testing {

// The start time is constant, so only runs started with that same time can match.
std::string log_header_text(const std::string& directory, const std::string& switches) {
  return "ZEM/Lorvik Upgrade Utility\r\nLorvik utilities for Linux, Version 4.01a\r\n"
         "Started: 2026-12-31 12:00:00\r\nDictionary directory: " + directory +
         "\r\nSwitches: " + switches + "\r\n\r\n";
}

std::string summary_text(const Summary& s) {
  const auto n = [](int v) { return std::to_string(v); };
  // The three counts are, in order, converted, already converted and not converted. {1, 0, 2}
  // gives " converted: 1, already converted: 0, not converted: 2"; the leading blank separates it
  // from the word before.
  const auto outcomes = [&](const std::array<int, 3>& o) {
    return " converted: " + n(o[0]) + ", already converted: " + n(o[1]) +
           ", not converted: " + n(o[2]) + "\r\n";
  };
  return "\r\nSummary:\r\n"
         "  names changed by the replacement table: " + n(s.table) + "\r\n"
         "  names typed by the operator: " + n(s.typed) + "\r\n"
         "  names left invalid: " + n(s.invalid) + "\r\n"
         "  attributes carried over: " + n(s.attributes) + "\r\n"
         "  views stored: " + n(s.stored) + ", not stored: " + n(s.not_stored) +
         ", skipped: " + n(s.skipped) + "\r\n"
         "  layouts" + outcomes(s.layouts) + "  command files" + outcomes(s.commands) +
         "  warnings: " + n(s.warnings) + "\r\n";
}

}  // namespace lorvik::upgrade::testing
