#include "msgbank/help_file.h"

#include <system_error>

#include "msgbank/help_record.h"

namespace lorvik::msgbank {

HelpFile::HelpFile(recman::Caller& record_manager, std::string_view name)
    : record_manager_(record_manager),
      name_(name.begin(), name.end()),
      name_fits_(name.size() <= kMaxNameLength && name.find('\0') == std::string_view::npos) {
  name_.push_back(0);
}

std::int16_t HelpFile::call(std::int16_t operation, std::span<std::uint8_t> data,
                            std::uint16_t& length, std::span<std::uint8_t> key,
                            std::int8_t key_number) {
  return record_manager_.record_manager_call(operation, position_, data, length, key,
                                             key_number);
}

std::int16_t HelpFile::create() {
  if (!name_fits_) return recman::status::bad_file_name;  // as the record manager answers a name that does not fit
  auto specification = help_file_specification();
  std::uint16_t length = static_cast<std::uint16_t>(specification.size());
  recman::PositionBlock scratch{};
  return record_manager_.record_manager_call(recman::op::create, scratch, specification, length,
                                             name_, 0);
}

std::int16_t HelpFile::open(std::int8_t mode) {
  if (!name_fits_) return recman::status::bad_file_name;
  position_.fill(0);
  // No owner name: an empty one, zero-terminated.
  std::array<std::uint8_t, 1> owner{};
  std::uint16_t length = 0;
  const std::int16_t status = call(recman::op::open, owner, length, name_, mode);
  open_ = status == recman::status::ok;
  return status;
}

std::int16_t HelpFile::close() {
  std::array<std::uint8_t, 1> nothing{};
  std::uint16_t length = 0;
  const std::int16_t status = call(recman::op::close, nothing, length, key_, 0);
  open_ = false;
  return status;
}

std::int16_t HelpFile::get_equal(std::int32_t number, std::span<std::uint8_t> buffer,
                                 std::uint16_t& length) {
  key_.fill(0);
  write_number(key_, number);
  length = static_cast<std::uint16_t>(buffer.size());
  return call(recman::op::get_equal, buffer, length, key_, 0);
}

std::int16_t HelpFile::get_first(std::span<std::uint8_t> buffer, std::uint16_t& length) {
  length = static_cast<std::uint16_t>(buffer.size());
  return call(recman::op::get_first, buffer, length, key_, 0);
}

std::int16_t HelpFile::get_next(std::span<std::uint8_t> buffer, std::uint16_t& length) {
  length = static_cast<std::uint16_t>(buffer.size());
  return call(recman::op::get_next, buffer, length, key_, 0);
}

std::int16_t HelpFile::write(std::int16_t operation, std::span<const std::uint8_t> record) {
  // The call lends its buffers to the record manager for writing as well as
  // reading; the record goes through a copy of its own.
  write_buffer_.assign(record.begin(), record.end());
  std::uint16_t length = static_cast<std::uint16_t>(record.size());
  return call(operation, write_buffer_, length, key_, 0);
}

std::int16_t HelpFile::insert(std::span<const std::uint8_t> record) {
  return write(recman::op::insert, record);
}

std::int16_t HelpFile::update(std::span<const std::uint8_t> record) {
  return write(recman::op::update, record);
}

void report_record_manager_error(platform::Console& console, std::string_view operation,
                                 std::string_view name, std::int16_t status) {
  std::string line = " Error ";
  line += operation;
  line += name;
  line += ".  Mervane Status = ";
  line += std::to_string(status);
  line += "\r\n";
  console.write(line);
}

}  // namespace lorvik::msgbank
