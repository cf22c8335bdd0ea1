// The release 4 dictionary as a program opens and reads it through the record
// manager: one position block and one key buffer per table, kept here.
//
//   recman::Caller rm(recman::kDeftransPolicy, mervane::resident_machine());
//   Dictionary dict(rm, directory, owner);
//   if (recman::Status st = dict.open(Kind::file_definition); !st.ok()) {
//     // "Unable to open dictionary files.  Mervane Error " + st.code()
//   }
//   auto file = dict.read_file(recman::op::get_equal, 1, name_key("Customers"));
//   auto field = dict.read_field(recman::op::get_equal, 1, id_key(file.record.id));
//   while (field.status.ok() && field.record.file_id == file.record.id) {
//     ...
//     field = dict.read_field(recman::op::get_next, 1);  // from the key just returned
//   }
//   dict.close(Kind::file_definition);
//
// Record manager calls, in order:
//   open(file_definition): open FILE, FIELD, INDEX; open(view): FILE, FIELD,
//   INDEX, VIEW.  Each: op::open, open mode 0, the owner name NUL-terminated
//   in the data buffer (data length: its length + 1), the path
//   (dictionary_file_name) NUL-terminated in the key buffer.  The first
//   failure ends the opening; tables opened before it stay open.
//   open_attributes(): open ATTRIB the same way, unless it is open already.
//   close(kind): op::close to FILE, FIELD, INDEX, ATTRIB, then VIEW for a view,
//   whether opened or not (a table never opened gets its zeroed position
//   block); statuses are not examined.
//   Each read_*: exactly one call with the operation and key number given.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dictionary/records.h"
#include "dictionary/tables.h"
#include "recman/interface.h"
#include "recman/keyed_file.h"
#include "recman/recman.h"

namespace lorvik::dictionary {

// What one read of a table answers: the record manager's status, or the
// dictionary's own finding (230) that a read answered 0 with a record
// shorter than its table's record (or an attribute or view record holding
// fewer value bytes than its length word says).  The decoded record is
// handed back all the same, missing bytes as 0.
class ReadStatus {
 public:
  static constexpr std::int16_t kWrongRecordLength = 230;

  constexpr ReadStatus() = default;
  constexpr ReadStatus(recman::Status status) : code_(status.code()) {}  // NOLINT: every status is one
  static constexpr ReadStatus wrong_record_length() {
    ReadStatus s;
    s.code_ = kWrongRecordLength;
    return s;
  }

  constexpr bool ok() const { return code_ == 0; }
  constexpr bool is_wrong_record_length() const { return code_ == kWrongRecordLength; }
  // The number a message shows: the record manager's status, or 230.
  constexpr std::int16_t code() const { return code_; }
  friend constexpr bool operator==(ReadStatus, ReadStatus) = default;

 private:
  std::int16_t code_ = 0;
};

namespace status {
inline constexpr ReadStatus wrong_record_length = ReadStatus::wrong_record_length();
}  // namespace status

// The translation kinds that open the dictionary.
enum class Kind { file_definition, view };

// The key buffers of the dictionary's keys.
using NameKey = std::array<std::uint8_t, kNameLength>;
NameKey name_key(std::string_view name);                   // blank-filled to 20
std::array<std::uint8_t, 2> id_key(std::uint16_t id);      // file id, field id
std::array<std::uint8_t, 3> attribute_key(std::uint16_t field_id, AttributeKind kind);
std::array<std::uint8_t, 22> file_field_key(std::uint16_t file_id, std::string_view name);

template <class Record>
struct Read {
  ReadStatus status;
  Record record{};
  std::uint16_t length = 0;  // the data length the record manager reported
  bool ok() const { return status.ok(); }
};

// Read lengths of the typed reads.
inline constexpr std::uint16_t kHeadingReadLength = 26;  // H and M
inline constexpr std::uint16_t kListReadLength = 261;    // D, V, R and C
std::uint16_t attribute_read_length(AttributeKind kind);

class Dictionary {
 public:
  // directory: the dictionary directory as given (empty: the current one);
  // owner: the owner name (empty for none).
  Dictionary(recman::Caller& caller, std::string directory, std::string owner);

  // Opens the tables of the kind in order; ok, or the first failing status.
  recman::Status open(Kind kind);
  // Opens the attribute table (nothing when it is open already); ok or its
  // status.
  recman::Status open_attributes();
  // Opens one table; ok or its status.
  recman::Status open_table(Table table);
  // The close requests of the end of a run.
  void close(Kind kind);

  // One get (or any other operation) on a table.  A non-empty key is copied
  // into the table's key buffer first (the rest of the buffer cleared);
  // an empty one leaves the key of the last get there, as get next needs.
  // The data buffer is the record's size (attributes: `data_length` bytes).
  Read<FileRecord> read_file(std::int16_t operation, std::int8_t key_number,
                             std::span<const std::uint8_t> key = {});
  Read<FieldRecord> read_field(std::int16_t operation, std::int8_t key_number,
                               std::span<const std::uint8_t> key = {});
  Read<IndexRecord> read_index(std::int16_t operation, std::int8_t key_number,
                               std::span<const std::uint8_t> key = {});
  // Status 22 (the record is longer than data_length) leaves the record empty.
  Read<AttributeRecord> read_attribute(std::int16_t operation, std::int8_t key_number,
                                       std::span<const std::uint8_t> key,
                                       std::uint16_t data_length);
  // A view record read with `data_length` (44 for lists and lookups, up to
  // 1024 for the sections).  Status 22 hands back the part that fitted;
  // record.payload is as much of the payload as was returned.  `raw` gets the
  // bytes returned (at most data_length).
  Read<ViewRecord> read_view(std::int16_t operation, std::int8_t key_number,
                             std::span<const std::uint8_t> key, std::uint16_t data_length,
                             Bytes* raw = nullptr);

  // A table's open file, for any other request on its position block and
  // key buffer (second_position() gives a second position in it).
  recman::KeyedFile& table(Table table) { return tables_[static_cast<std::size_t>(table)]; }
  recman::Caller& caller() { return caller_; }
  const std::string& directory() const { return directory_; }
  const std::string& owner() const { return owner_; }

 private:
  template <class Record>
  Read<Record> read_fixed(Table table, std::int16_t operation, std::int8_t key_number,
                          std::span<const std::uint8_t> key);
  recman::Status call(Table table, std::int16_t operation, std::int8_t key_number,
                      std::span<const std::uint8_t> key, std::span<std::uint8_t> data,
                      std::uint16_t& data_length);

  recman::Caller& caller_;
  std::string directory_;
  std::string owner_;
  std::array<recman::KeyedFile, kAllTables.size()> tables_;
};

// The owner name DEFTRANS opens the dictionary with and UPGRADE protects the
// files it creates with, unless told otherwise (a build setting).
std::string_view default_owner_name();

}  // namespace lorvik::dictionary
