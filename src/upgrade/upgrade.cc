#include "upgrade/upgrade.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/directory_lock.h"
#include "platform/signal_note.h"
#include "recman/interface.h"
#include "recman/keyed_file.h"
#include "recman/recman.h"
#include "upgrade/check_copy.h"
#include "upgrade/console.h"
#include "upgrade/directory_phases.h"
#include "upgrade/line_editor.h"
#include "upgrade/name_phase.h"
#include "upgrade/old_dictionary.h"
#include "upgrade/run_log.h"
#include "upgrade/session.h"
#include "upgrade/switches.h"

namespace lorvik::upgrade {

namespace {

namespace iface = recman::interface;

// One of these bits (0, 1, 4 or 7) set in BX is enough: 0x0010 passes, 0x0004 does not.
constexpr std::uint16_t kResidentFlagMask = 0x93;
constexpr std::uint16_t kSignatureOffset = 0x20;
// Both bytes of each word are equal, so a match does not depend on byte order.
constexpr std::array<std::uint16_t, 4> kSignatures = {0x5050, 0x5252, 0x5454, 0x4D4D};

// Two tests, either of which is enough. A multiplex call that gets no fitting answer is not a no:
// the request vector is looked at next, and there the entry offset must fit and the signature word
// in the same segment as well. A word that cannot be read counts as not resident.
bool record_manager_resident(platform::DosMachine& machine) {
  if (machine.get_version().major >= 3) {
    platform::Registers regs;
    regs.ax = iface::kLoadedTest;
    // Zero beforehand, so that a handler that leaves BX alone cannot pass the flag test.
    regs.bx = 0;
    machine.interrupt(iface::kMultiplexVector, regs);
    if (regs.al() == 0xFF && (regs.bx & kResidentFlagMask) != 0) return true;
  }
  const platform::FarAddress vector = machine.get_vector(iface::kRequestVector);
  if (vector.offset != iface::kResidentEntryOffset) return false;
  const auto word = machine.memory().read_word(platform::FarAddress{kSignatureOffset, vector.segment});
  return word && std::find(kSignatures.begin(), kSignatures.end(), *word) != kSignatures.end();
}

// The files the log file must never be: the response file and the files of
// the dictionary this run works on.
bool log_would_replace_an_input(platform::Env& env, const Settings& settings,
                                const std::optional<std::string>& response) {
  // Needs settings.log_file to hold a name, and has to run before the log is created.
  if (response && platform::names_same_file(env, *response, *settings.log_file)) return true;
  for (std::string_view name : {"file.ddf", "field.ddf", "index.ddf", "user.ddf", "attrib.ddf",
                                "view.ddf", "field.old", "user.old", "index.old"}) {
    const std::string path = dictionary::join_dictionary_path(settings.directory, name);
    if (env.file_exists(path) && platform::names_same_file(env, path, *settings.log_file)) {
      return true;
    }
  }
  // Compared as it stands, without the dictionary directory and without asking whether the file
  // exists.
  return platform::names_same_file(env, std::string(kRenameMapName), *settings.log_file);
}

// The directories of the run held by the record manager for as long as the
// run lasts, where their keyed files are on a database server: the host's
// lock on a directory reaches no other machine.  Elsewhere nothing is held.
class ServerHold {
 public:
  explicit ServerHold(recman::Caller& caller) : caller_(caller) {}
  ~ServerHold() {
    for (const std::string& probe : held_) recman::hold_directory(caller_, probe, false);
  }
  ServerHold(const ServerHold&) = delete;
  ServerHold& operator=(const ServerHold&) = delete;

  // False when another run holds the directory of `probe`; a record manager
  // that cannot tell leaves the run to meet its files' own failures.
  bool take(const std::string& probe) {
    const recman::Status st = recman::hold_directory(caller_, probe, true);
    if (st.ok()) held_.push_back(probe);
    return st != recman::status::file_in_use;
  }

