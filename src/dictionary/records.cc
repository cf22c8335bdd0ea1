/*
 * Turns the dictionary's records into their stored bytes and back, each member at a fixed offset,
 * so the layout does not depend on how the structs are padded in memory. Reading goes through
 * byte_at, get_word, get_chars and tail, which accept a span shorter than the record; writing
 * fills a zeroed buffer already sized for the record, so put_chars makes no bounds test. Length
 * words are carried as stored, which lets a record cut short be decoded and still be told from a
 * whole one. The list encoders build attribute values in which NUL bytes mark the parts.
 */
#include "dictionary/records.h"

#include <algorithm>

#include "platform/bytes.h"

namespace lorvik::dictionary {

namespace {

// Indexed by type code, so the order must follow the Type enumeration. A text left out would still
// compile and leave an empty entry at the end.
constexpr std::array<std::string_view, kLastTypeCode + 1> kTypeTexts = {
    "STRING",  "INTEGER", "FLOAT",   "DATE",    "TIME",    "DECIMAL", "MONEY",
    "LOGICAL", "NUMERIC", "BFLOAT",  "LSTRING", "ZSTRING", "NOTE",    "LVAR"};

template <std::size_t N>
std::array<char, N> blank_filled(std::string_view text) {
  // The array starts uninitialised, so the blanks go in before the text. In 20 places a
  // 4-character name is followed by 16 blanks, and a 25-character one loses its last 5.
  std::array<char, N> out;
  out.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), N), out.begin());
  return out;
}

std::uint8_t byte_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at < bytes.size() ? bytes[at] : std::uint8_t{0};
}

template <std::size_t N>
void get_chars(std::span<const std::uint8_t> bytes, std::size_t at, std::array<char, N>& out) {
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<char>(byte_at(bytes, at + i));
}

template <std::size_t N>
void put_chars(std::span<std::uint8_t> bytes, std::size_t at, const std::array<char, N>& in) {
  for (std::size_t i = 0; i < N; ++i) bytes[at + i] = static_cast<std::uint8_t>(in[i]);
}

// The bytes from `at` on, at most `limit` of them.
Bytes tail(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t limit) {
  // Leaving here keeps the unsigned subtraction below from wrapping when the span ends before
  // `at`.
  if (at >= bytes.size()) return {};
  // With a 12-byte span, `at` 5 and a limit of 10, only 7 bytes remain and 7 are returned.
  const std::size_t n = std::min(limit, bytes.size() - at);
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
}

}  // namespace

Name make_name(std::string_view text) { return blank_filled<kNameLength>(text); }
Location make_location(std::string_view text) { return blank_filled<kLocationLength>(text); }

// The NUL counts in the size, which is one more than the text's.
Bytes terminated(std::string_view text) {
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// The result is a view into the caller's text, which must outlive it. Only blanks are cut: the
// zero bytes that decode puts in a name for missing characters stay.
std::string_view trim_trailing_blanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view trim_blanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return trim_trailing_blanks(text.substr(start));
}

std::string_view type_text(std::uint8_t code) {
  // The range test comes before the lookup, so kSupplementalIndexType (255) answers an empty text
  // instead of indexing beyond the table.
  return code <= kLastTypeCode ? kTypeTexts[code] : std::string_view{};
}

bool is_text_type(std::uint8_t code) {
  // Type has a fixed underlying type, so casting a code outside 0-13 is well defined and simply
  // matches none of the five.
  const Type t = static_cast<Type>(code);
  return t == Type::string || t == Type::lstring || t == Type::zstring || t == Type::note ||
         t == Type::lvar;
}

// File table: id 0, name 2, location 22, flags 86, reserved 87.
FileRecord FileRecord::decode(std::span<const std::uint8_t> bytes) {
  FileRecord r;
  r.id = get_word(bytes, 0);
  get_chars(bytes, 2, r.name);
  get_chars(bytes, 22, r.location);
  r.flags = byte_at(bytes, 86);
  for (std::size_t i = 0; i < r.reserved.size(); ++i) r.reserved[i] = byte_at(bytes, 87 + i);
  return r;
}

std::array<std::uint8_t, FileRecord::kSize> FileRecord::encode() const {
  std::array<std::uint8_t, kSize> out{};
  platform::put_u16(out, 0, id);
  put_chars(out, 2, name);
  put_chars(out, 22, location);
  out[86] = flags;
  // The reserved bytes are written back as they were read, so decoding and encoding a full record
  // gives the same 97 bytes.
  std::copy(reserved.begin(), reserved.end(), out.begin() + 87);
  return out;
}

// Field table: id 0, file id 2, name 4, type 24, offset 25, size 27,
// decimals 29, flags 30.
FieldRecord FieldRecord::decode(std::span<const std::uint8_t> bytes) {
  FieldRecord r;
  r.id = get_word(bytes, 0);
  r.file_id = get_word(bytes, 2);
  get_chars(bytes, 4, r.name);
  r.type = byte_at(bytes, 24);
  // Offset and size start at the odd positions 25 and 27; get_word joins single bytes, so
  // alignment does not matter.
  r.offset = get_word(bytes, 25);
  r.size = get_word(bytes, 27);
  r.decimals = byte_at(bytes, 29);
  r.flags = get_word(bytes, 30);
  return r;
}

