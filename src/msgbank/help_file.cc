/*
 * Narrows a general keyed file to the calls that help messages need, turning message numbers into
 * key bytes and passing the record manager's statuses back. A file is created by name and opened
 * separately, and reading forward starts with get_first or get_equal, from whose record get_next
 * goes on.
 */
#include "msgbank/help_file.h"

#include <array>

#include "msgbank/help_record.h"
#include "recman/file_specification.h"

namespace lorvik::msgbank {

namespace {
constexpr std::size_t kStatBufferSize = 1024;
}  // namespace

HelpFile::HelpFile(recman::Caller& record_manager, std::string_view name)
    : record_manager_(record_manager), name_(name), file_(record_manager) {}

recman::Status HelpFile::create() {
  const auto specification = help_file_specification();
  // This works on the name alone and leaves file_ unopened, so open must follow before records can
  // be inserted.
  return recman::KeyedFile::create(record_manager_, name_, specification, 0);
}

recman::Status HelpFile::open(std::int8_t mode) {
  // No owner name: an empty one.
  return file_.open(name_, "", mode);
}

recman::Status HelpFile::close() { return file_.close(); }

recman::Status HelpFile::get_equal(std::int32_t number, std::span<std::uint8_t> buffer,
                                   std::uint16_t& length) {
  std::array<std::uint8_t, kNumberLength> key{};
  // The key must have the byte order of the record's first four bytes: number 258 becomes 2, 1, 0,
  // 0.
  write_number(key, number);
  return file_.get(recman::Get::equal, buffer, length, 0, key);
}

recman::Status HelpFile::get_first(std::span<std::uint8_t> buffer, std::uint16_t& length) {
  return file_.get(recman::Get::first, buffer, length, 0);
}

recman::Status HelpFile::get_next(std::span<std::uint8_t> buffer, std::uint16_t& length) {
  return file_.get(recman::Get::next, buffer, length, 0);
}

recman::Status HelpFile::insert(std::span<const std::uint8_t> record) {
  return file_.insert(record);
}

recman::Status HelpFile::update(std::span<const std::uint8_t> record) {
  return file_.update(record);
}

recman::Status HelpFile::count_records(std::uint32_t& records, std::uint32_t& key_entries) {
  std::array<std::uint8_t, kStatBufferSize> answer{};
  std::uint16_t length = 0;
  const recman::Status st = file_.stat(answer, length);
  if (!st.ok()) return st;
  recman::FileSpecification spec;
  // Only the bytes that stat filled are decoded. The test for no segments protects the front()
  // below, and both outputs stay untouched on any failure.
  if (recman::decode_file_specification(std::span(answer).first(length), &spec) !=
          recman::SpecDecode::ok ||
      spec.segments.empty()) {
    return recman::status::not_a_keyed_file;
  }
  records = spec.records;
  // The message number is the file's only key, so the first segment's count stands for the whole
  // key.
  key_entries = spec.segments.front().distinct_keys;
  return st;
}

void report_record_manager_error(platform::Console& console, std::string_view operation,
                                 std::string_view name, recman::Status status) {
  std::string line = " Error ";
  // The operation brings its own trailing space, since the name is joined on directly.
  line += operation;
  line += name;
  line += ".  Mervane Status = ";
  line += std::to_string(status.code());
  line += "\r\n";
  console.write(line);
}

}  // namespace lorvik::msgbank
