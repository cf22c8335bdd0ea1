/*
 * Holds the keyed files of a run and carries it from opening them to its single way out. Steps
 * reach a file through its slot and send requests with call(); a failure that must end the run
 * goes to close_and_exit, which closes what is open and throws RunEnded. When check_copy is set,
 * the path methods lead steps to the copy while messages still show the real path. The closed_
 * flag makes the closing work happen once, however often close_and_exit is called.
 */
#include "upgrade/session.h"

#include <algorithm>
#include <string>
#include <utility>

#include "dictionary/tables.h"
#include "platform/dos_name.h"
#include "platform/signal_note.h"
#include "recman/companion_files.h"
#include "upgrade/check_copy.h"

namespace lorvik::upgrade {

namespace {

constexpr std::string_view kNotFoundText =
    "Dictionary to convert is not found.\r\n\r\n"
    "Either   specify the directory which\r\n"
    "         contains the dictionary, (use /D: parameter)\r\n\r\n"
    "    or   make the directory which contains the\r\n"
    "         dictionary the default directory\r\n\r\n";

}  // namespace

Session::Session(Settings settings, platform::Env& env, UpgradeConsole& console,
                 recman::Caller& caller)
    : settings_(std::move(settings)), env_(env), console_(console), caller_(caller) {
  // One KeyedFile is made per slot, in enum order, because file() indexes the vector with the
  // slot's number unchecked; a new Slot needs kSlots raised with it.
  files_.reserve(kSlots);
  for (std::size_t i = 0; i < kSlots; ++i) files_.emplace_back(caller_);
}

std::string Session::dictionary_path(std::string_view file_name) const {
  return dictionary::join_dictionary_path(settings_.directory, file_name);
}

Status Session::call(KeyedFile& file, std::int16_t operation, std::span<std::uint8_t> data,
                     std::uint16_t& data_length, std::int8_t key_number,
                     std::span<const std::uint8_t> key) {
  // The buffer is zeroed before the copy so that no bytes of a longer earlier key remain behind a
  // shorter one. A key longer than the buffer is cut to its size.
  if (!key.empty()) {
    file.key().fill(0);
    std::copy_n(key.begin(), std::min(key.size(), file.key().size()), file.key().begin());
  }
  return file.request(operation, data, data_length, key_number);
}

std::string Session::stored_keyed_name(std::string_view path) {
  std::string host;
  // When the host path has no slash, find_last_of gives npos and adding 1 wraps to 0, so the whole
  // name is returned.
  if (env_.resolve_existing(path, &host).is_ok()) return host.substr(host.find_last_of('/') + 1);
  if (!recman::keyed_file_exists(caller_, path)) return {};
  // Backslash, slash and drive colon all end the directory part, so "C:DICT\field.old" gives
  // "FIELD.OLD".
  const std::size_t slash = path.find_last_of("\\/:");
  return platform::to_upper_ascii(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
}

Status Session::open_dictionary_file(Slot slot, std::string_view name, bool exit_on_failure) {
  const std::string path = dictionary_path(std::string(name) + ".ddf");
  const Status st = file(slot).open(path, settings_.owner, recman::open_mode::normal);
  if (st.ok()) return st;
  if (st == recman::status::file_not_found) {
    console_.screen(kNotFoundText);
  } else {
    console_.screen("Unable to open " + std::string(name) + ".ddf, status = " +
                    std::to_string(st.code()) + "\r\n");
  }
  // This call throws, so a failed status is returned only to callers that passed false.
  if (exit_on_failure) close_and_exit(true);
  return st;
}

std::string Session::working_directory(const std::string& directory, std::string_view extension) {
  if (check_copy == nullptr) return directory;
  std::string working;
  const platform::Status s = check_copy->working_directory(directory, extension, &working);
  if (!s.is_ok()) {
    console_.screen("Unable to copy \"" + shown(directory) + "\" for the check: " +
                    shown(s.message()) + "\r\n");
    // This throws RunEnded, so the return below is reached only with a directory that was
    // prepared.
    close_and_exit(true);
  }
  return working;
}

std::string Session::real_path(std::string_view path) const {
  return check_copy == nullptr ? std::string(path) : check_copy->real_path(path);
}

std::string Session::rename_map_path() const {
  return check_copy == nullptr ? std::string(kRenameMapName) : check_copy->rename_map_path();
}

void Session::at_step(std::string_view where) {
  if (interrupt_note != nullptr) {
    interrupt_note->set("\r\n*** The run was interrupted " + std::string(where) + "\r\n");
  }
}

void Session::warning(std::string_view text) {
  ++summary.warnings;
  console_.report(text);
}

int Session::close_and_exit(bool exit_flag) {
  if (!closed_) {
    // Set before any work, so that a second call skips the closing and only throws or returns the
    // exit code.
    closed_ = true;
    at_step("while closing the dictionary files");
    // The summary is taken before the files are closed, so a close refused below is not part of
    // it; that goes into its own report.
    if (summary.started) {
      const std::string text = summary.text();
      if (!console_.log_is_screen()) console_.report(text);
      console_.screen(text);
    }
    console_.screen("\r\n");
    console_.screen("Closing Dictionary Files . . .");
    // A close commits what a batched file still holds: a refused one means
    // writes that were answered as done may not be on disk.
    std::string refused;
    // A refused close is noted and the loop goes on, so that one bad file does not leave the
    // others open. It also sets step_failed, which turns the returned exit code into 1.
    const auto close_slot = [&](Slot slot, std::string_view name) {
      if (const Status st = file(slot).close(); !st.ok()) {
        refused += "Error closing " + std::string(name) + ", status = " +
                   std::to_string(st.code()) + "\r\n";
        step_failed = true;
      }
    };
    constexpr std::pair<Slot, std::string_view> kTables[] = {
        {Slot::file, "file.ddf"},         {Slot::field, "field.ddf"},
        {Slot::index, "index.ddf"},       {Slot::defaults, "defaults.ddf"},
        {Slot::attrib, "attrib.ddf"},     {Slot::view, "view.ddf"}};
    for (const auto& [slot, name] : kTables) {
      if (file(slot).is_open()) close_slot(slot, name);
    }
    // The map is closed before it is deleted, and its signal removals are dropped only after that,
    // so they stay registered while the file may still exist.
    if (file(Slot::rename_map).is_open()) {
      file(Slot::rename_map).close();
      recman::remove_keyed_file(caller_, rename_map_path());
    }
    rename_map_removals_.clear();
    console_.screen("\r\n");
    if (!refused.empty()) console_.report(refused);
    // The log is closed last because the refused closes are still reported to it. If this fails
    // the run ends by RunEnded even when exit_flag is false.
    if (!console_.close_files()) {
      console_.screen("Unable to write log file\r\n");
      throw RunEnded{1};
    }
  }
  if (exit_flag) throw RunEnded{1};
  return step_failed ? 1 : 0;
}

void Session::remove_rename_map_on_signal() {
  const std::string map = rename_map_path();
  // The map itself comes first, then its companions. Names that do not resolve on the host are
  // skipped, so a companion created after this call is not covered.
  std::vector<std::string> names = recman::companion_files(map);
  names.insert(names.begin(), map);
  for (const std::string& name : names) {
    std::string host_path;
    if (!env_.resolve_existing(name, &host_path).is_ok()) continue;
    platform::SignalCleanup removal = platform::SignalCleanup::removal(host_path);
    // The armed removals are moved into the session, which holds them until close_and_exit clears
    // them.
    if (removal.armed()) rename_map_removals_.push_back(std::move(removal));
  }
}

}  // namespace lorvik::upgrade
