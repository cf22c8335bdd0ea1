// The release 4 dictionary records, one reader (decode) and one writer
// (encode) per record, shared by DEFTRANS, UPGRADE and the dictionary builder:
//
//   FileRecord       FILE.DDF    97 bytes
//   FieldRecord      FIELD.DDF   32 bytes (type 255: a supplemental index entry)
//   IndexRecord      INDEX.DDF   10 bytes, one per segment of an index
//   AttributeRecord  ATTRIB.DDF  5-byte header + up to 255 value bytes
//   ViewRecord       VIEW.DDF    22-byte header, payload length, payload, 2 zero bytes
//
// plus the data type codes 0-13 with their texts, the index flags, the file
// flags, the six attribute kinds, and the value forms of the list attributes.
// Integers are little-endian; names are 20 bytes, blank-filled, no NUL.
//
// decode() takes the bytes a read returned: it never reads past the span, and
// bytes the span does not hold count as zero (also in names).  Whether a short
// record is acceptable is the caller's decision (see dictionary.h,
// status::wrong_record_length).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lorvik::dictionary {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kNameLength = 20;
inline constexpr std::size_t kLocationLength = 64;

// A dictionary name: 20 characters, blank-filled on the right.
using Name = std::array<char, kNameLength>;
using Location = std::array<char, kLocationLength>;

// The text cut or blank-filled to the name's width.
Name make_name(std::string_view text);
Location make_location(std::string_view text);
// A fixed-width text without its leading and trailing blanks.
std::string_view trim_blanks(std::string_view text);
std::string_view trim_trailing_blanks(std::string_view text);
// A NUL-terminated copy of a text, for a record manager buffer.
Bytes terminated(std::string_view text);
inline std::string_view view_of(const Name& name) { return {name.data(), name.size()}; }
inline std::string_view view_of(const Location& l) { return {l.data(), l.size()}; }

// Data type codes; the text is also the menu keyword that selects the type.
enum class Type : std::uint8_t {
  string = 0,
  integer = 1,
  float_ = 2,
  date = 3,
  time = 4,
  decimal = 5,
  money = 6,
  logical = 7,
  numeric = 8,
  bfloat = 9,
  lstring = 10,
  zstring = 11,
  note = 12,
  lvar = 13,
};
inline constexpr std::uint8_t kLastTypeCode = 13;
// The data type of a field record that is a supplemental index entry.
inline constexpr std::uint8_t kSupplementalIndexType = 255;

inline constexpr std::uint8_t code_of(Type t) { return static_cast<std::uint8_t>(t); }
// "STRING" ... "LVAR"; empty for a code outside 0-13.
std::string_view type_text(std::uint8_t code);
// STRING, LSTRING, ZSTRING, NOTE and LVAR: the types whose index segments
// have a case question.
bool is_text_type(std::uint8_t code);

// Index flags (INDEX.DDF) = key flags of the file specification.
namespace index_flags {
inline constexpr std::uint16_t duplicates = 0x01;        // whole index; kept on segment 0
inline constexpr std::uint16_t modifiable = 0x02;        // the dictionary's own keys
inline constexpr std::uint16_t attribute_key = 0x04;     // first segment of ATTRIB's key
inline constexpr std::uint16_t next_segment = 0x10;      // another segment follows
inline constexpr std::uint16_t case_insensitive = 0x20;  // through the "UPPER" sequence
inline constexpr std::uint16_t descending = 0x40;
inline constexpr std::uint16_t supplemental = 0x80;
inline constexpr std::uint16_t typed = 0x100;  // extended data type from the field
}  // namespace index_flags
namespace flags = index_flags;

// File flags (FILE.DDF, offset 86).
namespace file_flags {
inline constexpr std::uint8_t relative_location = 0x10;  // relative to the dictionary directory
}

// Attribute kinds, in the order DEFTRANS tries them.
enum class AttributeKind : char {
  heading = 'H',
  mask = 'M',
  default_value = 'D',
  value_list = 'V',
  range_list = 'R',
  character_list = 'C',
};
inline constexpr std::array<AttributeKind, 6> kAttributeKinds = {
    AttributeKind::heading,    AttributeKind::mask,       AttributeKind::default_value,
    AttributeKind::value_list, AttributeKind::range_list, AttributeKind::character_list};
inline constexpr char letter_of(AttributeKind k) { return static_cast<char>(k); }

