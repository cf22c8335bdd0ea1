/*
 * Describes the five dictionary tables as data and derives from a description both the
 * specification that creates the file and the records that describe the table inside the
 * dictionary. table_definition picks the description and field_offsets lays its fields end to end;
 * file_specification and definition_records both use those offsets, so physical keys and described
 * fields agree. The order of the fields matters, because index rows name their field by its
 * position, counted from 0.
 */
#include "dictionary/tables.h"

#include <algorithm>

#include "platform/bytes.h"

namespace lorvik::dictionary {

namespace {

using F = FieldDefinition;
using I = IndexRowDefinition;
namespace fl = index_flags;

// Keys compared as 16-bit integers carry the field's type.
constexpr std::uint16_t kIntegerKey = fl::typed | fl::modifiable;

// The field sizes 2 + 20 + 64 + 1 + 10 make 97, FileRecord::kSize. A change here needs the same
// change in the offsets FileRecord reads and writes.
const TableDefinition kFileTable{
    "Q$File",
    "file.ddf",
    file_flags::relative_location,
    {F{"Qf$Id", Type::integer, 2}, F{"Qf$Name", Type::string, 20},
     F{"Qf$Loc", Type::string, 64}, F{"Qf$Flags", Type::integer, 1},
     F{"Qf$Resv", Type::string, 10}},
    {I{0, 0, 0, kIntegerKey},           // key 0: file id, unique
     I{1, 1, 0, fl::modifiable}},       // key 1: file name, unique
};

// Key 2 lets a name occur in many files, while key 3, without the duplicates flag, holds it to one
// use per file, letter case aside. The two rows of key 3 must stay adjacent, since next_segment
// ties a segment to the one that follows.
const TableDefinition kFieldTable{
    "Q$Field",
    "field.ddf",
    file_flags::relative_location,
    {F{"Qe$Id", Type::integer, 2}, F{"Qe$File", Type::integer, 2},
     F{"Qe$Name", Type::string, 20}, F{"Qe$Type", Type::integer, 1},
     F{"Qe$Offset", Type::integer, 2}, F{"Qe$Size", Type::integer, 2},
     F{"Qe$Dec", Type::integer, 1}, F{"Qe$Flags", Type::integer, 2}},
    {I{0, 0, 0, kIntegerKey},                                        // key 0: field id
     I{1, 1, 0, kIntegerKey | fl::duplicates},                       // key 1: file id
     I{2, 2, 0, fl::case_insensitive | fl::modifiable | fl::duplicates},  // key 2: name
     I{1, 3, 0, fl::next_segment | fl::attribute_key | fl::modifiable},  // key 3: file id
     I{2, 3, 1, fl::case_insensitive | fl::modifiable}},             //        + name
};

const TableDefinition kIndexTable{
    "Q$Index",
    "index.ddf",
    file_flags::relative_location,
    {F{"Qi$File", Type::integer, 2}, F{"Qi$Field", Type::integer, 2},
     F{"Qi$Number", Type::integer, 2}, F{"Qi$Part", Type::integer, 2},
     F{"Qi$Flags", Type::integer, 2}},
    {I{0, 0, 0, kIntegerKey | fl::duplicates},   // key 0: file id
     I{1, 1, 0, kIntegerKey | fl::duplicates}},  // key 1: field id
};

// The fixed part is 2 + 1 + 2 = 5 bytes, AttributeRecord::kHeaderSize, with the value behind it.
// The two-part key has no duplicates flag, so a field has at most one attribute of a kind.
const TableDefinition kAttribTable{
    "Q$Attrib",
    "attrib.ddf",
    file_flags::relative_location,
    {F{"Qa$ID", Type::integer, 2}, F{"Qa$Type", Type::string, 1},
     F{"Qa$ASize", Type::integer, 2}, F{"Qa$Attrs", Type::note, 255}},
    {I{0, 0, 0, fl::next_segment | fl::attribute_key | fl::modifiable},  // key 0: field id
     I{1, 0, 1, fl::modifiable}},                                        //        + kind
};

// Duplicates on the name key let one view spread over several records, told apart by section. The
// size 1002 is what ViewRecord::kMaxSize, 1024, leaves after the 22-byte header.
const TableDefinition kViewTable{
    "Q$View",
    "view.ddf",
    file_flags::relative_location,
    {F{"Qv$Name", Type::string, 20}, F{"Qv$Ver", Type::integer, 1},
     F{"Qv$ID", Type::integer, 1}, F{"Qv$Misc", Type::lvar, 1002}},
    {I{0, 0, 0, fl::case_insensitive | fl::modifiable | fl::duplicates},  // key 0: name
     I{2, 1, 0, fl::modifiable | fl::duplicates}},                        // key 1: section
};

// Fields of these types are left out of the fixed record length and make file_specification set
// kVariableLength.
bool is_variable_type(Type t) { return t == Type::note || t == Type::lvar; }

}  // namespace

std::string_view table_base_name(Table table) {
  switch (table) {
    case Table::file: return "file";
    case Table::field: return "field";
    case Table::index: return "index";
    case Table::attrib: return "attrib";
    case Table::view: return "view";
  }
  return {};
}

std::string table_file_name(Table table) {
  return std::string(table_base_name(table)) + ".ddf";
}

std::string join_dictionary_path(std::string_view directory, std::string_view file_name) {
  std::string path(directory);
  // A bare drive gets no backslash, which would turn its current directory into its root: "C:"
  // gives C:file.ddf, while "DICT" gives DICT\file.ddf. An empty directory leaves the file name
  // alone.
  const bool just_drive = directory.size() == 2 && directory[1] == ':';
  if (!directory.empty() && directory.back() != '\\' && !just_drive) path += '\\';
  path += file_name;
  return path;
}

std::string dictionary_file_name(std::string_view directory, Table table) {
  // The directory is ignored for the view table, whose path is just view.ddf.
  if (table == Table::view) return table_file_name(table);
  return join_dictionary_path(directory, table_file_name(table));
}

const TableDefinition& table_definition(Table table) {
  switch (table) {
    case Table::file: return kFileTable;
    case Table::field: return kFieldTable;
    case Table::index: return kIndexTable;
    case Table::attrib: return kAttribTable;
    case Table::view: break;
  }
  // Reached for the view table and for a value outside the enumeration, so the reference returned
  // always names one of the static descriptions.
  return kViewTable;
}

std::vector<std::uint16_t> field_offsets(const TableDefinition& definition) {
  std::vector<std::uint16_t> offsets;
  std::uint16_t running = 0;
  for (const FieldDefinition& f : definition.fields) {
    offsets.push_back(running);
    // A variable field gets an offset but does not advance the total, so it has to come last: a
    // field after it would get the same offset. The file table's offsets come out as 0, 2, 22, 86
    // and 87.
    if (!is_variable_type(f.type)) running = static_cast<std::uint16_t>(running + f.size);
  }
  return offsets;
}

std::uint16_t fixed_record_length(const TableDefinition& definition) {
  std::uint16_t running = 0;
  for (const FieldDefinition& f : definition.fields) {
    if (!is_variable_type(f.type)) running = static_cast<std::uint16_t>(running + f.size);
  }
  return running;
}

DefinitionRecords definition_records(const TableDefinition& definition) {
  DefinitionRecords out;
  out.file.name = make_name(definition.name);
  out.file.location = make_location(definition.location);
  out.file.flags = definition.file_flags;
  const std::vector<std::uint16_t> offsets = field_offsets(definition);
  for (std::size_t i = 0; i < definition.fields.size(); ++i) {
    const FieldDefinition& f = definition.fields[i];
    FieldRecord r;
    r.name = make_name(f.name);
    r.type = code_of(f.type);
    r.offset = offsets[i];
    r.size = f.size;
    r.decimals = f.decimals;
    out.fields.push_back(r);
  }
  for (const IndexRowDefinition& row : definition.index_rows) {
    // No ids are assigned here, nor for the file and field records above: the file id is 0, and
    // the field id holds the field's position in the definition.
    out.index_rows.push_back(IndexRecord{0, row.field, row.number, row.segment, row.flags});
  }
  return out;
}

FileSpecification file_specification(const TableDefinition& definition) {
  FileSpecification spec;
  spec.record_length = fixed_record_length(definition);
  // Bit 0x200 of the length less one is set for 513 to 1024 bytes, which get 1024-byte pages. The
  // five tables here have at most 97 fixed bytes and start at 512; create_table may raise that.
  spec.page_size = ((spec.record_length - 1) & 0x200) != 0 ? 1024 : 512;
  const bool variable = std::any_of(definition.fields.begin(), definition.fields.end(),
                                    [](const FieldDefinition& f) { return is_variable_type(f.type); });
  spec.file_flags = variable ? FileSpecification::kVariableLength : 0;
  const std::vector<std::uint16_t> offsets = field_offsets(definition);
  // The rows' key and segment numbers are not passed on: the order of the rows and their
  // next_segment flags alone shape the keys, so rows must be listed in key order.
  for (const IndexRowDefinition& row : definition.index_rows) {
    // at() throws if a row names a field the definition does not have.
    const FieldDefinition& field = definition.fields.at(row.field);
    KeySegment s;
    // Key positions count from 1: the field table's name, at offset 4, has position 5.
    s.position = static_cast<std::uint16_t>(offsets.at(row.field) + 1);
    s.length = field.size;
    s.flags = row.flags;
    if ((row.flags & index_flags::typed) != 0) s.extended_type = code_of(field.type);
    if ((row.flags & index_flags::case_insensitive) != 0) {
      // The sequence belongs to the whole specification, so setting it again for a further segment
      // changes nothing.
      spec.collating = recman::upper_collating_sequence();
    }
    spec.segments.push_back(s);
  }
  return spec;
}

}  // namespace lorvik::dictionary
