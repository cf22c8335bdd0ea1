// A whole run cut off at any point after which the next run finishes the
// job: every call that changes the disk in turn is the last one made (a kill
// there), or the disk is full from a write on; then the README's recovery
// where ".old" files are left, and a second run with the same answers ends
// with exit status 0 and a sound dictionary.  And one run at a time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/old_form_builder.h"
#include "dictionary/old_view_builder.h"
#include "mervane/engine.h"
#include "mervane/keyed_file_hooks.h"
#include "mervane/resident.h"
#include "old_dictionary_fixture.h"
#include "platform/directory_lock.h"
#include "platform/fault_env.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::upgrade::testing {
namespace {

using dictionary::FieldRecord;
using dictionary::FileRecord;
using dictionary::IndexRecord;
using dictionary::OldViewFile;
using dictionary::Type;
using lorvik::testing::TempDir;

const std::string kOwner(dictionary::default_owner_name());

// An installation of an old release with users and DEFAULTS, and a view
// directory with one old view: a run converts the dictionary, mends two
// names by the table, builds ATTRIB, removes DEFAULTS and creates VIEW.DDF.
struct Installation {
  Installation()
      : dictionary(lorvik::testing::memory_backed_base()),
        views(lorvik::testing::memory_backed_base()) {}
  // Where the tests' directories go: under the database server's root in
  // the server run.
  struct Served {};
  explicit Installation(Served) {}
  TempDir dictionary;
  TempDir views;
};

// Whether this run's keyed files are the database server's.
bool on_server() { return std::getenv("MERVANE_SERVER") != nullptr; }

void build_model(Installation& model) {
  dictionary::OldFormBuilder b(model.dictionary.path(), true);
  dictionary::FileBuilder& customers = b.dictionary().file("CUSTOMERS", "CUST.DAT");
  customers.field("Number", Type::integer, 2)
      .field("Name", Type::string, 30)
      .index({"Number"})
      .index({"Name"}, dictionary::index_flags::duplicates);
  b.dictionary().file("SALES:1990", "SALES.DAT").field("AMT(1)", Type::money, 8);
  b.user("ADMIN", "SECRET", 9, 0x41);
  const std::uint16_t name_id = customers.field_id("Name");
  b.with_defaults().default_value(name_id, 'H', "   Customer").default_value(name_id, 'M', "  X");
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();
  OldViewFile v;
  v.heading = "Customers" + std::string(71, ' ') + "Number Name";
  v.files.push_back(OldViewFile::file("CUSTOMERS"));
  v.user_defined_sort = 0;
  v.sort = {{"Number", 0, 2}};
  v.fields.push_back(OldViewFile::field("Number", "CUSTOMERS", Type::integer, 2, 0, 6));
  v.fields.push_back(OldViewFile::field("Name", "CUSTOMERS", Type::string, 30, 7, 30));
  const dictionary::Bytes bytes = v.encode();
  lorvik::testing::write_file(model.views.file("CUST.VTB"), std::string(bytes.begin(), bytes.end()));
}

void copy_installation(const Installation& from, Installation& to) {
  for (const auto& [name, bytes] : directory_contents(from.dictionary.path())) {
    lorvik::testing::write_file(to.dictionary.file(name), bytes);
  }
  for (const auto& [name, bytes] : directory_contents(from.views.path())) {
    lorvik::testing::write_file(to.views.file(name), bytes);
  }
}

std::string answers(const Installation& at) {
  std::string table;
  for (int i = 0; i < 8; ++i) table += "_\r\n";
  return table + "y\r\n" + at.views.path() + "\r\n\x1b";
}

// The faults of one run: the Env's, and the record manager's steps on its
// keyed files, which count towards the cut too and can fail as on a full
// disk.
class RunFaults final : public mervane::KeyedFileHooks {
 public:
  platform::FaultEnv env{platform::Env::host()};
  mervane::FaultKeyedFileHooks keyed;

