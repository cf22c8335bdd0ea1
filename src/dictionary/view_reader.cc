/*
 * Reads a stored view back into a ViewDefinition, one record at a time. read_view() sets the
 * order: files and sort, fields, expressions, buffer. ViewReader::read_section() fetches a record
 * from its ViewRecordSource and places the cursor that the small readers advance; when they run
 * out of bytes, the entry readers answer kDamaged. A record of another section counts as end of
 * file and is put back by stepping the source backwards, so optional sections are found by trying.
 * Calls must follow the stored order.
 */
#include "dictionary/view_reader.h"

#include <algorithm>

#include "recman/file_specification.h"

namespace lorvik::dictionary::view {

namespace {

namespace op = recman::op;
namespace rm_status = recman::status;

// The name takes bytes 0 to 19, the version is byte 20, the section byte 21 and the payload length
// the word at 22.
constexpr std::size_t kPayloadOffset = 24;
constexpr std::uint8_t kNameKeyNumber = 0;

bool same_name_any_case(std::span<const std::uint8_t> record, const NameKey& key) {
  const auto& upper = recman::upper_collating_table();
  if (record.size() < kNameLength) return false;
  for (std::size_t i = 0; i < kNameLength; ++i) {
    if (upper[record[i]] != upper[key[i]]) return false;
  }
  return true;
}

}  // namespace

std::int16_t DictionaryViewRecords::get(std::int16_t operation, const NameKey& key,
                                        Bytes& record) {
  // The steps go on from the source's current position, so only get_equal passes a key.
  std::span<const std::uint8_t> k;
  if (operation == op::get_equal) k = key;
  const auto read = dict_.read_view(operation, kNameKeyNumber, k, kRecordBufferSize, &record);
  return read.status.code();
}

// The key is ignored and get_equal goes to the first record, so the list must hold a single view
// in stored order. A step past either end leaves the position as it was.
std::int16_t MemoryViewRecords::get(std::int16_t operation, const NameKey&, Bytes& record) {
  if (operation == op::get_equal) {
    if (records_.empty()) return rm_status::key_not_found.code();
    at_ = 0;
  } else if (operation == op::get_next) {
    if (!positioned_ || at_ + 1 >= records_.size()) return rm_status::end_of_file.code();
    ++at_;
  } else if (operation == op::get_previous) {
    if (!positioned_ || at_ == 0) return rm_status::end_of_file.code();
    --at_;
  } else {
    return 1;
  }
  positioned_ = true;
  record = records_[at_];
  if (record.size() > kRecordBufferSize) {
    record.resize(kRecordBufferSize);
    return rm_status::data_buffer_short.code();
  }
  return 0;
}

ViewReader::ViewReader(ViewRecordSource& source, std::string_view view_name)
    : source_(source), key_(name_key(view_name)) {}

// Returns 0 with the cursor at the payload, or a status with the record empty. A missing key,
// another view's name and another section all give end_of_file, so callers have one test for "not
// there".
std::int16_t ViewReader::read_section(Section wanted, bool first) {
  record_.clear();
  at_ = 0;
  const std::int16_t st = source_.get(first ? op::get_equal : op::get_next, key_, record_);
  if (st != 0) {
    record_.clear();
    return st == rm_status::key_not_found.code() ? rm_status::end_of_file.code() : st;
  }
  if (record_.size() < kPayloadOffset || !same_name_any_case(record_, key_)) {
    record_.clear();
    return rm_status::end_of_file.code();
  }
  const std::uint8_t version = record_[20];
  if (version != 1 && version != 2) {
    record_.clear();
    return kBadVersion;
  }
  if (record_[21] != static_cast<std::uint8_t>(wanted)) {
    record_.clear();
    if (!first) {
      Bytes again;
      // Steps back so that the next get_next returns this record again. With records of sections
      // 0, 1 and 3, asking for 2 reads the third and returns to the second; asking for 3 then gets
      // the third.
      source_.get(op::get_previous, key_, again);
    }
    return rm_status::end_of_file.code();
  }
  version_ = version;
  at_ = kPayloadOffset;
  return 0;
}

Name ViewReader::record_name() const {
  Name n = make_name({});
  for (std::size_t i = 0; i < kNameLength && i < record_.size(); ++i) {
    n[i] = static_cast<char>(record_[i]);
  }
  return n;
}

// The length word is capped by what was read: a 40-byte record whose word says 100 yields 16
// bytes.
std::span<const std::uint8_t> ViewReader::payload() const {
  if (record_.size() <= kPayloadOffset) return {};
  const std::size_t stored = get_word(record_, 22);
  const std::size_t present = record_.size() - kPayloadOffset;
  return std::span<const std::uint8_t>(record_).subspan(kPayloadOffset, std::min(stored, present));
}

bool ViewReader::take(std::size_t n, std::span<const std::uint8_t>& item) {
  // The first test keeps the unsigned subtraction from wrapping. `item` points into record_, so it
  // is good only until the next read_section().
  if (at_ > record_.size() || record_.size() - at_ < n) return false;
  item = std::span<const std::uint8_t>(record_).subspan(at_, n);
  at_ += n;
  return true;
}

bool ViewReader::byte(std::uint8_t& b) {
  std::span<const std::uint8_t> item;
  if (!take(1, item)) return false;
  b = item[0];
  return true;
}

bool ViewReader::word(std::uint16_t& w) {
  std::span<const std::uint8_t> item;
  if (!take(2, item)) return false;
  w = get_word(item, 0);
  return true;
}

bool ViewReader::name(Name& n) {
  std::span<const std::uint8_t> item;
  if (!take(kNameLength, item)) return false;
  std::copy(item.begin(), item.end(), n.begin());
  return true;
}

bool ViewReader::skip(std::size_t n) {
  std::span<const std::uint8_t> item;
  return take(n, item);
}

std::int16_t ViewReader::fit(std::size_t n) {
  // Strictly less: an item that would end exactly at the record's end is taken from the
  // continuation. At offset 96 of 100 bytes, three bytes are read here but four from the next
  // record. Items are not split, and the rest of the old record is dropped.
  if (at_ + n < record_.size()) return 0;
  const std::int16_t st = read_section(Section::continuation, false);
  if (st == rm_status::end_of_file.code()) return kDamaged;
  if (st != 0) return st;
  return at_ + n <= record_.size() ? std::int16_t{0} : kDamaged;
}

std::int16_t ViewReader::read_file_entry(FileEntry& e, bool first) {
  e = FileEntry{};
  if (!word(e.file_id)) return kDamaged;
  if (e.file_id == 0) return 0;
  std::uint8_t count = 0;
  if (!name(e.name) || !byte(e.join_index) || !byte(e.join_flags) || !byte(e.null_marker)) {
    return kDamaged;
  }
  if (version_ == 2) {
    if (!byte(count)) return kDamaged;
  } else {
    count = static_cast<std::uint8_t>(kVersion1JoinFields);
    if (!name(e.join_file)) return kDamaged;
    if (first && !skip(kVersion1Reserved)) return kDamaged;
  }
  // The first file has none before it to join to, so no join fields are read, whatever the count
  // says.
  if (first) return 0;
  e.joins.resize(count);
  for (JoinField& j : e.joins) {
    if (version_ == 2 && !name(j.file)) return kDamaged;
    if (!byte(j.computed) || !word(j.offset) || !byte(j.used)) return kDamaged;
    if (version_ == 2 && !byte(j.spare)) return kDamaged;
  }
  return 0;
}

std::int16_t ViewReader::read_sort_head(SortDefinition& sort) {
  if (!byte(sort.answer) || !byte(sort.user_defined)) return kDamaged;
  return 0;
}

std::int16_t ViewReader::read_sort_entry(SortEntry& e) {
  e = SortEntry{};
  std::uint16_t id = 0;
  if (!word(id)) return kDamaged;
  e.field_id = static_cast<std::int16_t>(id);
  if (e.field_id == -1) return 0;
  // Version 1 entries and those with field id 0 have no file name and take 26 bytes instead of 46.
  if (version_ == 2 && e.field_id != 0 && !name(e.file)) return kDamaged;
  if (!name(e.field) || !word(e.flags) || !word(e.size)) return kDamaged;
  return 0;
}

std::int16_t ViewReader::read_field_entry(FieldEntry& e) {
  e = FieldEntry{};
  if (!word(e.file_id)) return kDamaged;
  if (e.file_id == 0xFFFF) return 0;
  if (!word(e.field_id) || !word(e.size) || !byte(e.type) || !byte(e.spare) ||
      !word(e.view_offset) || !word(e.offset) || !byte(e.flags) || !byte(e.decimals) ||
      !name(e.name)) {
    return kDamaged;
  }
  if (!e.computed()) {
    if (!name(e.file)) return kDamaged;
  }
  return 0;
}

// The whole node array must lie in the section 2 record, as word() does not move on to a
// continuation. The end marker is tested before the sign is dropped, so -1 ends the list while
// -274 reads as 274.
std::int16_t ViewReader::read_nodes(std::vector<Node>& nodes) {
  nodes.clear();
  for (;;) {
    std::uint16_t code = 0;
    if (!word(code)) return kDamaged;
    if (code == 0xFFFF) return 0;
    std::uint16_t parent = 0, left = 0, right = 0;
    if (!word(parent) || !word(left) || !word(right)) return kDamaged;
    Node n;
    const int c = static_cast<std::int16_t>(code);
    n.code = static_cast<std::int16_t>(c < 0 ? -c : c);  // -32768 stays as it is
    n.parent = static_cast<std::int16_t>(parent);
    n.left = static_cast<std::int16_t>(left);
    n.right = static_cast<std::int16_t>(right);
    nodes.push_back(n);
  }
}

// Each item passes fit() before it is read, so an operand may break between two items and go on in
// a section 4 record, but not within an item. A file id of -1 is the end marker and leaves the
// rest at its defaults.
std::int16_t ViewReader::read_operand(Operand& o) {
  o = Operand{};
  std::uint16_t w = 0;
  auto item_word = [&](std::uint16_t& out) -> std::int16_t {
    if (const std::int16_t st = fit(2); st != 0) return st;
    return word(out) ? std::int16_t{0} : kDamaged;
  };
  auto item_byte = [&](std::uint8_t& out) -> std::int16_t {
    if (const std::int16_t st = fit(1); st != 0) return st;
    return byte(out) ? std::int16_t{0} : kDamaged;
  };
  auto item_name = [&](Name& out) -> std::int16_t {
    if (const std::int16_t st = fit(kNameLength); st != 0) return st;
    return name(out) ? std::int16_t{0} : kDamaged;
  };
  if (const std::int16_t st = item_word(w); st != 0) return st;
  o.file_id = static_cast<std::int16_t>(w);
  if (o.file_id == -1) return 0;
  std::uint16_t length = 0;
  if (const std::int16_t st = item_word(o.field_id); st != 0) return st;
  if (const std::int16_t st = item_word(length); st != 0) return st;
  if (const std::int16_t st = item_word(o.reserved); st != 0) return st;
  if (const std::int16_t st = item_byte(o.type); st != 0) return st;
  if (const std::int16_t st = item_byte(o.decimals); st != 0) return st;
  if (length > 0) {
    if (const std::int16_t st = fit(length); st != 0) return st;
    std::span<const std::uint8_t> value;
    if (!take(length, value)) return kDamaged;
    o.value.assign(value.begin(), value.end());
  }
  if (!o.constant()) {
    if (version_ == 2) {
      if (const std::int16_t st = item_name(o.file); st != 0) return st;
    }
    if (const std::int16_t st = item_name(o.field); st != 0) return st;
  }
  return 0;
}

namespace {

// An absent record gives 0 with `out` empty, the normal case for a view without a restriction.
std::int16_t read_expression(ViewReader& in, std::optional<Expression>& out) {
  out.reset();
  std::int16_t st = in.read_section(Section::expression, false);
  if (st == rm_status::end_of_file.code()) return 0;
  if (st != 0) return st;
  Expression e;
  if ((st = in.read_nodes(e.nodes)) != 0) return st;
  for (;;) {
    Operand o;
    if ((st = in.read_operand(o)) != 0) return st;
    if (o.file_id == -1) break;
    e.operands.push_back(std::move(o));
  }
  out = std::move(e);
  return 0;
}

}  // namespace

std::int16_t read_view(ViewReader& in, ViewDefinition& d) {
  d = ViewDefinition{};
  std::int16_t st = in.read_section(Section::files, true);
  if (st != 0) return st;
  d.version = in.version();
  d.name = in.record_name();
  for (std::size_t i = 0; i < kMaxFiles; ++i) {
    FileEntry f;
    if ((st = in.read_file_entry(f, i == 0)) != 0) return st;
    if (f.file_id == 0) break;
    d.files.push_back(std::move(f));
  }
  // With fewer files the loop has already consumed the end marker; after eight it stops in front
  // of it, and the sort definition starts two bytes on.
  if (d.files.size() == kMaxFiles && !in.skip(2)) return kDamaged;
  if ((st = in.read_sort_head(d.sort)) != 0) return st;
  for (std::size_t i = 0; i < kMaxSortEntries; ++i) {
    SortEntry s;
    if ((st = in.read_sort_entry(s)) != 0) return st;
    if (s.field_id == -1) break;
    d.sort.entries.push_back(s);
  }
  if (d.sort.entries.size() == kMaxSortEntries && !in.skip(2)) return kDamaged;

  bool ended = false;
  while (!ended) {
    st = in.read_section(Section::fields, false);
    if (st == rm_status::end_of_file.code()) break;
    if (st != 0) return st;
    // After 18 entries the next record is read without looking for a marker, so 40 fields come as
    // 18, 18 and 4, the last group ended by the marker.
    for (std::size_t i = 0; i < kFieldsPerRecord; ++i) {
      FieldEntry f;
      if ((st = in.read_field_entry(f)) != 0) return st;
      if (f.file_id == 0xFFFF) {
        ended = true;
        break;
      }
      d.fields.push_back(f);
    }
  }
  for (const FieldEntry& f : d.fields) {
    if (!f.computed()) continue;
    std::optional<Expression> e;
    if ((st = read_expression(in, e)) != 0) return st;
    // An empty expression takes the place of an absent one, keeping this list in step with the
    // computed fields.
    d.computed.push_back(e.value_or(Expression{}));
  }
  // Told apart from the computed fields' expressions only by coming after them.
  if ((st = read_expression(in, d.restriction)) != 0) return st;
  for (;;) {
    st = in.read_section(Section::buffer, false);
    if (st == rm_status::end_of_file.code()) break;
    if (st != 0) return st;
    const auto piece = in.payload();
    if (d.buffer.size() + piece.size() > kMaxBufferSize) return kDamaged;
    d.buffer.insert(d.buffer.end(), piece.begin(), piece.end());
  }
  return 0;
}

}  // namespace lorvik::dictionary::view
