// The record manager's statuses: every number a request can answer, with its
// name and meaning, in one table.  The call routine, the engine, mvutil and
// docs/statuses.md all take them from here.  The numbers the programs test
// (0, 4, 5, 9, 12, 20, 22, 26, 28, 29) keep the meanings the programs rely
// on; every other failure has a number of its own.
//
//   recman::Status st = file.get(recman::Get::equal, record, length, 0, key);
//   if (st == recman::status::key_not_found) ...
//   console.write("Mervane Error " + std::to_string(st.code()));
//
// A Status is only ever a record manager status: DOS error codes
// (platform/status.h) and a program's own statuses are types of their own,
// so that a value's meaning travels with it.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace lorvik::recman {

// X(number, name, meaning), in the order of the numbers.
#define LORVIK_RECORD_MANAGER_STATUSES(X)                                                        \
  X(0, ok, "success")                                                                            \
  X(1, bad_operation, "the operation code is not one the engine knows")                          \
  X(2, io_error, "the file could not be read or written (host I/O failure)")                     \
  X(3, not_open, "the position block does not belong to a file open in this process")           \
  X(4, key_not_found, "no record with that key value")                                           \
  X(5, duplicate_key, "the key value is already present in a key that allows no duplicates")    \
  X(6, bad_key_number, "the key number is not a key of the file")                                \
  X(8, no_current_record,                                                                        \
    "no current record: update, delete, get position or get next/previous without a record "    \
    "read before, or the record is gone")                                                        \
  X(9, end_of_file, "no further record along the key")                                           \
  X(10, key_not_modifiable, "an update would change the value of a key that is not modifiable") \
  X(11, bad_file_name, "the key buffer holds no usable file name")                               \
  X(12, file_not_found, "the file does not exist")                                               \
  X(18, disk_full,                                                                               \
    "the disk is full (a keyed file on a full disk still opens for reading; its writes are "     \
    "refused with this status)")                                                                 \
  X(20, not_resident, "the record manager is not resident")                                      \
  X(21, key_buffer_short, "the key buffer is shorter than the key the operation reads from it")  \
  X(22, data_buffer_short,                                                                       \
    "the record (or answer) is longer than the data buffer; the part that fits is returned and " \
    "the data length says how much")                                                             \
  X(23, position_block_short, "the position block is shorter than 128 bytes")                    \
  X(24, bad_page_size, "create: the page size is not a multiple of 512 from 512 to 4096")        \
  X(25, cannot_create, "create: the file could not be written")                                  \
  X(26, bad_key_count,                                                                           \
    "create: bad number of keys or of key segments (1 to 24 keys, 24 segments in all)")         \
  X(28, bad_record_length,                                                                       \
    "create: the record length is 0, or it plus the record overhead does not fit the page size") \
  X(29, bad_key_length,                                                                          \
    "create: a key segment's length is bad for its type, the segment is not within the record, " \
    "or a key is longer than 255 bytes")                                                         \
  X(30, not_a_keyed_file, "the file is not a keyed file of this record manager, or it is damaged") \
  X(32, bad_data_length,                                                                         \
    "insert/update: the data length is shorter than the fixed record length, or longer than a "  \
    "variable-length record may be")                                                             \
  X(43, bad_address, "get direct: no record at that address")                                    \
  X(44, keys_disagree,                                                                           \
    "verify: a key entry does not agree with its record (the data buffer tells which)")         \
  X(46, read_only,                                                                               \
    "the file is open read-only (open mode -2, or no owner name for a file that allows reading " \
    "without it)")                                                                               \
  X(48, bad_collating_sequence,                                                                  \
    "create: a segment is compared through a collating sequence but none follows the segments "  \
    "(0xAC, name, 256-byte table)")                                                              \
  X(49, bad_key_type, "create: an extended key type the engine does not know")                   \
  X(50, owner_already_set, "set owner: the file has an owner name already (clear it first)")    \
  X(51, bad_owner,                                                                               \
    "the owner name is wrong or missing, or set owner's data and key buffers differ or are "     \
    "empty")                                                                                     \
  X(52, bad_access_mode, "set owner: the access mode is not 0 to 3")                             \
  X(59, file_exists, "create with key number -1: a file of that name exists already")            \
  X(62, bad_specification,                                                                       \
    "create: the file specification is longer than the data length or the data buffer")         \
  X(78, bad_open_mode, "open: the open mode is not 1, 0, -1, -2, -3 or -4")                      \
  X(85, file_in_use,                                                                             \
    "open: the file is open exclusive (open mode -4) elsewhere, or a create elsewhere is "       \
    "replacing it; open exclusive: the file is open elsewhere; create: the file is open, in "    \
    "this process or another")                                                                   \
  X(86, newer_schema,                                                                            \
    "the file was written by a newer release of the engine (schema version unknown)")           \
  X(94, no_write_permission,                                                                     \
    "the user may not write the file or its directory: it opens for reading only, and writes "   \
    "are refused with this status; open: the user may not read it")                              \
  X(95, read_only_medium,                                                                        \
    "the file is on a read-only file system: it opens for reading only, and writes are refused " \
    "with this status")                                                                          \
  X(97, data_beyond_buffer, "the data length is beyond the data buffer the caller mapped")

