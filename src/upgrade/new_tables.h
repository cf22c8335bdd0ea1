// New tables of the dictionary (ATTRIB and VIEW): their description
// registered in FILE.DDF, FIELD.DDF and INDEX.DDF, the keyed file created
// from it, and the way back out: a file's rows and its keyed file removed.
//
//   dictionary::DefinitionRecords rows =
//       dictionary::definition_records(dictionary::table_definition(Table::attrib));
//   std::int16_t st = define_dictionary_file(session, rows, /*register=*/true, directory,
//                                            {owner, access_mode, open_mode}, Slot::attrib);
//
// Requests of define_dictionary_file, in order:
//   with the register flag (register_table): next_free_id on FILE.DDF,
//   insert the file row;
//   for each field, next_free_id on FIELD.DDF from the previous id, insert
//   the field row (offset the running record length); each index row
//   inserted with the file's id and its field's id;
//   then the table writer's create (raising the page size by 512 while the
//   specification is refused, up to 4096), open with no owner in the open
//   mode given, set owner.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dictionary/tables.h"
#include "dictionary/table_writer.h"
#include "upgrade/session.h"

namespace lorvik::upgrade {

// define_dictionary_file's answer when an index row was refused.
inline constexpr std::int16_t kIndexRowRefused = 229;

// Registers (with `register_rows`) and creates the table that `rows`
// describes; the index rows' field id slot holds the field's position in
// `rows.fields`.  The assigned ids are written back into `rows` (the index
// rows' field slot back to the position).  The keyed file's path is the
// location joined to `directory` when the file flags have 0x10 and the
// directory is not empty, else the location alone.  On success the new file
// is open in `slot` with its owner set.  0, the status of the failing insert
// or create (or open, set owner), or kIndexRowRefused.  `created` tells
// whether the create itself succeeded, so that a caller cleaning up after a
// later failure deletes only a file this run made.
std::int16_t define_dictionary_file(Session& session, dictionary::DefinitionRecords& rows,
                                    bool register_rows, std::string_view directory,
                                    const dictionary::TableProtection& protection, Slot slot,
                                    bool* created = nullptr);

// How far the dictionary describes a new table already: not at all; in
// part or wholly (every row it holds for the file is one of the table's
// own: what a run cut while registering, or while taking the rows out
// again, leaves); or otherwise (a row that is none of them: the
// description is someone else's and is left as it stands).
struct TableDescription {
  enum class State { no, in_part, wholly, otherwise };
  State state = State::no;
  std::vector<bool> field_there;  // by position in the table's fields
  std::vector<bool> index_there;  // by position in its index rows
};

// Looks up the table's file row by name (FILE.DDF key 1), then its FIELD.DDF
// rows (key 1) and INDEX.DDF rows (key 0).  The ids of the rows found are
// written into `rows`.
TableDescription describe_table(Session& session, dictionary::DefinitionRecords& rows);

// Registers what `description` lacks: the file row (with the first free
// id) unless it is there, then each missing field (next_free_id from the
// previous field's id, at the running offset) and each missing index row,
// in the table's order.  0, the status of the failing insert, or
// kIndexRowRefused.
std::int16_t register_table(Session& session, dictionary::DefinitionRecords& rows,
                            const TableDescription& description);

// Creates the keyed file of a registered table (see define_dictionary_file).
std::int16_t create_table_file(Session& session, dictionary::DefinitionRecords& rows,
                               std::string_view directory,
                               const dictionary::TableProtection& protection, Slot slot,
                               bool* created = nullptr);

// Gives the table open in `slot`, which this run or an earlier one created,
// its owner name if it has none: a run cut between a table's create and its
// owner name left it without one.  0 when it has one now (the same or
// another: a table that has an owner name keeps it), else the status of
// the set owner, which is reported as ">> Unable to set owner for "PATH",
// status = n".
std::int16_t complete_protection(Session& session, Slot slot, std::string_view path,
                                 const dictionary::TableProtection& protection);

// A free identifier of FILE.DDF or FIELD.DDF (key 0): one above the highest
// when the ids run from 1 without a gap, else the first gap above `start`.
std::uint16_t next_free_id(Session& session, std::uint16_t start, Slot table);

// Deletes the INDEX.DDF rows of `file_id`, its FIELD.DDF rows (stopping at
// a supplemental index entry, type 255, which stays with those after it)
// and, last, its FILE.DDF row: cut at any point, the dictionary never holds
// rows of a file it no longer describes.  A delete the record manager
// refuses ends the removal there (the FILE.DDF row stays); false then.
bool remove_dictionary_rows(Session& session, std::uint16_t file_id);
// Its two halves: the INDEX.DDF and FIELD.DDF rows, and the FILE.DDF row.
bool remove_described_rows(Session& session, std::uint16_t file_id);
bool remove_file_row(Session& session, std::uint16_t file_id);
// True when FIELD.DDF holds no ordinary row of the file (what removing its
// rows leaves).
bool describes_no_field(Session& session, std::uint16_t file_id);

// Closes `slot` and deletes the keyed file `name` (without leading and
// trailing blanks, at most 65 characters) in the dictionary directory,
// unchecked, with what the engine keeps beside it.
void remove_file(Session& session, std::string_view name, Slot slot);

}  // namespace lorvik::upgrade
