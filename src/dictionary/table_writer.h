// Creating a new keyed table and filling it: the one way the dictionary's
// tables (and any other table UPGRADE adds: FIELD, USER, ATTRIB, VIEW, the
// rename map) are written.
//
//   recman::KeyedFile file(caller);
//   TableStep failed;
//   recman::Status st = create_table(file, "DICT\\ATTRIB.DDF",
//                                    file_specification(table_definition(Table::attrib)),
//                                    {.owner = "Tz9.w#Pk", .access_mode = 1}, &failed);
//   for (...) if (st.ok()) st = file.insert(record);
//   if (st.ok()) st = file.close();
//
// Requests, in order:
//   op::create with the 665-byte specification, the path in the key buffer,
//   key number 0 (replacing a file of that name).  While the record manager
//   refuses the specification (is_specification_refused: 26, 28, 29) the
//   page size is raised by 512 and the create tried again, up to 4096.
//   op::open with no owner name in the open mode given (accelerated unless
//   told otherwise).
//   op::set_owner with the owner name and access mode, unless the owner is
//   empty.  A failure after the open closes the file again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dictionary/records.h"
#include "dictionary/tables.h"
#include "recman/keyed_file.h"
#include "recman/status.h"

namespace lorvik::dictionary {

// The largest page size tried when the record manager refuses a specification.
inline constexpr std::uint16_t kLargestPageSize = 4096;

// The owner name a new table is protected with, and how it opens.
struct TableProtection {
  std::string owner;            // empty: none
  std::int8_t access_mode = 1;  // 1: without the owner name the file opens read-only
  std::int8_t open_mode = recman::open_mode::accelerated;
};

// Which request of a table's writing failed (for a message).
enum class TableStep { specification, create, open, set_owner, insert, close };
std::string_view step_name(TableStep step);  // "create", "set owner of", ...

// Creates the table at `path` from `spec` and leaves it open in `file`, its
// owner set; or answers the first failing status, `failed` saying where,
// with the file closed.
recman::Status create_table(recman::KeyedFile& file, std::string_view path, FileSpecification spec,
                            const TableProtection& protection, TableStep* failed = nullptr);

// The same from a table's description: created from file_specification().
recman::Status create_table(recman::KeyedFile& file, std::string_view path,
                            const TableDefinition& definition, const TableProtection& protection,
                            TableStep* failed = nullptr);

// create_table, every record inserted in order, and the close.  `failed_record`
// gets the number (from 1) of a record the table refused.
recman::Status write_table(recman::Caller& caller, std::string_view path,
                           const FileSpecification& spec, const TableProtection& protection,
                           std::span<const Bytes> records, TableStep* failed = nullptr,
                           std::size_t* failed_record = nullptr);

}  // namespace lorvik::dictionary
