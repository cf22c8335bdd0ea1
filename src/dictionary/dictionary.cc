#include "dictionary/dictionary.h"

#include <algorithm>
#include <utility>

#include "platform/bytes.h"

namespace lorvik::dictionary {

namespace {

constexpr std::int16_t kShort = status::wrong_record_length;

// Status 0 with fewer bytes than the record needs becomes a length failure.
std::int16_t checked(std::int16_t st, std::uint16_t length, std::size_t needed) {
  return st == 0 && length < needed ? kShort : st;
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
  std::copy(n.begin(), n.end(), key.begin() + 2);
  return key;
}

std::uint16_t attribute_read_length(AttributeKind kind) {
  return kind == AttributeKind::heading || kind == AttributeKind::mask ? kHeadingReadLength
                                                                       : kListReadLength;
}

Dictionary::Dictionary(recman::Caller& caller, std::string directory, std::string owner)
    : caller_(caller), directory_(std::move(directory)), owner_(std::move(owner)) {}

std::int16_t Dictionary::open_table(Table table) {
  TableHandle& h = handle(table);
  h.position.fill(0);
  h.key.fill(0);
  Bytes owner = terminated(owner_);
  const std::string path = dictionary_file_name(directory_, table);
  const std::size_t n = std::min(path.size(), h.key.size() - 1);
  std::copy_n(path.begin(), n, h.key.begin());
  auto length = static_cast<std::uint16_t>(owner.size());
  const std::int16_t st = caller_.record_manager_call(recman::op::open, h.position, owner, length,
                                                      h.key, recman::open_mode::normal);
  h.opened = st == 0;
  return st;
}

std::int16_t Dictionary::open(Kind kind) {
  for (Table t : {Table::file, Table::field, Table::index}) {
    if (std::int16_t st = open_table(t); st != 0) return st;
  }
  return kind == Kind::view ? open_table(Table::view) : std::int16_t{0};
}

std::int16_t Dictionary::open_attributes() { return open_table(Table::attrib); }

void Dictionary::close(Kind kind) {
  std::array<std::uint8_t, 1> none{};
  for (Table t : {Table::file, Table::field, Table::index, Table::attrib, Table::view}) {
    if (t == Table::view && kind != Kind::view) break;
    TableHandle& h = handle(t);
    std::uint16_t length = 0;
    caller_.record_manager_call(recman::op::close, h.position, std::span<std::uint8_t>(none.data(), 0),
                                length, h.key, 0);
    h.opened = false;
  }
}

std::int16_t Dictionary::call(Table table, std::int16_t operation, std::int8_t key_number,
                              std::span<const std::uint8_t> key, std::span<std::uint8_t> data,
                              std::uint16_t& data_length) {
  TableHandle& h = handle(table);
  if (!key.empty()) {
    h.key.fill(0);
    std::copy_n(key.begin(), std::min(key.size(), h.key.size()), h.key.begin());
  }
  const std::int16_t st =
      caller_.record_manager_call(operation, h.position, data, data_length, h.key, key_number);
  data_length = std::min<std::uint16_t>(data_length, static_cast<std::uint16_t>(data.size()));
  return st;
}

template <class Record>
Read<Record> Dictionary::read_fixed(Table table, std::int16_t operation, std::int8_t key_number,
                                    std::span<const std::uint8_t> key) {
  std::array<std::uint8_t, Record::kSize> data{};
  Read<Record> r;
  r.length = Record::kSize;
  r.status = call(table, operation, key_number, key, data, r.length);
  r.record = Record::decode(std::span<const std::uint8_t>(data).first(r.length));
  r.status = checked(r.status, r.length, Record::kSize);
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
  if (r.status != 0) return r;
  r.record = AttributeRecord::decode(std::span<const std::uint8_t>(data).first(r.length));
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
  if (r.status != 0 && r.status != recman::status::data_buffer_short) return r;
  data.resize(r.length);
  r.record = ViewRecord::decode(data);
  if (r.status == 0 && r.length < ViewRecord::kHeaderSize) r.status = kShort;
  if (raw != nullptr) *raw = std::move(data);
  return r;
}

}  // namespace lorvik::dictionary