std::array<std::uint8_t, FieldRecord::kSize> FieldRecord::encode() const {
  std::array<std::uint8_t, kSize> out{};
  platform::put_u16(out, 0, id);
  platform::put_u16(out, 2, file_id);
  put_chars(out, 4, name);
  out[24] = type;
  platform::put_u16(out, 25, offset);
  platform::put_u16(out, 27, size);
  out[29] = decimals;
  platform::put_u16(out, 30, flags);
  return out;
}

// Index table: file id 0, field id 2, index number 4, segment 6, flags 8.
IndexRecord IndexRecord::decode(std::span<const std::uint8_t> bytes) {
  IndexRecord r;
  r.file_id = get_word(bytes, 0);
  r.field_id = get_word(bytes, 2);
  r.number = get_word(bytes, 4);
  r.segment = get_word(bytes, 6);
  r.flags = get_word(bytes, 8);
  return r;
}

std::array<std::uint8_t, IndexRecord::kSize> IndexRecord::encode() const {
  std::array<std::uint8_t, kSize> out{};
  platform::put_u16(out, 0, file_id);
  platform::put_u16(out, 2, field_id);
  platform::put_u16(out, 4, number);
  platform::put_u16(out, 6, segment);
  platform::put_u16(out, 8, flags);
  return out;
}

// Attribute table: field id 0, kind 2, value size 3, value 5.
AttributeRecord AttributeRecord::make(std::uint16_t field_id, AttributeKind kind,
                                      std::string_view value) {
  AttributeRecord r;
  r.field_id = field_id;
  r.kind = letter_of(kind);
  r.value.assign(value.begin(), value.end());
  r.size = static_cast<std::uint16_t>(r.value.size());
  return r;
}

AttributeRecord AttributeRecord::decode(std::span<const std::uint8_t> bytes) {
  AttributeRecord r;
  r.field_id = get_word(bytes, 0);
  r.kind = static_cast<char>(byte_at(bytes, 2));
  // The stored size is kept even when fewer bytes follow: size 10 with 7 value bytes present makes
  // complete() false.
  r.size = get_word(bytes, 3);
  r.value = tail(bytes, kHeaderSize, r.size);
  return r;
}

Bytes AttributeRecord::encode() const {
  Bytes out(kHeaderSize + value.size());
  platform::put_u16(out, 0, field_id);
  out[2] = static_cast<std::uint8_t>(kind);
  // Writes the stored `size`, not value.size(), so a record that was decoded short keeps its
  // length word.
  platform::put_u16(out, 3, size);
  std::copy(value.begin(), value.end(), out.begin() + kHeaderSize);
  return out;
}

std::string encode_value_list(const std::vector<std::string>& values) {
  std::string out;
  // The values "A" and "BC" become 5 bytes: A, NUL, B, C, NUL. An empty value still leaves its
  // NUL, while an empty list gives an empty text.
  for (const std::string& v : values) {
    out += v;
    out += '\0';
  }
  return out;
}

std::string encode_range_list(const std::vector<std::pair<std::string, std::string>>& ranges) {
  std::string out;
  for (const auto& [low, high] : ranges) {
    out += low;
    out += '\0';
    out += high;
    out += '\0';
  }
  return out;
}

std::string encode_character_list(const std::vector<CharacterItem>& items) {
  std::string out;
  for (const CharacterItem& item : items) {
    out += item.first;
    // The range A to Z followed by a single x gives A, NUL, Z, x. Items have no terminator, so the
    // NUL after a character is what marks a range; a range with equal ends is written as a single
    // character.
    if (item.last != item.first) {
      out += '\0';
      out += item.last;
    }
  }
  return out;
}

// View table: name 0, version 20, section 21, payload length 22, payload 24.
ViewRecord ViewRecord::make(std::string_view name, std::uint8_t version, std::uint8_t section,
                            Bytes payload) {
  ViewRecord r;
  r.name = make_name(name);
  r.version = version;
  r.section = section;
  // Taken before the move below, after which `payload` no longer holds the bytes.
  r.payload_length = static_cast<std::uint16_t>(payload.size());
  r.payload = std::move(payload);
  return r;
}

ViewRecord ViewRecord::decode(std::span<const std::uint8_t> bytes) {
  ViewRecord r;
  get_chars(bytes, 0, r.name);
  r.version = byte_at(bytes, 20);
  r.section = byte_at(bytes, 21);
  r.payload_length = get_word(bytes, 22);
  r.payload = tail(bytes, 24, r.payload_length);
  return r;
}

Bytes ViewRecord::encode() const {
  // 22 header bytes, 2 for the length word, the payload, and 2 that stay zero as its ending: a
  // 100-byte payload makes 126 bytes.
  Bytes out(kHeaderSize + 2 + payload.size() + 2, 0);
  put_chars(out, 0, name);
  out[20] = version;
  out[21] = section;
  platform::put_u16(out, 22, payload_length);
  std::copy(payload.begin(), payload.end(), out.begin() + 24);
  return out;
}

}  // namespace lorvik::dictionary
