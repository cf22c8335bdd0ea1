/*
 * Turns a table description held in memory (file record, fields, index rows) into dictionary rows
 * and a keyed file, and takes them away again. For a table that may be partly registered,
 * describe_table finds which rows are stored and register_table adds the others; create_table_file
 * then makes the file itself. In memory an index row's field_id is a position in rows.fields, and
 * only the stored row carries the dictionary id. Field offsets must be set before the file is
 * created, which register_table and define_dictionary_file both do.
 */
#include "upgrade/new_tables.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/bytes.h"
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
    // Note and lvar fields add nothing to the record length; they only make the file
    // variable-length. Sizes 4, note, 2 give a length of 6.
    if (is_variable(f.type)) {
      variable = true;
    } else {
      length = static_cast<std::uint16_t>(length + f.size);
    }
  }
  spec.record_length = length;
  // Bit 0x200 of the length less one decides: 512 gives 511 and a page of 512, 513 gives 512 and a
  // page of 1024.
  spec.page_size = ((length - 1) & 0x200) != 0 ? 1024 : 512;
  spec.file_flags = variable ? recman::FileSpecification::kVariableLength : 0;
  for (const IndexRecord& row : rows.index_rows) {
    // The position is checked by at(), which throws when it is out of range;
    // define_dictionary_file refuses such a row before it gets this far.
    const FieldRecord& field = rows.fields.at(row.field_id);
    recman::KeySegment segment;
    // Offsets count from 0 and key positions from 1, so a field at offset 4 has its segment at 5.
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

// Walks the rows of `slot` that belong to `file_id` (along `key_number`,
// from get equal on the id) and pairs each with the first of the table's own
// rows not yet paired that `same` accepts (`there` by position), handing the
// pair to `take`.  False at a row that pairs with none.
template <typename Record, typename Same, typename Take>
bool match_rows(Session& s, Slot slot, std::int8_t key_number, std::uint16_t file_id,
                std::vector<bool>& there, Same same, Take take) {
  std::array<std::uint8_t, kLongestRecord> record{};
  std::uint16_t length = record.size();
  const auto key = dictionary::id_key(file_id);
  // Get equal finds the first row of the file and get next simply follows the key, so the walk has
  // to stop by itself when another file's id turns up.
  for (recman::Status st = s.call(s.file(slot), op::get_equal, record, length, key_number, key);
       st.ok(); st = s.call(s.file(slot), op::get_next, record, length, key_number)) {
    const Record found =
        Record::decode(std::span(record).first(std::min<std::size_t>(length, Record::kSize)));
    // The call puts the length of the record it read here, so the full buffer size is set again
    // before the next read.
    length = record.size();
    if (found.file_id != file_id) break;
    std::size_t i = 0;
    while (i < there.size() && (there[i] || !same(found, i))) ++i;
    // A row already paired is not offered again, so a second stored copy of the same row ends here
    // too.
    if (i == there.size()) return false;
    there[i] = true;
    take(found, i);
  }
  return true;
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
  // As many records as the highest id means that no id from 1 up is free in between: 5 records
  // with highest id 5 give 6. In this case `start` plays no part.
  if (count == highest) return static_cast<std::uint16_t>(highest + 1);

  // Otherwise the first gap above `start` is sought. With ids 1, 2 and 5 and a start of 0, the
  // reads find 1, then 2, then 5, which is not 3, so 3 is the answer.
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

// Besides the description it returns, this writes into `rows`: the file's id and the id of each
// field found stored. register_table needs those ids to complete the table. When no file of that
// name is stored, `rows` is untouched and the state stays as constructed.
TableDescription describe_table(Session& s, DefinitionRecords& rows) {
  TableDescription d;
  d.field_there.assign(rows.fields.size(), false);
  d.index_there.assign(rows.index_rows.size(), false);
  std::array<std::uint8_t, kLongestRecord> record{};
  std::uint16_t length = record.size();
  const auto name = dictionary::name_key(dictionary::view_of(rows.file.name));
  if (!s.call(s.file(Slot::file), op::get_equal, record, length, 1, name).ok()) return d;
  rows.file.id = dictionary::FileRecord::decode(std::span(record).first(length)).id;
  d.state = TableDescription::State::in_part;

  // The table's own fields at the offsets registering gives them.
  std::vector<std::uint16_t> offsets;
  std::uint16_t running = 0;
  for (const FieldRecord& f : rows.fields) {
    // A variable field is given the running offset but does not move it: sizes 4, note, 2 lie at
    // 0, 4 and 4. register_table counts in the same way, and the two must agree or stored fields
    // would no longer match.
    offsets.push_back(running);
    if (!is_variable(f.type)) running = static_cast<std::uint16_t>(running + f.size);
  }
  const bool own_fields = match_rows<FieldRecord>(
      s, Slot::field, 1, rows.file.id, d.field_there,
      [&](const FieldRecord& found, std::size_t i) {
        const FieldRecord& own = rows.fields[i];
        return found.name == own.name && found.type == own.type && found.offset == offsets[i] &&
               found.size == own.size && found.decimals == own.decimals &&
               found.flags == own.flags;
      },
      [&](const FieldRecord& found, std::size_t i) { rows.fields[i].id = found.id; });
  // The fields must be paired first: a stored index row names its field by dictionary id, and the
  // table's own fields have theirs only once the walk above has copied them in.
  const bool own_index_rows = own_fields && match_rows<IndexRecord>(
      s, Slot::index, 0, rows.file.id, d.index_there,
      [&](const IndexRecord& found, std::size_t i) {
        const IndexRecord& own = rows.index_rows[i];
        return own.number == found.number && own.segment == found.segment &&
               own.flags == found.flags && own.field_id < rows.fields.size() &&
               d.field_there[own.field_id] && rows.fields[own.field_id].id == found.field_id;
      },
      [](const IndexRecord&, std::size_t) {});
  if (!own_index_rows) {  // a row that is none of the table's own
    d.state = TableDescription::State::otherwise;
    return d;
  }
  const auto all = [](const std::vector<bool>& v) {
    return std::all_of(v.begin(), v.end(), [](bool b) { return b; });
  };
  // An empty list counts as complete, so a table without index rows can still be found wholly
  // there.
  if (all(d.field_there) && all(d.index_there)) d.state = TableDescription::State::wholly;
  return d;
}

// The file row goes in first, then the fields, then the index rows, as each later kind needs the
// ids of the earlier one. A failure returns at once and leaves the rows inserted so far in the
// dictionary.
std::int16_t register_table(Session& s, DefinitionRecords& rows, const TableDescription& d) {
  const bool completing = d.state == TableDescription::State::in_part ||
                          d.state == TableDescription::State::wholly;
  if (!completing) {
    rows.file.id = next_free_id(s, 0, Slot::file);
    if (recman::Status st = insert(s, Slot::file, rows.file.encode()); !st.ok()) return st.code();
  }
  std::uint16_t running = 0;
  std::uint16_t previous = 0;
  for (std::size_t i = 0; i < rows.fields.size(); ++i) {
    FieldRecord& field = rows.fields[i];
    field.file_id = rows.file.id;
    // Set for fields already stored as well, since specification_of reads the offsets of all
    // fields afterwards.
    field.offset = running;
    if (!is_variable(field.type)) running = static_cast<std::uint16_t>(running + field.size);
    if (!completing || !d.field_there[i]) {
      // Searching from the id of the field before gives each new field a higher id than its
      // predecessor.
      field.id = next_free_id(s, previous, Slot::field);
      if (recman::Status st = insert(s, Slot::field, field.encode()); !st.ok()) return st.code();
    }
    previous = field.id;
  }
  for (std::size_t i = 0; i < rows.index_rows.size(); ++i) {
    IndexRecord& row = rows.index_rows[i];
    if (row.field_id >= rows.fields.size()) return kIndexRowRefused;
    if (completing && d.index_there[i]) continue;
    // The dictionary id stands in the row only while it is encoded and inserted. The position is
    // put back before the status is looked at, so that `rows` can still be used by
    // specification_of after a success or a refusal.
    const std::uint16_t position = row.field_id;
    row.file_id = rows.file.id;
    row.field_id = rows.fields[position].id;
    const recman::Status st = insert(s, Slot::index, row.encode());
    row.field_id = position;
    if (!st.ok()) return kIndexRowRefused;
  }
  return 0;
}

std::int16_t define_dictionary_file(Session& s, DefinitionRecords& rows, bool register_rows,
                                    std::string_view directory,
                                    const dictionary::TableProtection& protection, Slot slot,
                                    bool* created) {
  if (created != nullptr) *created = false;
  if (register_rows) {
    if (const std::int16_t st = register_table(s, rows, TableDescription{}); st != 0) return st;
  } else {
    // Without registering, the offsets and the range check on field positions are still needed,
    // because specification_of relies on both.
    std::uint16_t running = 0;
    for (FieldRecord& field : rows.fields) {
      field.offset = running;
      if (!is_variable(field.type)) running = static_cast<std::uint16_t>(running + field.size);
    }
    for (const IndexRecord& row : rows.index_rows) {
      if (row.field_id >= rows.fields.size()) return kIndexRowRefused;
    }
  }
  return create_table_file(s, rows, directory, protection, slot, created);
}

std::int16_t create_table_file(Session& s, DefinitionRecords& rows, std::string_view directory,
                               const dictionary::TableProtection& protection, Slot slot,
                               bool* created) {
  if (created != nullptr) *created = false;
  const std::string location = without_blanks(dictionary::view_of(rows.file.location));
  const bool relative = (rows.file.flags & dictionary::file_flags::relative_location) != 0;
  const std::string path = relative && !directory.empty()
                               ? dictionary::join_dictionary_path(directory, location)
                               : location;
  // The file is opened in a local object and moved into the slot only after full success, so a
  // failure leaves whatever the slot held.
  recman::KeyedFile made(s.caller());
  dictionary::TableStep failed = dictionary::TableStep::create;
  const recman::Status st =
      dictionary::create_table(made, path, specification_of(rows), protection, &failed);
  // A failure at the open or set_owner step comes after the file was made, so the caller is told
  // that it exists even though an error status is returned.
  if (created != nullptr) {
    *created = st.ok() || failed == dictionary::TableStep::open ||
               failed == dictionary::TableStep::set_owner;
  }
  if (!st.ok()) return st.code();
  s.file(slot) = std::move(made);
  return 0;
}

std::int16_t complete_protection(Session& s, Slot slot, std::string_view path,
                                 const dictionary::TableProtection& protection) {
  const Status st = s.file(slot).set_owner(protection.owner, protection.access_mode);
  // An owner already set counts as success, which lets this step be repeated on a file that was
  // protected before.
  if (st.ok() || st == recman::status::owner_already_set) return 0;
  s.console().report(">> Unable to set owner for \"" + shown(s.real_path(path)) +
                     "\", status = " + std::to_string(st.code()) + "\r\n");
  return st.code();
}

bool remove_described_rows(Session& s, std::uint16_t file_id) {
  const auto key = dictionary::id_key(file_id);
  std::array<std::uint8_t, kLongestRecord> record{};
  std::uint16_t length = record.size();
  std::uint16_t none = 0;
  // Each turn looks up the first remaining row afresh and erases it, so the erase has the record
  // just read as its current one, along the same key number. If an erase fails, the rows removed
  // before it stay removed.
  for (;;) {
    length = record.size();
    if (!s.call(s.file(Slot::index), op::get_equal, record, length, 0, key).ok()) break;
    if (!s.call(s.file(Slot::index), op::erase, {}, none, 0).ok()) return false;
  }
  for (;;) {
    length = record.size();
    if (!s.call(s.file(Slot::field), op::get_equal, record, length, 1, key).ok()) break;
    // Supplemental index rows share the field table. The loop ends at the first one and leaves it,
    // and what follows it along key 1, in place.
    if (FieldRecord::decode(std::span(record).first(length)).is_supplemental_index()) break;
    if (!s.call(s.file(Slot::field), op::erase, {}, none, 1).ok()) return false;
  }
  return true;
}

bool remove_file_row(Session& s, std::uint16_t file_id) {
  std::array<std::uint8_t, kLongestRecord> record{};
  std::uint16_t length = record.size();
  std::uint16_t none = 0;
  const auto key = dictionary::id_key(file_id);
  // A file row that is not found counts as removed, so a removal can be run again.
  if (!s.call(s.file(Slot::file), op::get_equal, record, length, 0, key).ok()) return true;
  return s.call(s.file(Slot::file), op::erase, {}, none, 0).ok();
}

bool remove_dictionary_rows(Session& s, std::uint16_t file_id) {
  // The file row goes last: if a described row can't be erased, it stays and the table can still
  // be found by name.
  return remove_described_rows(s, file_id) && remove_file_row(s, file_id);
}

bool describes_no_field(Session& s, std::uint16_t file_id) {
  std::array<std::uint8_t, kLongestRecord> record{};
  std::uint16_t length = record.size();
  const auto key = dictionary::id_key(file_id);
  // Only the first row along key 1 is looked at; a supplemental index row in that place counts as
  // having no field, in line with where remove_described_rows stops.
  if (!s.call(s.file(Slot::field), op::get_equal, record, length, 1, key).ok()) return true;
  return FieldRecord::decode(std::span(record).first(length)).is_supplemental_index();
}

void remove_file(Session& s, std::string_view name, Slot slot) {
  // The slot lets go of the file before it is removed from the disk.
  s.file(slot).close();
  // At most the first 65 bytes of the name are used, and blanks are trimmed after the cut, so a
  // blank-filled name field can be passed as it is.
  std::string trimmed = without_blanks(name.substr(0, std::min(name.size(), kLongestRemovedName)));
  const std::string path = s.dictionary_path(trimmed);
  recman::remove_keyed_file(s.caller(), path);
}

}  // namespace lorvik::upgrade
