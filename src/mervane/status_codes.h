// Every status the engine answers, with its meaning: one table.  The numbers
// the programs test (0, 4, 5, 9, 12, 20, 22, 26, 28, 29) keep their meanings;
// every other failure has a number of its own here.  docs/statuses.md lists
// the same table for users.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace lorvik::mervane {

namespace st {
inline constexpr std::int16_t ok = 0;
inline constexpr std::int16_t bad_operation = 1;
inline constexpr std::int16_t io_error = 2;
inline constexpr std::int16_t not_open = 3;
inline constexpr std::int16_t key_not_found = 4;
inline constexpr std::int16_t duplicate_key = 5;
inline constexpr std::int16_t bad_key_number = 6;
inline constexpr std::int16_t no_current_record = 8;
inline constexpr std::int16_t end_of_file = 9;
inline constexpr std::int16_t key_not_modifiable = 10;
inline constexpr std::int16_t bad_file_name = 11;
inline constexpr std::int16_t file_not_found = 12;
inline constexpr std::int16_t disk_full = 18;
inline constexpr std::int16_t not_resident = 20;
inline constexpr std::int16_t key_buffer_short = 21;
inline constexpr std::int16_t data_buffer_short = 22;
inline constexpr std::int16_t position_block_short = 23;
inline constexpr std::int16_t bad_page_size = 24;
inline constexpr std::int16_t cannot_create = 25;
inline constexpr std::int16_t bad_key_count = 26;
inline constexpr std::int16_t bad_record_length = 28;
inline constexpr std::int16_t bad_key_length = 29;
inline constexpr std::int16_t not_a_keyed_file = 30;
inline constexpr std::int16_t bad_data_length = 32;
inline constexpr std::int16_t bad_address = 43;
inline constexpr std::int16_t keys_disagree = 44;
inline constexpr std::int16_t read_only = 46;
inline constexpr std::int16_t bad_collating_sequence = 48;
inline constexpr std::int16_t bad_key_type = 49;
inline constexpr std::int16_t owner_already_set = 50;
inline constexpr std::int16_t bad_owner = 51;
inline constexpr std::int16_t bad_access_mode = 52;
inline constexpr std::int16_t file_exists = 59;
inline constexpr std::int16_t bad_specification = 62;
inline constexpr std::int16_t bad_open_mode = 78;
inline constexpr std::int16_t file_in_use = 85;
inline constexpr std::int16_t newer_schema = 86;
inline constexpr std::int16_t no_write_permission = 94;
inline constexpr std::int16_t read_only_medium = 95;
inline constexpr std::int16_t data_beyond_buffer = 97;
}  // namespace st

struct StatusInfo {
  std::int16_t code;
  std::string_view name;
  std::string_view meaning;
};