  platform::Status before_step(mervane::KeyedFileStep step, std::string_view host_path,
                               std::uint64_t bytes) override {
    if (platform::Status s = env.changing_call(); !s.is_ok()) return s;
    return keyed.before_step(step, host_path, bytes);
  }
};

// A record manager of its own whose keyed files go through `faults`.
struct OwnRecordManager {
  explicit OwnRecordManager(RunFaults& faults) : engine(faults.env, faults) {
    mervane::install_resident(machine, [this](const mervane::Request& r) { return engine.execute(r); });
  }
  mervane::Engine engine;
  platform::HostDosMachine machine;
};

RunResult run_through(RunFaults& faults, const Installation& at,
                      const std::vector<std::string>& more = {}) {
  OwnRecordManager rm(faults);
  std::vector<std::string> parameters = {"/D:" + at.dictionary.path()};
  parameters.insert(parameters.end(), more.begin(), more.end());
  return run_with_input(parameters, answers(at), &rm.machine, &faults.env);
}

template <typename Record>
std::vector<Record> rows_of(const std::string& path) {
  std::vector<Record> rows;
  for (const std::string& r : records_of(path, kOwner)) {
    rows.push_back(Record::decode(std::span(reinterpret_cast<const std::uint8_t*>(r.data()), r.size())));
  }
  return rows;
}

std::string trimmed(const dictionary::Name& name) {
  return std::string(dictionary::trim_blanks(dictionary::view_of(name)));
}

// VIEW.DDF's records after a whole run of the model, uncut.
const std::vector<std::string>& whole_view_records() {
  static const std::vector<std::string> records = [] {
    Installation model, at;
    build_model(model);
    copy_installation(model, at);
    RunFaults none;
    run_through(none, at);
    return records_of(at.views.file("view.ddf"), kOwner);
  }();
  return records;
}

// Whether a keyed file has an owner name: it does not open without one, or
// opens read-only.
bool has_owner_name(const std::string& path) {
  recman::Caller caller(recman::kUpgradePolicy, mervane::resident_machine());
  recman::KeyedFile file(caller);
  if (!file.open(path, "", recman::open_mode::normal).ok()) return true;
  const bool owned = file.set_owner("PROBE", 0) == recman::status::read_only;
  file.close();
  return owned;
}

// What is wrong with the dictionary, or "" when it is sound: no ".old"
// file, every FIELD row's file described, every INDEX row's field there
// (in that file), Q$Defaults gone, and Q$Attrib and Q$View described once
// each with exactly their own fields and index rows, their files there, and
// VIEW.DDF holding the view whole, as an uncut run stores it, and nothing
// else; both new tables with their owner names.
std::string faults_of(const Installation& at) {
  std::string faults;
  const auto contents = directory_contents(at.dictionary.path());
  for (const auto& [name, bytes] : contents) {
    if (name.find(".OLD") != std::string::npos || name.find(".old") != std::string::npos) {
      faults += name + " left; ";
    }
  }
  if (on_server()) {  // the server's have no host files
    for (const std::string& name :
         keyed_files_of(at.dictionary.path(), {"FIELD.OLD", "INDEX.OLD", "USER.OLD"})) {
      faults += name + " left; ";
    }
  }
  const std::string dir = at.dictionary.path() + "/";
  const auto files = rows_of<FileRecord>(dir + "FILE.DDF");
  const auto fields = rows_of<FieldRecord>(dir + "FIELD.DDF");
  const auto index = rows_of<IndexRecord>(dir + "INDEX.DDF");
  std::map<std::uint16_t, std::string> file_names;
  for (const FileRecord& f : files) file_names[f.id] = trimmed(f.name);
  std::map<std::uint16_t, const FieldRecord*> field_by_id;
  for (const FieldRecord& f : fields) {
    field_by_id[f.id] = &f;
    if (!file_names.count(f.file_id)) faults += "field " + trimmed(f.name) + " of no file; ";
  }
  for (const IndexRecord& r : index) {
    const auto f = field_by_id.find(r.field_id);
    if (f == field_by_id.end() || f->second->file_id != r.file_id) {
      faults += "index row of file " + std::to_string(r.file_id) + " without its field; ";
    }
  }
  const auto described = [&](const std::string& name, dictionary::Table table,
                             const std::string& file) {
    std::vector<std::uint16_t> ids;
    for (const auto& [id, n] : file_names) {
      if (n == name) ids.push_back(id);
    }
    if (ids.size() != 1) {
      faults += name + " described " + std::to_string(ids.size()) + " times; ";
      return;
    }
    const dictionary::DefinitionRecords own =
        dictionary::definition_records(dictionary::table_definition(table));
    std::vector<std::string> expected, found;
    for (const FieldRecord& f : own.fields) {
      expected.push_back(trimmed(f.name) + "/" + std::to_string(f.type) + "/" + std::to_string(f.size));
    }
    for (const IndexRecord& r : own.index_rows) {
      expected.push_back(std::to_string(r.number) + "." + std::to_string(r.segment) + ":" +
                         trimmed(own.fields.at(r.field_id).name) + "/" + std::to_string(r.flags));
    }
    for (const FieldRecord& f : fields) {
      if (f.file_id == ids[0]) {
        found.push_back(trimmed(f.name) + "/" + std::to_string(f.type) + "/" + std::to_string(f.size));
      }
    }
    for (const IndexRecord& r : index) {
      const auto f = field_by_id.find(r.field_id);
      if (r.file_id != ids[0] || f == field_by_id.end()) continue;
      found.push_back(std::to_string(r.number) + "." + std::to_string(r.segment) + ":" +
                      trimmed(f->second->name) + "/" + std::to_string(r.flags));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    if (found != expected) faults += name + " not described with exactly its own rows; ";
    if (records_of(file, kOwner).empty() && !lorvik::testing::file_exists(file)) {
      faults += file + " missing; ";
    } else if (!has_owner_name(file)) {
      faults += file + " has no owner name; ";
    }
  };
  described("Q$Attrib", dictionary::Table::attrib, dir + "ATTRIB.DDF");
  if (contents.count("DEFAULTS.DDF") ||
      (on_server() && !keyed_files_of(at.dictionary.path(), {"DEFAULTS.DDF"}).empty())) {
    faults += "DEFAULTS.DDF left; ";
  }
  for (const auto& [id, n] : file_names) {
    if (n == "Q$Defaults") faults += "Q$Defaults still described; ";
  }
  if (lorvik::testing::file_exists(at.views.file("view.ddf")) ||
      lorvik::testing::file_exists(at.views.file("VIEW.DDF")) ||
      (on_server() && !keyed_files_of(at.views.path(), {"VIEW.DDF"}).empty())) {
    described("Q$View", dictionary::Table::view, at.views.file("view.ddf"));
    if (records_of(at.views.file("view.ddf"), kOwner) != whole_view_records()) {
      faults += "VIEW.DDF does not hold the view as an uncut run stores it; ";
    }
  } else {
    faults += "no VIEW.DDF; ";
  }
  return faults;
}

// The files a cut left, as one number: a cut that leaves the same files as
// an earlier one needs no second run of its own.
std::size_t state_of(const Installation& at) {
  std::string all;
  for (const std::string& dir : {at.dictionary.path(), at.views.path()}) {
    for (const auto& [name, bytes] : directory_contents(dir)) all += name + '\0' + bytes + '\0';
  }
  return std::hash<std::string>{}(all);
}

// The cut run, the README's recovery, the second run: its exit status and
// the dictionary's faults.
void finish_and_check(const Installation& at, const std::string& what) {
  if (on_server()) {
    recover_through_the_record_manager(at.dictionary.path());
  } else {
    recover_as_the_readme_says(at.dictionary.path());
  }
  RunFaults none;
  const RunResult again = run_through(none, at);
  EXPECT_EQ(again.status, 0) << what << "\n" << lorvik::testing::printable(again.screen);
  EXPECT_EQ(faults_of(at), "") << what;
}

// A whole run on a copy of the model, which ends with 0 and a sound
// dictionary: how many calls changed the disk, how many keyed file writes.
struct WholeRun {
  std::uint64_t changing_calls = 0;
  std::uint64_t keyed_writes = 0;
};
WholeRun whole_run(const Installation& model) {
  Installation at;
  copy_installation(model, at);
  RunFaults counting;
  const RunResult whole = run_through(counting, at);
  EXPECT_EQ(whole.status, 0) << lorvik::testing::printable(whole.screen);
  EXPECT_EQ(faults_of(at), "");
  return {counting.env.changing_calls(), counting.keyed.steps(mervane::KeyedFileStep::write)};
}

// Each point of a sweep in turn: a run on a fresh copy with the fault armed
// at that point, `check` of its outcome, and, unless it left the same files
// as an earlier point, the recovery and the second run.  The number of
// points with files of their own.
std::size_t sweep(const Installation& model, std::uint64_t first, std::uint64_t last,
                  const std::function<void(RunFaults&, std::uint64_t)>& arm,
                  const std::function<void(const RunResult&, const Installation&)>& check,
                  const std::string& what) {
  std::set<std::size_t> seen;
  for (std::uint64_t n = first; n <= last; ++n) {
    Installation at;
    copy_installation(model, at);
    RunResult faulty;
    {
      RunFaults faults;
      arm(faults, n);
      faulty = run_through(faults, at);
    }
    check(faulty, at);
    if (!seen.insert(state_of(at)).second) continue;
    finish_and_check(at, what + " " + std::to_string(n));
  }
  return seen.size();
}

TEST(CutRun, KilledAtAnyCallTheNextRunFinishesTheJob) {
  Installation model;
  build_model(model);
  const std::uint64_t calls = whole_run(model).changing_calls;
  ASSERT_GT(calls, 100u);
  const std::size_t states = sweep(
      model, 0, calls - 1, [](RunFaults& faults, std::uint64_t n) { faults.env.cut_after_calls(n); },
      [](const RunResult&, const Installation&) {}, "cut after call");
  EXPECT_GT(states, 50u);
}

TEST(CutRun, AFullDiskAtAnyWriteThenSpaceAgainFinishesTheJob) {
  Installation model;
  build_model(model);
  const std::uint64_t writes = whole_run(model).keyed_writes;
  ASSERT_GT(writes, 50u);
  sweep(
      model, 1, writes,
      [](RunFaults& faults, std::uint64_t n) {
        faults.keyed.fail_step(mervane::KeyedFileStep::write, n);
      },
      [](const RunResult& full, const Installation& at) {
        // A run that ends with 0 did all its work (a write refused at a
        // checkpoint leaves the records in the log, where the next open
        // finds them); any other ends with 1.
        if (full.status == 0) {
          EXPECT_EQ(faults_of(at), "") << lorvik::testing::printable(full.screen);
        } else {
          EXPECT_EQ(full.status, 1) << lorvik::testing::printable(full.screen);
        }
      },
      "full from write");
}

// With /L: a run cut anywhere around the log's backup, its header and the
// start of the dictionary's conversion is finished like the others, and the
// log an earlier run left is never lost: it stays under its name or under
// a backup name beside it.
TEST(CutRun, CutsAroundTheLogLoseNoEarlierLog) {
  Installation model;
  build_model(model);
  const std::string earlier = "The log of an earlier run\r\n";
  for (std::uint64_t n = 0; n < 40; ++n) {
    Installation at;
    copy_installation(model, at);
    TempDir logs{lorvik::testing::memory_backed_base()};
    lorvik::testing::write_file(logs.file("RUN.LOG"), earlier);
    const std::vector<std::string> log = {"/L:" + logs.file("RUN.LOG")};
    {
      RunFaults faults;
      faults.env.cut_after_calls(n);
      run_through(faults, at, log);
    }
    const auto kept = [&] {
      int found = 0;
      for (const auto& [name, bytes] : directory_contents(logs.path())) {
        if (bytes == earlier) ++found;
      }
      return found;
    };
    EXPECT_EQ(kept(), 1) << "cut after call " << n;
    recover_as_the_readme_says(at.dictionary.path());
    RunFaults none;
    const RunResult again = run_through(none, at, log);
    EXPECT_EQ(again.status, 0) << "cut after call " << n << "\n"
                               << lorvik::testing::printable(again.screen);
    EXPECT_EQ(faults_of(at), "") << "cut after call " << n;
    EXPECT_EQ(kept(), 1) << "cut after call " << n;
  }
}

// The program itself on `at`, its answers from a response file, killed
// after `delay` (or not at all when it is negative); the wall time taken.
std::chrono::microseconds run_program_killed(const Installation& at, const TempDir& working,
                                             std::chrono::microseconds delay) {
  lorvik::testing::write_file(working.file("answers.rsp"), answers(at));
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    if (::chdir(working.path().c_str()) != 0) ::_exit(120);
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout)) {
      ::_exit(122);
    }
    const std::string program = lorvik::testing::program_path("upgrade");
    const std::string d = "/D:" + at.dictionary.path();
    const std::string i = "/I:" + working.file("answers.rsp");
    ::execl(program.c_str(), program.c_str(), d.c_str(), i.c_str(), static_cast<char*>(nullptr));
    ::_exit(121);
  }
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// The cut above is the kill's model; a sample of real kills of the program
// shows that the next run finishes what they leave in the same way.
TEST(CutRun, ARealKillIsFinishedLikeACut) {
  Installation model;
  build_model(model);
  TempDir working;
  std::chrono::microseconds whole{};
  {
    Installation at;
    copy_installation(model, at);
    whole = run_program_killed(at, working, std::chrono::microseconds(-1));
    ASSERT_EQ(faults_of(at), "");
  }
  std::mt19937 random(20261231);
  std::uniform_int_distribution<long> delay_us(0, static_cast<long>(whole.count()));
  for (int round = 0; round < 12; ++round) {
    Installation at;
    copy_installation(model, at);
    const std::chrono::microseconds delay(delay_us(random));
    run_program_killed(at, working, delay);
    finish_and_check(at, "killed after " + std::to_string(delay.count()) + " us");
  }
}

// The same on the database server: each round builds its installation
// there (a keyed file of the server has no bytes to copy), and the
// recovery puts the ".old" files back through the record manager.
TEST(CutRun, OnTheServerARealKillIsFinishedByTheNextRun) {
  if (!on_server()) GTEST_SKIP() << "the host's kills are the test above";
  TempDir working;
  std::chrono::microseconds whole{};
  {
    Installation at(Installation::Served{});
    build_model(at);
    whole = run_program_killed(at, working, std::chrono::microseconds(-1));
    ASSERT_EQ(faults_of(at), "");
  }
  std::mt19937 random(20261231);
  std::uniform_int_distribution<long> delay_us(0, static_cast<long>(whole.count()));
  for (int round = 0; round < 12; ++round) {
    Installation at(Installation::Served{});
    build_model(at);
    const std::chrono::microseconds delay(delay_us(random));
    run_program_killed(at, working, delay);
    finish_and_check(at, "killed after " + std::to_string(delay.count()) + " us");
  }
}

}  // namespace
}  // namespace lorvik::upgrade::testing
