// The dictionary tables themselves: their file names on disk, the rule that
// joins a dictionary directory with a table's file name, the description of
// each release 4 table (fields and index rows, as the dictionary describes
// its own tables), and the record manager's file specification (the create
// buffer) derived from such a description.  UPGRADE creates its new tables
// from the same descriptions.
//
//   dictionary_file_name("C:", Table::field)      == "C:field.ddf"
//   dictionary_file_name("\\DICT", Table::file)   == "\\DICT\\file.ddf"
//   dictionary_file_name("\\DICT", Table::view)   == "view.ddf"  (always the current directory)
//   auto spec = file_specification(table_definition(Table::field));
//   auto buffer = spec.encode();                  // 665 bytes for op::create
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/records.h"
#include "recman/file_specification.h"
#include "recman/status.h"

namespace lorvik::dictionary {

enum class Table { file, field, index, attrib, view };
inline constexpr std::array<Table, 5> kAllTables = {Table::file, Table::field, Table::index,
                                                    Table::attrib, Table::view};

// "file", "field", "index", "attrib", "view".
std::string_view table_base_name(Table table);
// "file.ddf" and so on, as the programs name them.
std::string table_file_name(Table table);

// The directory, a backslash unless the directory is empty, ends with a
// backslash or is just a drive and its colon, then `file_name`.
std::string join_dictionary_path(std::string_view directory, std::string_view file_name);
// The path a table is opened by: join_dictionary_path(directory, "file.ddf")
// and so on; the view table is always "view.ddf" in the current directory.
std::string dictionary_file_name(std::string_view directory, Table table);

// One field of a table description; its offset is the running record length
// of the fields before it (NOTE and LVAR fields add nothing to it).
struct FieldDefinition {
  std::string_view name;
  Type type;
  std::uint16_t size;
  std::uint8_t decimals = 0;
};

// One index row (segment) of a table description; the field by its position
// in the field list.
struct IndexRowDefinition {
  std::uint16_t field;
  std::uint16_t number;
  std::uint16_t segment;
  std::uint16_t flags;
};

struct TableDefinition {
  std::string_view name;      // FILE.DDF file name: "Q$File" ...
  std::string_view location;  // "file.ddf" ...
  std::uint8_t file_flags;    // file_flags::relative_location
  std::vector<FieldDefinition> fields;
  std::vector<IndexRowDefinition> index_rows;
};

// The release 4 tables as the dictionary describes them (names "Q$File",
// "Q$Field", "Q$Index", "Q$Attrib", "Q$View").
const TableDefinition& table_definition(Table table);
// The record length of a table's fixed part: 97, 32, 10, 5, 22.
std::uint16_t fixed_record_length(const TableDefinition& definition);
// The offset of each field (the running record length, as above).
std::vector<std::uint16_t> field_offsets(const TableDefinition& definition);

// A description as dictionary records, the way a new table is registered:
// the file record (id 0, the name, the location blank-filled, the flags), the
// field records (ids 0, offsets as above) and the index rows, whose field id
// slot holds the position of the field in the field list.
struct DefinitionRecords {
  FileRecord file;
  std::vector<FieldRecord> fields;
  std::vector<IndexRecord> index_rows;
};
DefinitionRecords definition_records(const TableDefinition& definition);

// The record manager's file specification.
using recman::FileSpecification;
using recman::KeySegment;
using recman::upper_collating_table;
static_assert(FileSpecification::kSegmentContinues == index_flags::next_segment);

// The specification derived from a description: record length the running
// length; page size 512, or 1024 when bit 9 of (record length - 1) is set;
// one segment per index row (position offset + 1, length the field's size,
// the row's flags, the field's type as extended type with index_flags::typed);
// variable-length with a NOTE or LVAR field; the "UPPER" sequence when a row
// is case-insensitive.
FileSpecification file_specification(const TableDefinition& definition);

// Statuses of create after which the page size is raised by 512 and the
// create tried again.
using recman::is_specification_refused;

}  // namespace lorvik::dictionary