 private:
  recman::Caller& caller_;
  std::vector<std::string> held_;
};

// Step 9: the Y/N question, asked until Enter comes with y or n.
bool converting_lorvik_files(UpgradeConsole& console) {
  console.screen("\r\nAre you (or will you be) converting LORVIK files (Y/N)? ");
  // Starts blank, so Enter on the untouched field is neither y nor n and the question stays open.
  std::array<char, 1> answer = {' '};
  std::uint8_t ending;
  for (;;) {
    ending = console.edit_field(answer);
    const char c = answer[0] >= 'A' && answer[0] <= 'Z' ? static_cast<char>(answer[0] + 32)
                                                         : answer[0];
    // A key other than Enter ends the question as well; the answer is then whatever the field
    // holds, and a blank counts as no.
    if (ending != kEnter || c == 'y' || c == 'n') break;
  }
  console.screen("\r\n");
  return answer[0] == 'y' || answer[0] == 'Y';
}

int run(const std::vector<std::string>& parameters, platform::Env& env,
        UpgradeConsole& console, platform::DosMachine& machine, recman::Caller& caller,
        std::string_view started) {
  console.screen(kBanner);
  // Until the switches are read the run has its defaults.
  Session early(Settings{{}, std::string(dictionary::default_owner_name()), {}, kNoGlobalReplacement},
                env, console, caller);
  if (!record_manager_resident(machine)) {
    console.screen("MERVANE not loaded");
    early.close_and_exit(true);
  }
  std::array<std::uint8_t, 5> version{};
  std::uint16_t version_length = version.size();
  KeyedFile none(caller);
  early.call(none, recman::op::version, version, version_length, 0);
  if (version[0] < 4) {
    console.screen("MERVANE 4.00 or later must be loaded");
    early.close_and_exit(true);
  }

  std::optional<std::string> response_name;
  std::string message;
  std::optional<Settings> settings = read_switches(
      parameters, dictionary::default_owner_name(),
      [&](const std::string& name) {
        std::unique_ptr<platform::ReadableFile> file;
        if (!env.open_read(name, &file).is_ok()) return false;
        console.set_response(std::move(file));  // a second /I: replaces the first
        response_name = name;
        return true;
      },
      &message);
  // One run at a time on a dictionary: the lock is taken before anything of
  // it is read (or a log file made), and held until the run has ended.
  platform::DirectoryLock lock;
  if (settings) {
    const std::string probe = dictionary::join_dictionary_path(settings->directory, "file.ddf");
    switch (lock.take(env, probe)) {
      case platform::DirectoryLock::Taken::held:
      case platform::DirectoryLock::Taken::no_directory:  // the opening says so
        break;
      case platform::DirectoryLock::Taken::by_another:
        message = "The dictionary is in use by another run of UPGRADE";
        settings.reset();
        break;
      case platform::DirectoryLock::Taken::failed:
        message = "Unable to lock the dictionary directory (" + shown(lock.error()) + ")";
        settings.reset();
        break;
    }
  }
  ServerHold server_hold(caller);
  if (settings && !server_hold.take(dictionary::join_dictionary_path(settings->directory,
                                                                    "file.ddf"))) {
    message = "The dictionary is in use by another run of UPGRADE";
    settings.reset();
  }
  // The rename map is made in the current directory: two runs there, on
  // two dictionaries, would share it.  (A check-only run keeps its own in
  // its private copy.)
  platform::DirectoryLock map_lock;
  if (settings && !settings->check_only && !server_hold.take(std::string(kRenameMapName))) {
    message = "The current directory is in use by another run of UPGRADE";
    settings.reset();
  }
  if (settings && !settings->check_only && !lock.holds_directory_of(env, kRenameMapName)) {
    switch (map_lock.take(env, kRenameMapName)) {
      case platform::DirectoryLock::Taken::held:
        break;
      case platform::DirectoryLock::Taken::by_another:
        message = "The current directory is in use by another run of UPGRADE";
        settings.reset();
        break;
      case platform::DirectoryLock::Taken::no_directory:
      case platform::DirectoryLock::Taken::failed:
        message = "Unable to lock the current directory (" + shown(map_lock.error()) + ")";
        settings.reset();
        break;
    }
  }
  if (settings && settings->log_file) {
    std::unique_ptr<platform::WritableFile> log;
    std::string kept_as;
    if (log_would_replace_an_input(env, *settings, response_name) ||
        !create_log(env, *settings->log_file, &log, &kept_as).is_ok()) {
      message = "Unable to create log file";
      settings.reset();
    } else {
      console.set_log(std::move(log));
      if (!kept_as.empty()) console.screen("The earlier log is kept as \"" + shown(kept_as) + "\"\r\n");
      console.report(log_header(parameters, *settings, started));
    }
  }
  if (!settings) {
    console.screen(message);
    early.close_and_exit(true);
  }

  // A check-only run works on a private copy of the dictionary (and later
  // of each directory typed at a prompt).
  std::unique_ptr<CheckCopy> check;
  if (settings->check_only) {
    check = std::make_unique<CheckCopy>(env, caller);
    std::string working;
    platform::Status made = check->make();
    if (made.is_ok()) made = check->working_directory(settings->directory, ".ddf", &working);
    if (!made.is_ok()) {
      console.screen("Unable to copy the dictionary for the check: " + shown(made.message()) +
                     "\r\n");
      early.close_and_exit(true);
    }
    settings->directory = working;
  }
  Session session(*settings, env, console, caller);
  session.check_copy = check.get();
  // A signal that ends the run leaves a last line in the log saying where.
  platform::SignalNote note;
  std::string log_host;
  if (!settings->log_file || env.resolve_existing(*settings->log_file, &log_host).is_ok()) {
    if (note.open(log_host).is_ok()) session.interrupt_note = &note;
  }
  session.summary.check_only = settings->check_only;
  platform::TerminalSession terminal_session(console.terminal());

  stop_on_interrupted_conversion(session);
  session.open_dictionary_file(Slot::file, "file", true);
  session.open_dictionary_file(Slot::field, "field", true);
  session.open_dictionary_file(Slot::index, "index", true);

  const dictionary::NameKey defaults_key = dictionary::name_key("Q$Defaults");
  std::uint16_t length = session.defaults_record.size();
  if (session.call(session.file(Slot::file), recman::op::get_equal, session.defaults_record,
                   length, 1, defaults_key) != recman::status::ok) {
    session.defaults_flag = false;
    console.report("No attribute/default conversion necessary.\r\n\r\n");
  }

  ReplacementTable table;
  if (dictionary_phase(session, table) != kPhaseEscaped) {
    session.at_step("at the question about LORVIK files");
    if (converting_lorvik_files(console)) {
      view_phase(session, table);
      layout_phase(session, table);
      command_file_phase(session, table);
    }
  }
  return session.close_and_exit(false);
}

}  // namespace

int run_upgrade(const std::vector<std::string>& parameters, platform::Env& env,
                platform::Console& console, platform::DosMachine& machine,
                platform::Terminal& terminal) {
  return run_upgrade(parameters, env, console, machine, terminal, local_time_text());
}

int run_upgrade(const std::vector<std::string>& parameters, platform::Env& env,
                platform::Console& console, platform::DosMachine& machine,
                platform::Terminal& terminal, std::string_view started) {
  UpgradeConsole upgrade_console(console, terminal);
  recman::Caller caller(recman::kUpgradePolicy, machine);
  int status;
  try {
    status = run(parameters, env, upgrade_console, machine, caller, started);
  } catch (const RunEnded& ended) {
    status = ended.exit_code;
  }
  console.flush();
  return status;
}

}  // namespace lorvik::upgrade
