#include "upgrade/session.h"

#include <algorithm>

#include "dictionary/tables.h"

namespace lorvik::upgrade {

namespace {

constexpr std::string_view kNotFoundText =
    "Dictionary to convert is not found.\r\n\r\n"
    "Either   specify the directory which\r\n"
    "         contains the dictionary, (use /D: parameter)\r\n\r\n"
    "    or   make the directory which contains the\r\n"
    "         dictionary the default directory\r\n\r\n";

// The name NUL-terminated, as the data buffer of open and set owner holds it.
std::vector<std::uint8_t> terminated(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

}  // namespace

Session::Session(Settings settings, platform::Env& env, UpgradeConsole& console,
                 recman::Caller& caller)
    : settings_(std::move(settings)), env_(env), console_(console), caller_(caller) {}

std::string Session::dictionary_path(std::string_view file_name) const {
  return dictionary::join_dictionary_path(settings_.directory, file_name);
}

recman::Status Session::call(KeyedFile& file, std::int16_t operation, std::span<std::uint8_t> data,
                             std::uint16_t& data_length, std::int8_t key_number,
                             std::span<const std::uint8_t> key) {
  if (!key.empty()) {
    file.key.fill(0);
    std::copy_n(key.begin(), std::min(key.size(), file.key.size()), file.key.begin());
  }
  return caller_.record_manager_call(operation, file.position, data, data_length, file.key,
                                     key_number);
}

recman::Status Session::open(KeyedFile& file, std::string_view path, std::string_view owner,
                             std::int8_t mode) {
  file.position.fill(0);
  if (path.size() >= file.key.size()) return recman::status::bad_file_name;
  file.key.fill(0);
  std::copy(path.begin(), path.end(), file.key.begin());
  std::vector<std::uint8_t> data = terminated(owner);
  auto length = static_cast<std::uint16_t>(data.size());
  const recman::Status st = call(file, recman::op::open, data, length, mode);
  file.open = st == recman::status::ok;
  return st;
}

recman::Status Session::close(KeyedFile& file) {
  std::uint16_t length = 0;
  std::array<std::uint8_t, 1> none{};
  const recman::Status st =
      call(file, recman::op::close, std::span<std::uint8_t>(none.data(), 0), length, 0);
  file.open = false;
  return st;
}

recman::Status Session::create(std::string_view path, std::span<std::uint8_t> specification,
                               std::int8_t key_number) {
  KeyedFile scratch;
  if (path.size() >= scratch.key.size()) return recman::status::bad_file_name;
  std::copy(path.begin(), path.end(), scratch.key.begin());
  auto length = static_cast<std::uint16_t>(specification.size());
  return call(scratch, recman::op::create, specification, length, key_number);
}

recman::Status Session::set_owner(KeyedFile& file, std::string_view owner,
                                  std::int8_t access_mode) {
  std::vector<std::uint8_t> data = terminated(owner);
  std::vector<std::uint8_t> key = terminated(owner);
  auto length = static_cast<std::uint16_t>(owner.size());
  return call(file, recman::op::set_owner, data, length, access_mode, key);
}

recman::Status Session::open_dictionary_file(Slot slot, std::string_view name,
                                             bool exit_on_failure) {
  const std::string path = dictionary_path(std::string(name) + ".ddf");
  const recman::Status st = open(file(slot), path, settings_.owner, recman::open_mode::normal);
  if (st == recman::status::ok) return st;
  if (st == recman::status::file_not_found) {
    console_.screen(kNotFoundText);
  } else {
    console_.screen("Unable to open " + std::string(name) +
                    ".ddf, status = " + std::to_string(st.code()) + "\r\n");
  }
  if (exit_on_failure) close_and_exit(true);
  return st;
}

int Session::close_and_exit(bool exit_flag) {
  if (!closed_) {
    closed_ = true;
    console_.screen("\r\n");
    console_.screen("Closing Dictionary Files . . .");
    for (Slot slot : {Slot::file, Slot::field, Slot::index, Slot::defaults, Slot::attrib,
                      Slot::view}) {
      if (file(slot).open) close(file(slot));
    }
    if (file(Slot::rename_map).open) {
      close(file(Slot::rename_map));
      env_.remove(kRenameMapName);
    }
    console_.screen("\r\n");
    if (!console_.close_files()) {
      console_.screen("Unable to write log file\r\n");
      throw RunEnded{1};
    }
  }
  if (exit_flag) throw RunEnded{1};
  return step_failed ? 1 : 0;
}

}  // namespace lorvik::upgrade