inline constexpr std::array kStatusTable{
    StatusInfo{st::ok, "ok", "success"},
    StatusInfo{st::bad_operation, "bad_operation", "the operation code is not one the engine knows"},
    StatusInfo{st::io_error, "io_error", "the file could not be read or written (host I/O failure)"},
    StatusInfo{st::not_open, "not_open",
               "the position block does not belong to a file open in this process"},
    StatusInfo{st::key_not_found, "key_not_found", "no record with that key value"},
    StatusInfo{st::duplicate_key, "duplicate_key",
               "the key value is already present in a key that allows no duplicates"},
    StatusInfo{st::bad_key_number, "bad_key_number", "the key number is not a key of the file"},
    StatusInfo{st::no_current_record, "no_current_record",
               "no current record: update, delete, get position or get next/previous without "
               "a record read before, or the record is gone"},
    StatusInfo{st::end_of_file, "end_of_file", "no further record along the key"},
    StatusInfo{st::key_not_modifiable, "key_not_modifiable",
               "an update would change the value of a key that is not modifiable"},
    StatusInfo{st::bad_file_name, "bad_file_name", "the key buffer holds no usable file name"},
    StatusInfo{st::file_not_found, "file_not_found", "the file does not exist"},
    StatusInfo{st::disk_full, "disk_full",
               "the disk is full (a keyed file on a full disk still opens for reading; its "
               "writes are refused with this status)"},
    StatusInfo{st::not_resident, "not_resident", "the record manager is not resident"},
    StatusInfo{st::key_buffer_short, "key_buffer_short",
               "the key buffer is shorter than the key the operation reads from it"},
    StatusInfo{st::data_buffer_short, "data_buffer_short",
               "the record (or answer) is longer than the data buffer; the part that fits is "
               "returned and the data length says how much"},
    StatusInfo{st::position_block_short, "position_block_short",
               "the position block is shorter than 128 bytes"},
    StatusInfo{st::bad_page_size, "bad_page_size",
               "create: the page size is not a multiple of 512 from 512 to 4096"},
    StatusInfo{st::cannot_create, "cannot_create", "create: the file could not be written"},
    StatusInfo{st::bad_key_count, "bad_key_count",
               "create: bad number of keys or of key segments (1 to 24 keys, 24 segments in all)"},
    StatusInfo{st::bad_record_length, "bad_record_length",
               "create: the record length is 0, or it plus the record overhead does not fit "
               "the page size"},
    StatusInfo{st::bad_key_length, "bad_key_length",
               "create: a key segment's length is bad for its type, the segment is not within "
               "the record, or a key is longer than 255 bytes"},
    StatusInfo{st::not_a_keyed_file, "not_a_keyed_file",
               "the file is not a keyed file of this record manager, or it is damaged"},
    StatusInfo{st::bad_data_length, "bad_data_length",
               "insert/update: the data length is shorter than the fixed record length, or "
               "longer than a variable-length record may be"},
    StatusInfo{st::bad_address, "bad_address", "get direct: no record at that address"},
    StatusInfo{st::keys_disagree, "keys_disagree",
               "verify: a key entry does not agree with its record (the data buffer tells "
               "which)"},
    StatusInfo{st::read_only, "read_only",
               "the file is open read-only (open mode -2, or no owner name for a file that "
               "allows reading without it)"},
    StatusInfo{st::bad_collating_sequence, "bad_collating_sequence",
               "create: a segment is compared through a collating sequence but none follows "
               "the segments (0xAC, name, 256-byte table)"},
    StatusInfo{st::bad_key_type, "bad_key_type", "create: an extended key type the engine does not know"},
    StatusInfo{st::owner_already_set, "owner_already_set",
               "set owner: the file has an owner name already (clear it first)"},
    StatusInfo{st::bad_owner, "bad_owner",
               "the owner name is wrong or missing, or set owner's data and key buffers differ "
               "or are empty"},
    StatusInfo{st::bad_access_mode, "bad_access_mode", "set owner: the access mode is not 0 to 3"},
    StatusInfo{st::file_exists, "file_exists",
               "create with key number -1: a file of that name exists already"},
    StatusInfo{st::bad_specification, "bad_specification",
               "create: the file specification is longer than the data length or the data buffer"},
    StatusInfo{st::bad_open_mode, "bad_open_mode", "open: the open mode is not 1, 0, -1, -2, -3 or -4"},
    StatusInfo{st::file_in_use, "file_in_use",
               "open: the file is open exclusive (open mode -4) elsewhere, or a create "
               "elsewhere is replacing it; open exclusive: the file is open elsewhere; create: "
               "the file is open, in this process or another"},
    StatusInfo{st::newer_schema, "newer_schema",
               "the file was written by a newer release of the engine (schema version unknown)"},
    StatusInfo{st::no_write_permission, "no_write_permission",
               "the user may not write the file or its directory: it opens for reading only, "
               "and writes are refused with this status; open: the user may not read it"},
    StatusInfo{st::read_only_medium, "read_only_medium",
               "the file is on a read-only file system: it opens for reading only, and writes "
               "are refused with this status"},
    StatusInfo{st::data_beyond_buffer, "data_beyond_buffer",
               "the data length is beyond the data buffer the caller mapped"},
};

// The entry of `code`, or nullptr when the engine never answers it.
constexpr const StatusInfo* find_status(std::int16_t code) {
  for (const StatusInfo& info : kStatusTable) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

}  // namespace lorvik::mervane
