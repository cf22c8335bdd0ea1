// The stored view: the items of the sections of a view in VIEW.DDF, as the
// writer stores them and the reader takes them back (view_writer.h,
// view_reader.h; the byte layout is docs/view-records.md).
//
//   section 0  files and joins, then the sort definition   exactly 1 record, first
//   section 1  field list, at most 18 entries a record     1 or more
//   section 2  one expression: node array, operand list    1 per computed field, then the restriction
//   section 4  the rest of the operand list before it      0 or more after a 2
//   section 3  the view buffer, in pieces                  1 or more, last
//
// Words are 16-bit little-endian; names are 20 characters, blank-filled.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/records.h"

namespace lorvik::dictionary::view {

enum class Section : std::uint8_t {
  files = 0,
  fields = 1,
  expression = 2,
  buffer = 3,
  continuation = 4,
};

inline constexpr std::size_t kMaxFiles = 8;
inline constexpr std::size_t kMaxSortEntries = 24;
inline constexpr std::size_t kFieldsPerRecord = 18;
inline constexpr std::size_t kVersion1JoinFields = 4;
inline constexpr std::size_t kVersion1Reserved = 16;
inline constexpr std::size_t kMaskLength = 20;
inline constexpr std::size_t kBufferHeaderSize = 5;
// The translator's room for the joined view buffer; a longer one is refused.
inline constexpr std::size_t kMaxBufferSize = 25046;

inline constexpr std::uint8_t kIncludeNullRecords = 0x01;  // join flags bit 0

// Node codes (a negative code reads as its absolute value).
namespace code {
inline constexpr std::int16_t first_comparison = 1;   // EQ ... NOTLIKE: 1 to 11
inline constexpr std::int16_t last_comparison = 11;
inline constexpr std::int16_t operand = 256;
inline constexpr std::int16_t first_operator = 272;   // AND ... MOD: 272 to 279
inline constexpr std::int16_t last_operator = 279;
inline constexpr std::int16_t conditional = 512;
}  // namespace code

// View buffer format flags and summary flags.
namespace format_flag {
inline constexpr std::uint16_t centred = 0x40;
inline constexpr std::uint16_t accepted = 0x100;  // format as offered, mask bytes present
inline constexpr std::uint16_t title = 0x200;
inline constexpr std::uint16_t edit_mask = 0x400;  // mask bytes hold the edit mask
}  // namespace format_flag
namespace summary_flag {
inline constexpr std::uint8_t count = 0x01, sum = 0x02, min = 0x04, max = 0x08, average = 0x10;
}

// One join field of a joined file.
struct JoinField {
  Name file = make_name({});  // version 2: the earlier file that holds the field
  std::uint8_t computed = 0;
  std::uint16_t offset = 0;    // within that file's record
  std::uint8_t used = 0;
  std::uint8_t spare = 0;      // version 2's last byte, carried
};

// One entry of the file list.
struct FileEntry {
  std::uint16_t file_id = 0;  // non-zero; 0 ends the stored list
  Name name = make_name({});
  std::uint8_t join_index = 0;
  std::uint8_t join_flags = 0;
  std::uint8_t null_marker = 0;
  Name join_file = make_name({});  // version 1 only
  // Version 2: as many as stored (none for the first file).  Version 1:
  // exactly 4 for every file after the first.
  std::vector<JoinField> joins;
};

struct SortEntry {
  std::int16_t field_id = 0;  // 0: no dictionary field; -1 ends the stored list
  Name file = make_name({});  // version 2 and field id not 0
  Name field = make_name({});
  std::uint16_t flags = 0;    // low byte the type code; bits 14 and 15 the two answers
  std::uint16_t size = 0;
};
inline constexpr std::uint16_t kSortDescending = 0x4000;      // bit 14
inline constexpr std::uint16_t kSortCaseSensitive = 0x8000;   // bit 15

struct SortDefinition {
  std::uint8_t answer = 0;        // 1: the last sort question is answered NO
  std::uint8_t user_defined = 0;  // non-zero: a field list rather than an index
  std::vector<SortEntry> entries;
};

struct FieldEntry {
  std::uint16_t file_id = 0;   // 0 for a computed field
  std::uint16_t field_id = 0;  // 0 for a computed field
  std::uint16_t size = 0;
  std::uint8_t type = 0;
  std::uint8_t spare = 0;
  std::uint16_t view_offset = 0;
  std::uint16_t offset = 0;
  std::uint8_t flags = 0;
  std::uint8_t decimals = 0;
  Name name = make_name({});  // field name, or the computed field's name
  Name file = make_name({});  // dictionary fields only

  bool computed() const { return field_id == 0; }
  // 34 bytes for a computed field, 54 for a dictionary field.
  std::size_t stored_size() const { return computed() ? 34 : 54; }
};

struct Node {
  std::int16_t code = 0;
  std::int16_t parent = -1;  // -1 at the root
  std::int16_t left = 0;
  std::int16_t right = 0;
};

struct Operand {
  std::int16_t file_id = 0;    // -1 ends the stored list
  std::uint16_t field_id = 0;  // 0: a constant
  std::uint16_t reserved = 0;
  std::uint8_t type = 0;
  std::uint8_t decimals = 0;
  Bytes value;                 // its length is the value length word
  Name file = make_name({});   // field operand, version 2
  Name field = make_name({});  // field operand

  bool constant() const { return field_id == 0; }
  // The bytes the operand takes, end marker not counted.
  std::size_t stored_size(std::uint8_t version) const;
};

struct Expression {
  std::vector<Node> nodes;
  std::vector<Operand> operands;
};

// One entry of the view buffer.
struct BufferEntry {
  std::string heading;  // without its NUL
  std::uint16_t display_length = 0;
  std::int16_t width = 0;  // negative: left-justified
  std::uint16_t format_flags = 0;
  std::uint8_t reserved1 = 0;
  std::uint8_t summary = 0;
  std::uint8_t reserved2 = 0;
  std::array<char, kMaskLength> mask{};  // stored with format flag 0x100 or 0x400
  std::uint8_t reserved3 = 0;

  bool has_mask() const {
    return (format_flags & (format_flag::accepted | format_flag::edit_mask)) != 0;
  }
  std::size_t stored_size() const { return heading.size() + 11 + (has_mask() ? kMaskLength : 0); }
};

struct ViewBuffer {
  std::uint16_t row_width = 0;
  std::uint8_t flag = 0;
  std::vector<BufferEntry> titles;   // the title fields' entries
  std::vector<BufferEntry> columns;  // the others'

  // "LK", row width, flag, the title entries and a 0 byte, the column
  // entries and a 0 byte.
  Bytes encode() const;
};

// A whole view as stored.
struct ViewDefinition {
  Name name = make_name({});
  std::uint8_t version = 2;
  std::vector<FileEntry> files;  // at most 8
  SortDefinition sort;
  std::vector<FieldEntry> fields;
  std::vector<Expression> computed;        // one per computed field, in field order
  std::optional<Expression> restriction;
  Bytes buffer;                            // the view buffer (ViewBuffer::encode())
};

// The entry of the view buffer at `at`; nullopt when it runs past the buffer.
// `at` moves past the entry.
std::optional<BufferEntry> decode_buffer_entry(std::span<const std::uint8_t> buffer,
                                               std::size_t& at);

}  // namespace lorvik::dictionary::view