struct StatusInfo {
  std::int16_t code;
  std::string_view name;
  std::string_view meaning;
};

#define LORVIK_STATUS_INFO(number, id, text) StatusInfo{number, #id, text},
inline constexpr std::array kStatusTable{LORVIK_RECORD_MANAGER_STATUSES(LORVIK_STATUS_INFO)};
#undef LORVIK_STATUS_INFO

// The entry of `code`, or nullptr when no request answers it.
constexpr const StatusInfo* find_status(std::int16_t code) {
  for (const StatusInfo& info : kStatusTable) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

// What one request answered.  Made from a number only explicitly, where the
// number comes from the record manager (the status word of a request).
class Status {
 public:
  constexpr Status() = default;
  constexpr explicit Status(std::int16_t code) : code_(code) {}

  constexpr std::int16_t code() const { return code_; }
  constexpr bool ok() const { return code_ == 0; }
  // The table's name and meaning; empty for a number the table lacks.
  constexpr std::string_view name() const {
    const StatusInfo* info = find_status(code_);
    return info != nullptr ? info->name : std::string_view{};
  }
  constexpr std::string_view meaning() const {
    const StatusInfo* info = find_status(code_);
    return info != nullptr ? info->meaning : std::string_view{};
  }

  friend constexpr bool operator==(Status, Status) = default;

 private:
  std::int16_t code_ = 0;
};

// "12 (file_not_found)", for diagnostics and test output.
std::ostream& operator<<(std::ostream& out, Status status);

// The statuses by name: recman::status::end_of_file and so on.
namespace status {
#define LORVIK_STATUS_CONSTANT(number, id, text) inline constexpr Status id{number};
LORVIK_RECORD_MANAGER_STATUSES(LORVIK_STATUS_CONSTANT)
#undef LORVIK_STATUS_CONSTANT
}  // namespace status

// What the table must hold, checked as it is compiled: numbers in ascending
// order (so none is used twice), every name and meaning given, and the
// numbers the programs test where the programs expect them.
namespace table_check {
constexpr bool ascending() {
  for (std::size_t i = 1; i < kStatusTable.size(); ++i) {
    if (kStatusTable[i - 1].code >= kStatusTable[i].code) return false;
  }
  return true;
}
constexpr bool described() {
  for (const StatusInfo& info : kStatusTable) {
    if (info.name.empty() || info.meaning.empty()) return false;
  }
  return true;
}
constexpr bool names_distinct() {
  for (std::size_t i = 0; i < kStatusTable.size(); ++i) {
    for (std::size_t j = i + 1; j < kStatusTable.size(); ++j) {
      if (kStatusTable[i].name == kStatusTable[j].name) return false;
    }
  }
  return true;
}
}  // namespace table_check
static_assert(kStatusTable.front().code == 0, "0 is success and comes first");
static_assert(table_check::ascending(), "status numbers ascend, none used twice");
static_assert(table_check::described(), "every status has a name and a meaning");
static_assert(table_check::names_distinct(), "no name is given to two numbers");
// The programs test these numbers by value (and stored files and peers hold
// them); no renumbering may move them.
static_assert(status::ok.code() == 0 && status::key_not_found.code() == 4 &&
              status::duplicate_key.code() == 5 && status::end_of_file.code() == 9 &&
              status::bad_file_name.code() == 11 && status::file_not_found.code() == 12 &&
              status::not_resident.code() == 20 && status::data_buffer_short.code() == 22 &&
              status::bad_key_count.code() == 26 && status::bad_record_length.code() == 28 &&
              status::bad_key_length.code() == 29);
static_assert(find_status(7) == nullptr && Status(7).name().empty() && Status(7).meaning().empty(),
              "a number the table lacks has no name");

// Statuses of create after which a caller raises the page size by 512 and
// tries again (the specification was refused).
constexpr bool is_specification_refused(Status s) {
  return s == status::bad_key_count || s == status::bad_record_length ||
         s == status::bad_key_length;
}

}  // namespace lorvik::recman
