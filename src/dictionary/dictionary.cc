#include "dictionary/dictionary.h"

#include <algorithm>
#include <utility>

#include "platform/bytes.h"

namespace lorvik::dictionary {

namespace {

constexpr ReadStatus kShort = status::wrong_record_length;

// Status 0 with fewer bytes than the record needs becomes a length failure.
ReadStatus checked(recman::Status st, std::uint16_t length, std::size_t needed) {
  // A failing status keeps its own code however short the data is: with 32 bytes needed and 10
  // returned, status 0 becomes 230 but status 22 stays 22.
  if (st.ok() && length < needed) return kShort;
  return st;
}

}  // namespace

NameKey name_key(std::string_view name) {
  NameKey key;
  const Name n = make_name(name);
  std::copy(n.begin(), n.end(), key.begin());
  return key;
}

std::array<std::uint8_t, 2> id_key(std::uint16_t id) {
  std::array<std::uint8_t, 2> key{};
  platform::put_u16(key, 0, id);
  return key;
}

// Field id in bytes 0 and 1, then the letter of the kind in byte 2, so the attributes of one field
// share their first two bytes.
std::array<std::uint8_t, 3> attribute_key(std::uint16_t field_id, AttributeKind kind) {
  std::array<std::uint8_t, 3> key{};
  platform::put_u16(key, 0, field_id);
  key[2] = static_cast<std::uint8_t>(letter_of(kind));
  return key;
}

std::array<std::uint8_t, 22> file_field_key(std::uint16_t file_id, std::string_view name) {
  std::array<std::uint8_t, 22> key{};
  platform::put_u16(key, 0, file_id);
  const Name n = make_name(name);
  // The name starts after the two id bytes: 2 + 20 fills the 22 bytes exactly.
  std::copy(n.begin(), n.end(), key.begin() + 2);
  return key;
}

std::uint16_t attribute_read_length(AttributeKind kind) {
  return kind == AttributeKind::heading || kind == AttributeKind::mask ? kHeadingReadLength
                                                                       : kListReadLength;
}

// The initializers stand in the order of the Table enumerators, because table() uses the
// enumerator's value as the index. A new table needs another entry here as well as in kAllTables,
// which sets the array size.
Dictionary::Dictionary(recman::Caller& caller, std::string directory, std::string owner)
    : caller_(caller),
      directory_(std::move(directory)),
      owner_(std::move(owner)),
      tables_{recman::KeyedFile(caller), recman::KeyedFile(caller), recman::KeyedFile(caller),
              recman::KeyedFile(caller), recman::KeyedFile(caller)} {}

recman::Status Dictionary::open_table(Table t) {
  return table(t).open(dictionary_file_name(directory_, t), owner_, recman::open_mode::normal);
}

recman::Status Dictionary::open(Kind kind) {
  for (Table t : {Table::file, Table::field, Table::index}) {
    if (recman::Status st = open_table(t); !st.ok()) return st;
  }
  return kind == Kind::view ? open_table(Table::view) : recman::status::ok;
}

recman::Status Dictionary::open_attributes() {
  // A run that translates many definitions opens the table once.
  if (table(Table::attrib).is_open()) return recman::status::ok;
  return open_table(Table::attrib);
}

void Dictionary::close(Kind kind) {
  for (Table t : {Table::file, Table::field, Table::index, Table::attrib, Table::view}) {
    // The break works because the view table is last in the list; a table placed after it would be
    // skipped for the other kinds.
    if (t == Table::view && kind != Kind::view) break;
    table(t).close();  // DEFTRANS does not look at the status
  }
}

// data_length works both ways: it goes in as the room in the buffer and comes back as the length
// reported, which the read functions then check.
recman::Status Dictionary::call(Table t, std::int16_t operation, std::int8_t key_number,
                                std::span<const std::uint8_t> key, std::span<std::uint8_t> data,
                                std::uint16_t& data_length) {
  return table(t).get(static_cast<recman::Get>(operation), data, data_length, key_number, key);
}

template <class Record>
Read<Record> Dictionary::read_fixed(Table table, std::int16_t operation, std::int8_t key_number,
                                    std::span<const std::uint8_t> key) {
  std::array<std::uint8_t, Record::kSize> data{};
  Read<Record> r;
  r.length = Record::kSize;
  const recman::Status st = call(table, operation, key_number, key, data, r.length);
  // Decoding happens whatever the status, so a caller gets a record even from a failed read and
  // must look at the status first. first() requires the reported length to be no more than kSize.
  r.record = Record::decode(std::span<const std::uint8_t>(data).first(r.length));
  r.status = checked(st, r.length, Record::kSize);
  return r;
}

Read<FileRecord> Dictionary::read_file(std::int16_t operation, std::int8_t key_number,
                                       std::span<const std::uint8_t> key) {
  return read_fixed<FileRecord>(Table::file, operation, key_number, key);
}

Read<FieldRecord> Dictionary::read_field(std::int16_t operation, std::int8_t key_number,
                                         std::span<const std::uint8_t> key) {
  return read_fixed<FieldRecord>(Table::field, operation, key_number, key);
}

Read<IndexRecord> Dictionary::read_index(std::int16_t operation, std::int8_t key_number,
                                         std::span<const std::uint8_t> key) {
  return read_fixed<IndexRecord>(Table::index, operation, key_number, key);
}

Read<AttributeRecord> Dictionary::read_attribute(std::int16_t operation, std::int8_t key_number,
                                                 std::span<const std::uint8_t> key,
                                                 std::uint16_t data_length) {
  Bytes data(data_length, 0);
  Read<AttributeRecord> r;
  r.length = data_length;
  r.status = call(Table::attrib, operation, key_number, key, data, r.length);
  if (!r.status.ok()) return r;
  r.record = AttributeRecord::decode(std::span<const std::uint8_t>(data).first(r.length));
  // Two ways to be short: the fixed header did not arrive whole, or the value is incomplete. The
  // decoded record stays in the result in both cases.
  if (r.length < AttributeRecord::kHeaderSize || !r.record.complete()) r.status = kShort;
  return r;
}

Read<ViewRecord> Dictionary::read_view(std::int16_t operation, std::int8_t key_number,
                                       std::span<const std::uint8_t> key,
                                       std::uint16_t data_length, Bytes* raw) {
  Bytes data(data_length, 0);
  Read<ViewRecord> r;
  r.length = data_length;
  r.status = call(Table::view, operation, key_number, key, data, r.length);
  // Status 22 goes on, since a truncated view still has a usable front part. Other failures return
  // here with an empty record and leave raw untouched.
  if (!r.status.ok() && r.status != recman::status::data_buffer_short) return r;
  data.resize(r.length);
  r.record = ViewRecord::decode(data);
  if (r.status.ok() && r.length < ViewRecord::kHeaderSize) r.status = kShort;
  // The buffer is given away last, after decode has read it.
  if (raw != nullptr) *raw = std::move(data);
  return r;
}

}  // namespace lorvik::dictionary
