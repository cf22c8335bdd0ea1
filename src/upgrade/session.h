// The state of one UPGRADE run: its settings, its console, its file services,
// the record manager, and the keyed files it holds open, each with its own
// position block and open flag.  Every way out of the run passes through
// close_and_exit, which closes exactly the files whose flag is set.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/signal_cleanup.h"
#include "recman/keyed_file.h"
#include "recman/recman.h"
#include "recman/status.h"
#include "upgrade/console.h"
#include "upgrade/run_summary.h"
#include "upgrade/switches.h"

namespace lorvik::upgrade {

class CheckCopy;
}  // namespace lorvik::upgrade
namespace lorvik::platform {
class SignalNote;
}  // namespace lorvik::platform
namespace lorvik::upgrade {

// close_and_exit with the exit flag ends the run by throwing this; only
// run_upgrade catches it.
struct RunEnded {
  int exit_code;
};

using recman::KeyedFile;
using recman::Status;

// The keyed files of the run, in the order close_and_exit closes them.
enum class Slot { file, field, index, defaults, attrib, view, rename_map };
inline constexpr std::size_t kSlots = 7;

inline constexpr std::string_view kRenameMapName = "ddfchng.mrv";

class Session {
 public:
  Session(Settings settings, platform::Env& env, UpgradeConsole& console,
          recman::Caller& caller);

  const Settings& settings() const { return settings_; }
  platform::Env& env() { return env_; }
  UpgradeConsole& console() { return console_; }
  KeyedFile& file(Slot slot) { return files_[static_cast<std::size_t>(slot)]; }
  recman::Caller& caller() { return caller_; }

  // The dictionary directory joined with a file name (a backslash between
  // them unless the directory is empty, a drive, or ends with one).
  std::string dictionary_path(std::string_view file_name) const;

  // A request on one keyed file with the operation and key number as the
  // step names them.  A non-empty `key` is copied into the file's key buffer
  // first (the rest cleared); an empty one leaves the buffer as the last
  // request left it.
  Status call(KeyedFile& file, std::int16_t operation, std::span<std::uint8_t> data,
              std::uint16_t& data_length, std::int8_t key_number,
              std::span<const std::uint8_t> key = {});

  // A dictionary file ("file", "field", "index") opened with the owner name
  // of the run, open mode 0.  On failure its message on the screen and, with
  // `exit_on_failure`, close_and_exit with the exit flag; the status.
  Status open_dictionary_file(Slot slot, std::string_view name, bool exit_on_failure);

  // The last name of the keyed file at `path` as the directory holds it
  // ("FIELD.OLD" or "field.old"; a keyed file on the database server is held
  // in the catalog's one form, in upper case); empty when no keyed file is
  // there.  The record manager is asked for a file the host does not show.
  std::string stored_keyed_name(std::string_view path);

  // Closes every open keyed file (the rename map is deleted after its close)
  // and the log and response files.  With the exit flag the run ends with
  // exit code 1 (RunEnded); otherwise it returns the exit code: 0, or 1 when
  // the log file could not be written or a step failed without ending the
  // run (`step_failed`).
  int close_and_exit(bool exit_flag);

  // From now on a signal that ends the run removes the rename map and the
  // companion files that stand beside it now: the map never survives a run.
  void remove_rename_map_on_signal();

  // The defaults flag (cleared when the dictionary has no "Q$Defaults") and
  // its FILE.DDF record, kept for the attribute conversion.
  bool defaults_flag = true;
  std::array<std::uint8_t, 97> defaults_record{};
  // The ATTRIB file was created by this run (its attribute records are
  // inserted without a lookup first).
  bool attrib_created = false;
  // A failure that the run reported and went on from (an attribute record
  // not written): the exit code is 1.
  bool step_failed = false;
  // What the run did; written at the close once the dictionary phase began.
  RunSummary summary;

  // A warning of the report, counted for the summary.
  void warning(std::string_view text);

  // The last line of the log when a signal ends the run (none: not kept).
  platform::SignalNote* interrupt_note = nullptr;
  // Where the run stands, for that line: "at the replacement table",
  // "while converting \"REPORTS\\ORDERS.LKC\"".
  void at_step(std::string_view where);

  // The private copy a check-only run works on (none in a real run).
  CheckCopy* check_copy = nullptr;
  // The directory a step works in for `directory`: itself, or in a
  // check-only run its copy with the files `extension` asks for (a copy that
  // cannot be made ends the run).
  std::string working_directory(const std::string& directory, std::string_view extension);
  // A path as messages show it: in a check-only run the real one.
  std::string real_path(std::string_view path) const;
  // Where the rename map is made: "ddfchng.mrv" in the current directory, or
  // in a check-only run in its private directory.
  std::string rename_map_path() const;

 private:
  Settings settings_;
  platform::Env& env_;
  UpgradeConsole& console_;
  recman::Caller& caller_;
  std::vector<KeyedFile> files_;
  bool closed_ = false;
  std::vector<platform::SignalCleanup> rename_map_removals_;
};

}  // namespace lorvik::upgrade