struct FileRecord {
  static constexpr std::size_t kSize = 97;
  std::uint16_t id = 0;
  Name name = make_name({});
  Location location = make_location({});
  std::uint8_t flags = 0;
  std::array<std::uint8_t, 10> reserved{};

  static FileRecord decode(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> encode() const;
};

struct FieldRecord {
  static constexpr std::size_t kSize = 32;
  std::uint16_t id = 0;       // Qe$Id
  std::uint16_t file_id = 0;  // owning file definition
  Name name = make_name({});  // Qe$Name
  std::uint8_t type = 0;      // a type code, or kSupplementalIndexType
  std::uint16_t offset = 0;   // for a supplemental index entry: its index number
  std::uint16_t size = 0;
  std::uint8_t decimals = 0;  // Qe$Dec
  std::uint16_t flags = 0;    // Qe$Flags

  bool is_supplemental_index() const { return type == kSupplementalIndexType; }
  std::uint16_t supplemental_index_number() const { return offset; }

  static FieldRecord decode(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> encode() const;
};

struct IndexRecord {
  static constexpr std::size_t kSize = 10;
  std::uint16_t file_id = 0;
  std::uint16_t field_id = 0;
  std::uint16_t number = 0;   // index number within the file, from 0
  std::uint16_t segment = 0;  // segment number within the index, from 0
  std::uint16_t flags = 0;    // index_flags

  static IndexRecord decode(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> encode() const;
};

struct AttributeRecord {
  static constexpr std::size_t kHeaderSize = 5;
  static constexpr std::size_t kMaxValue = 255;
  std::uint16_t field_id = 0;  // Qa$ID
  char kind = 0;               // Qa$Type: an AttributeKind letter
  std::uint16_t size = 0;      // Qa$ASize as stored
  Bytes value;                 // Qa$Attrs: the value bytes present, at most `size`

  // True when the record held all `size` value bytes.
  bool complete() const { return value.size() == size; }

  // A record with size = value.size().
  static AttributeRecord make(std::uint16_t field_id, AttributeKind kind, std::string_view value);
  static AttributeRecord decode(std::span<const std::uint8_t> bytes);
  // The header with `size` as stored, then the value bytes.
  Bytes encode() const;
};

// The stored forms of the list attributes.
// V: each value ended by a NUL byte.
std::string encode_value_list(const std::vector<std::string>& values);
// R: each bound ended by a NUL byte, lower then upper.
std::string encode_range_list(const std::vector<std::pair<std::string, std::string>>& ranges);
// C: a single character as itself; a range as first character, NUL, second.
struct CharacterItem {
  char first;
  char last;  // == first for a single character
  CharacterItem(char c) : first(c), last(c) {}  // NOLINT: a single character reads naturally
  CharacterItem(char a, char b) : first(a), last(b) {}
};
std::string encode_character_list(const std::vector<CharacterItem>& items);

// One record of the view table.  Its variable part starts at offset 22 with
// the 16-bit payload length n; the payload follows from offset 24, then two
// zero bytes: n + 26 bytes in all, at most 1024.
struct ViewRecord {
  static constexpr std::size_t kHeaderSize = 22;
  static constexpr std::size_t kMaxSize = 1024;
  static constexpr std::size_t kMaxPayload = kMaxSize - 26;
  Name name = make_name({});  // Qv$Name
  std::uint8_t version = 2;   // Qv$Ver: 1 or 2
  std::uint8_t section = 0;   // Qv$ID: 0 files, 1 fields, 2 expression, 4 continuation, 3 buffer
  std::uint16_t payload_length = 0;  // as stored
  Bytes payload;                     // the payload bytes present, at most payload_length

  static ViewRecord make(std::string_view name, std::uint8_t version, std::uint8_t section,
                         Bytes payload);
  static ViewRecord decode(std::span<const std::uint8_t> bytes);
  // Header, payload_length as stored, the payload bytes, two zero bytes.
  Bytes encode() const;
};

// Little-endian words, as every record stores them; past the end of a short
// record a word reads as 0 (platform::put_u16 writes them).
inline std::uint16_t get_word(std::span<const std::uint8_t> bytes, std::size_t at) {
  const unsigned lo = at < bytes.size() ? bytes[at] : 0u;
  const unsigned hi = at + 1 < bytes.size() ? bytes[at + 1] : 0u;
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

}  // namespace lorvik::dictionary
