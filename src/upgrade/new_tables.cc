#include "upgrade/new_tables.h"

#include <algorithm>
#include <array>
#include <string>

#include "dictionary/dictionary.h"
#include "platform/bytes.h"
#include "recman/companion_files.h"
#include "recman/keyed_file.h"

namespace lorvik::upgrade {

namespace {

namespace op = recman::op;
using dictionary::DefinitionRecords;
using dictionary::FieldRecord;
using dictionary::IndexRecord;

constexpr std::size_t kLongestRecord = 1024;
constexpr std::size_t kStatRecordsOffset = 6;
constexpr std::size_t kLongestRemovedName = 65;

bool is_variable(std::uint8_t type) {
  return type == dictionary::code_of(dictionary::Type::note) ||
         type == dictionary::code_of(dictionary::Type::lvar);
}

// The create buffer the description asks for: the fixed fields' sizes as the
// record length, one segment per index row, the "UPPER" sequence when a row
// is compared through it.
recman::FileSpecification specification_of(const DefinitionRecords& rows) {
  recman::FileSpecification spec;
  std::uint16_t length = 0;
  bool variable = false;
  for (const FieldRecord& f : rows.fields) {
    if (is_variable(f.type)) {
      variable = true;
    } else {
      length = static_cast<std::uint16_t>(length + f.size);
    }
  }
  spec.record_length = length;
  spec.page_size = ((length - 1) & 0x200) != 0 ? 1024 : 512;
  spec.file_flags = variable ? recman::FileSpecification::kVariableLength : 0;
  for (const IndexRecord& row : rows.index_rows) {
    const FieldRecord& field = rows.fields.at(row.field_id);
    recman::KeySegment segment;
    segment.position = static_cast<std::uint16_t>(field.offset + 1);
    segment.length = field.size;
    segment.flags = row.flags;
    if ((row.flags & dictionary::index_flags::typed) != 0) segment.extended_type = field.type;
    if ((row.flags & dictionary::index_flags::case_insensitive) != 0) {
      spec.collating = recman::upper_collating_sequence();
    }
    spec.segments.push_back(segment);
  }
  return spec;
}

template <std::size_t N>
recman::Status insert(Session& s, Slot slot, const std::array<std::uint8_t, N>& record) {
  std::array<std::uint8_t, N> bytes = record;
  std::uint16_t length = N;
  return s.call(s.file(slot), op::insert, bytes, length, 0);
}

std::string without_blanks(std::string_view text) {
  return std::string(dictionary::trim_blanks(text));
}

}  // namespace

std::uint16_t next_free_id(Session& s, std::uint16_t start, Slot table) {
  KeyedFile& file = s.file(table);
  std::array<std::uint8_t, kLongestRecord> record{};
  std::uint16_t length = record.size();
  s.call(file, op::get_last, record, length, 0);
  const std::uint16_t highest = dictionary::get_word(record, 0);
  std::array<std::uint8_t, recman::FileSpecification::kBufferSize> stat{};
  length = stat.size();
  s.call(file, op::stat, stat, length, 0);
  const std::uint32_t count = platform::get_u32(stat, kStatRecordsOffset);
  if (count == highest) return static_cast<std::uint16_t>(highest + 1);

  for (;;) {
    record.fill(0);
    length = record.size();
    const auto key = dictionary::id_key(start);
    if (!s.call(file, op::get_greater, record, length, 0, key).ok()) break;
    const std::uint16_t found = dictionary::get_word(record, 0);
    if (found != static_cast<std::uint16_t>(start + 1)) break;
    start = found;
  }
  return static_cast<std::uint16_t>(start + 1);
}

std::int16_t define_dictionary_file(Session& s, DefinitionRecords& rows, bool register_rows,
                                    std::string_view directory,
                                    const dictionary::TableProtection& protection, Slot slot,
                                    bool* created) {
  if (created != nullptr) *created = false;
  if (register_rows) {
    rows.file.id = next_free_id(s, 0, Slot::file);
    if (recman::Status st = insert(s, Slot::file, rows.file.encode()); !st.ok()) return st.code();
  }
  std::uint16_t running = 0;
  std::uint16_t previous = 0;
  for (FieldRecord& field : rows.fields) {
    if (register_rows) {
      field.id = next_free_id(s, previous, Slot::field);
      previous = field.id;
      field.file_id = rows.file.id;
      field.offset = running;
      if (recman::Status st = insert(s, Slot::field, field.encode()); !st.ok()) return st.code();
    }
    if (!is_variable(field.type)) running = static_cast<std::uint16_t>(running + field.size);
  }
  for (IndexRecord& row : rows.index_rows) {
    if (row.field_id >= rows.fields.size()) return kIndexRowRefused;
    if (!register_rows) continue;
    const std::uint16_t position = row.field_id;
    row.file_id = rows.file.id;
    row.field_id = rows.fields[position].id;
    const recman::Status st = insert(s, Slot::index, row.encode());
    row.field_id = position;
    if (!st.ok()) return kIndexRowRefused;
  }

  const std::string location = without_blanks(dictionary::view_of(rows.file.location));
  const bool relative = (rows.file.flags & dictionary::file_flags::relative_location) != 0;
  const std::string path = relative && !directory.empty()
                               ? dictionary::join_dictionary_path(directory, location)
                               : location;
  recman::KeyedFile made(s.caller());
  dictionary::TableStep failed = dictionary::TableStep::create;
  const recman::Status st =
      dictionary::create_table(made, path, specification_of(rows), protection, &failed);
  if (created != nullptr) {
    *created = st.ok() || failed == dictionary::TableStep::open ||
               failed == dictionary::TableStep::set_owner;
  }
  if (!st.ok()) return st.code();
  s.file(slot) = std::move(made);
  return 0;
}

void remove_dictionary_rows(Session& s, std::uint16_t file_id) {
  const auto key = dictionary::id_key(file_id);
  std::array<std::uint8_t, kLongestRecord> record{};
  std::uint16_t length = record.size();
  std::uint16_t none = 0;
  if (s.call(s.file(Slot::file), op::get_equal, record, length, 0, key).ok()) {
    s.call(s.file(Slot::file), op::erase, {}, none, 0);
  }
  for (;;) {
    length = record.size();
    if (!s.call(s.file(Slot::field), op::get_equal, record, length, 1, key).ok()) break;
    if (FieldRecord::decode(std::span(record).first(length)).is_supplemental_index()) break;
    if (!s.call(s.file(Slot::field), op::erase, {}, none, 1).ok()) break;
  }
  for (;;) {
    length = record.size();
    if (!s.call(s.file(Slot::index), op::get_equal, record, length, 0, key).ok()) break;
    if (!s.call(s.file(Slot::index), op::erase, {}, none, 0).ok()) break;
  }
}

void remove_file(Session& s, std::string_view name, Slot slot) {
  s.file(slot).close();
  std::string trimmed = without_blanks(name.substr(0, std::min(name.size(), kLongestRemovedName)));
  const std::string path = s.dictionary_path(trimmed);
  s.env().remove(path);
  for (const std::string& beside : recman::companion_files(path)) {
    if (s.env().file_exists(beside)) s.env().remove(beside);
  }
}

}  // namespace lorvik::upgrade
