/*
 * Turns the stored records of one view into a ViewDefinition, whole through read_view or part by
 * part through the free functions it calls. A ViewRecordSource hands over records in key order;
 * read_section fetches one, accepts it only for the right view, version and section, and the item
 * reads then move a shared position through it. The files section has to be read first, because
 * later section reads simply go on to the next record. The version byte of the last accepted
 * record selects the layout the item reads expect.
 */
#include "dictionary/view_reader.h"

#include <algorithm>
#include <ostream>

#include "recman/file_specification.h"

namespace lorvik::dictionary::view {

namespace {

namespace op = recman::op;
namespace rm_status = recman::status;

// The bytes before the payload are the name (0 to 19), the version (20), the section (21) and the
// payload length word (22 and 23).
constexpr std::size_t kPayloadOffset = 24;
constexpr std::uint8_t kNameKeyNumber = 0;

bool same_name_any_case(std::span<const std::uint8_t> record, const NameKey& key) {
  const auto& upper = recman::upper_collating_table();
  // The length test has to come first, since the loop indexes the record up to kNameLength without
  // further checks.
  if (record.size() < kNameLength) return false;
  for (std::size_t i = 0; i < kNameLength; ++i) {
    if (upper[record[i]] != upper[key[i]]) return false;
  }
  return true;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, ViewStatus status) {
  switch (status.kind()) {
    case ViewStatus::Kind::damaged:
      return out << status.code() << " (damaged view)";
    case ViewStatus::Kind::does_not_fit:
      return out << status.code() << " (does not fit the stored form)";
    case ViewStatus::Kind::bad_version:
      return out << status.code() << " (view version not 1 or 2)";
    // Covers ok and record_read, where the number alone is printed.
    default:
      return out << status.code();
  }
}

ReadStatus DictionaryViewRecords::get(std::int16_t operation, const NameKey& key, Bytes& record) {
  std::span<const std::uint8_t> k;
  // Only get_equal searches by key; the other operations move from the current position, so they
  // get an empty key.
  if (operation == op::get_equal) k = key;
  return dict_.read_view(operation, kNameKeyNumber, k, kRecordBufferSize, &record).status;
}

// Imitates positioned reads over a vector. The key is ignored because all records belong to one
// view, and a refused move leaves the position where it was.
ReadStatus MemoryViewRecords::get(std::int16_t operation, const NameKey&, Bytes& record) {
  if (operation == op::get_equal) {
    if (records_.empty()) return rm_status::key_not_found;
    at_ = 0;
  } else if (operation == op::get_next) {
    if (!positioned_ || at_ + 1 >= records_.size()) return rm_status::end_of_file;
    ++at_;
  } else if (operation == op::get_previous) {
    if (!positioned_ || at_ == 0) return rm_status::end_of_file;
    --at_;
  } else {
    return rm_status::bad_operation;
  }
  positioned_ = true;
  record = records_[at_];
  // An oversized record is cut to the buffer size and answered with a status that is not ok, so
  // read_section drops it although the position has moved onto it.
  if (record.size() > kRecordBufferSize) {
    record.resize(kRecordBufferSize);
    return rm_status::data_buffer_short;
  }
  return rm_status::ok;
}

ViewReader::ViewReader(ViewRecordSource& source, std::string_view view_name)
    : source_(source), key_(name_key(view_name)) {}

// On any failure the record is emptied and the position is 0, so later item reads fail instead of
// using old bytes. version_ changes only when a record is accepted.
ViewStatus ViewReader::read_section(Section wanted, bool first) {
  record_.clear();
  at_ = 0;
  const ReadStatus st = source_.get(first ? op::get_equal : op::get_next, key_, record_);
  if (!st.ok()) {
    record_.clear();
    // An unknown view and the end of a view get the same status, so callers need only is_end().
    if (st == ReadStatus(rm_status::key_not_found)) return rm_status::end_of_file;
    return st;
  }
  // get_next runs on into the following view in key order; a record with another name therefore
  // means this view has ended.
  if (record_.size() < kPayloadOffset || !same_name_any_case(record_, key_)) {
    record_.clear();
    return rm_status::end_of_file;
  }
  const std::uint8_t version = record_[20];
  if (version != 1 && version != 2) {
    record_.clear();
    return ViewStatus::bad_version();
  }
  if (record_[21] != static_cast<std::uint8_t>(wanted)) {
    record_.clear();
    if (!first) {
      Bytes again;
      // Stepping back only puts the position where the next read needs it;
      // what it answers is the answer of that read.
      static_cast<void>(source_.get(op::get_previous, key_, again));
    }
    return rm_status::end_of_file;
  }
  version_ = version;
  at_ = kPayloadOffset;
  return {};
}

// Gives the name in its stored letter case, which may differ from the name asked for.
Name ViewReader::record_name() const {
  Name n = make_name({});
  for (std::size_t i = 0; i < kNameLength && i < record_.size(); ++i) {
    n[i] = static_cast<char>(record_[i]);
  }
  return n;
}

// The length word is not relied on alone: a word of 500 in a record with 300 payload bytes gives
// 300.
std::span<const std::uint8_t> ViewReader::payload() const {
  if (record_.size() <= kPayloadOffset) return {};
  const std::size_t stored = get_word(record_, 22);
  const std::size_t present = record_.size() - kPayloadOffset;
  return std::span<const std::uint8_t>(record_).subspan(kPayloadOffset, std::min(stored, present));
}

bool ViewReader::take(std::size_t n, std::span<const std::uint8_t>& item) {
  // Testing at_ first keeps the unsigned subtraction from wrapping. The span points into record_
  // and is valid only until the next section read.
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

ViewStatus ViewReader::fit(std::size_t n) {
  // The comparison is strict: with the position at 100 in a 102-byte record, a 2-byte item would
  // end exactly at the end and is looked for in the next record. The writer must follow the same
  // rule.
  if (at_ + n < record_.size()) return {};
  const ViewStatus st = read_section(Section::continuation, false);
  // A missing continuation becomes damage here, so that callers do not take it for the normal end
  // of a section.
  if (st.is_end()) return ViewStatus::damaged();
  if (!st.ok()) return st;
  // In a continuation record the item may end exactly at the last byte. An item too long for one
  // record is damage, as items are never split.
  return at_ + n <= record_.size() ? ViewStatus() : ViewStatus::damaged();
}

ViewStatus ViewReader::read_file_entry(FileEntry& e, bool first) {
  e = FileEntry{};
  if (!word(e.file_id)) return ViewStatus::damaged();
  if (e.file_id == 0) return {};
  std::uint8_t count = 0;
  if (!name(e.name) || !byte(e.join_index) || !byte(e.join_flags) || !byte(e.null_marker)) {
    return ViewStatus::damaged();
  }
  if (version_ == 2) {
    if (!byte(count)) return ViewStatus::damaged();
  } else {
    count = static_cast<std::uint8_t>(kVersion1JoinFields);
    if (!name(e.join_file)) return ViewStatus::damaged();
    // In version 1 the first entry has 16 reserved bytes where later ones have 4 join fields of 4
    // bytes, so either kind takes 61 bytes.
    if (first && !skip(kVersion1Reserved)) return ViewStatus::damaged();
  }
  if (first) return {};
  e.joins.resize(count);
  for (JoinField& j : e.joins) {
    if (version_ == 2 && !name(j.file)) return ViewStatus::damaged();
    if (!byte(j.computed) || !word(j.offset) || !byte(j.used)) return ViewStatus::damaged();
    if (version_ == 2 && !byte(j.spare)) return ViewStatus::damaged();
  }
  return {};
}

ViewStatus ViewReader::read_sort_head(SortDefinition& sort) {
  if (!byte(sort.answer) || !byte(sort.user_defined)) return ViewStatus::damaged();
  return {};
}

ViewStatus ViewReader::read_sort_entry(SortEntry& e) {
  e = SortEntry{};
  std::uint16_t id = 0;
  if (!word(id)) return ViewStatus::damaged();
  e.field_id = static_cast<std::int16_t>(id);
  if (e.field_id == -1) return {};
  // The file name is present only in version 2 and only for a dictionary field, so an entry takes
  // 46 bytes with it and 26 without.
  if (version_ == 2 && e.field_id != 0 && !name(e.file)) return ViewStatus::damaged();
  if (!name(e.field) || !word(e.flags) || !word(e.size)) return ViewStatus::damaged();
  return {};
}

ViewStatus ViewReader::read_field_entry(FieldEntry& e) {
  e = FieldEntry{};
  if (!word(e.file_id)) return ViewStatus::damaged();
  if (e.file_id == 0xFFFF) return {};
  if (!word(e.field_id) || !word(e.size) || !byte(e.type) || !byte(e.spare) ||
      !word(e.view_offset) || !word(e.offset) || !byte(e.flags) || !byte(e.decimals) ||
      !name(e.name)) {
    return ViewStatus::damaged();
  }
  // The file name follows only for dictionary fields: 34 bytes are read for a computed field, 54
  // otherwise.
  if (!e.computed()) {
    if (!name(e.file)) return ViewStatus::damaged();
  }
  return {};
}

// Uses plain word reads without fit(), so the whole node array and its end mark must lie in one
// record.
ViewStatus ViewReader::read_nodes(std::vector<Node>& nodes) {
  nodes.clear();
  for (;;) {
    std::uint16_t code = 0;
    if (!word(code)) return ViewStatus::damaged();
    // The end mark is tested before the sign is dropped; otherwise -1 would become comparison code
    // 1.
    if (code == 0xFFFF) return {};
    std::uint16_t parent = 0, left = 0, right = 0;
    if (!word(parent) || !word(left) || !word(right)) return ViewStatus::damaged();
    Node n;
    const int c = static_cast<std::int16_t>(code);
    // For example, a stored -272 becomes 272, the AND operator.
    n.code = static_cast<std::int16_t>(c < 0 ? -c : c);  // -32768 stays as it is
    n.parent = static_cast<std::int16_t>(parent);
    n.left = static_cast<std::int16_t>(left);
    n.right = static_cast<std::int16_t>(right);
    nodes.push_back(n);
  }
}

// Each item goes through fit() on its own, so an operand may begin in one record and go on in the
// next. Even the end mark may be the first word of a continuation.
ViewStatus ViewReader::read_operand(Operand& o) {
  o = Operand{};
  std::uint16_t w = 0;
  auto item_word = [&](std::uint16_t& out) {
    if (const ViewStatus st = fit(2); !st.ok()) return st;
    return word(out) ? ViewStatus() : ViewStatus::damaged();
  };
  auto item_byte = [&](std::uint8_t& out) {
    if (const ViewStatus st = fit(1); !st.ok()) return st;
    return byte(out) ? ViewStatus() : ViewStatus::damaged();
  };
  auto item_name = [&](Name& out) {
    if (const ViewStatus st = fit(kNameLength); !st.ok()) return st;
    return name(out) ? ViewStatus() : ViewStatus::damaged();
  };
  if (const ViewStatus st = item_word(w); !st.ok()) return st;
  o.file_id = static_cast<std::int16_t>(w);
  if (o.file_id == -1) return {};
  std::uint16_t length = 0;
  if (const ViewStatus st = item_word(o.field_id); !st.ok()) return st;
  if (const ViewStatus st = item_word(length); !st.ok()) return st;
  if (const ViewStatus st = item_word(o.reserved); !st.ok()) return st;
  if (const ViewStatus st = item_byte(o.type); !st.ok()) return st;
  if (const ViewStatus st = item_byte(o.decimals); !st.ok()) return st;
  if (length > 0) {
    if (const ViewStatus st = fit(length); !st.ok()) return st;
    std::span<const std::uint8_t> value;
    if (!take(length, value)) return ViewStatus::damaged();
    // The value is copied at once because the fit() for the names may replace the record the span
    // points into.
    o.value.assign(value.begin(), value.end());
  }
  if (!o.constant()) {
    if (version_ == 2) {
      if (const ViewStatus st = item_name(o.file); !st.ok()) return st;
    }
    if (const ViewStatus st = item_name(o.field); !st.ok()) return st;
  }
  return {};
}

ViewStatus read_file_list(ViewReader& in, std::vector<FileEntry>& files) {
  for (std::size_t i = 0; i < kMaxFiles; ++i) {
    FileEntry f;
    if (const ViewStatus st = in.read_file_entry(f, i == 0); !st.ok()) return st;
    if (f.file_id == 0) return {};
    files.push_back(std::move(f));
  }
  // A full list of 8 entries is still followed by a word, which must be passed over or the sort
  // definition would be read 2 bytes too early.
  return in.skip(2) ? ViewStatus() : ViewStatus::damaged();
}

ViewStatus read_sort_definition(ViewReader& in, SortDefinition& sort) {
  if (const ViewStatus st = in.read_sort_head(sort); !st.ok()) return st;
  for (std::size_t i = 0; i < kMaxSortEntries; ++i) {
    SortEntry s;
    if (const ViewStatus st = in.read_sort_entry(s); !st.ok()) return st;
    if (s.field_id == -1) return {};
    sort.entries.push_back(s);
  }
  // As in the file list, a full list of 24 entries has one more word after it.
  return in.skip(2) ? ViewStatus() : ViewStatus::damaged();
}

// A full record has no end mark after its 18 entries: with 20 fields, the first call adds 18 and
// the second adds 2 and sets `ended`.
ViewStatus read_field_record(ViewReader& in, std::vector<FieldEntry>& fields, bool& ended) {
  if (const ViewStatus st = in.read_section(Section::fields, false); !st.ok()) return st;
  for (std::size_t i = 0; i < kFieldsPerRecord; ++i) {
    FieldEntry f;
    if (const ViewStatus st = in.read_field_entry(f); !st.ok()) return st;
    if (f.file_id == 0xFFFF) {
      ended = true;
      return {};
    }
    fields.push_back(f);
  }
  return {};
}

// An absent expression and one refused by the check both answer ok with `out` empty; a caller that
// must tell them apart has to note the refusal in its check.
ViewStatus read_expression(ViewReader& in, std::optional<Expression>& out,
                           const OperandCheck& check) {
  out.reset();
  ViewStatus st = in.read_section(Section::expression, false);
  if (st.is_end()) return {};
  if (!st.ok()) return st;
  Expression e;
  if (!(st = in.read_nodes(e.nodes)).ok()) return st;
  for (;;) {
    Operand o;
    if (!(st = in.read_operand(o)).ok()) return st;
    if (o.file_id == -1) break;
    if (check && !check(o)) return {};
    e.operands.push_back(std::move(o));
  }
  out = std::move(e);
  return {};
}

ViewStatus read_view_buffer(ViewReader& in, Bytes& buffer) {
  for (;;) {
    const ViewStatus st = in.read_section(Section::buffer, false);
    if (st.is_end()) return {};
    if (!st.ok()) return st;
    const auto piece = in.payload();
    // Tested before the append, so the buffer never exceeds the limit, even for a moment.
    if (buffer.size() + piece.size() > kMaxBufferSize) return ViewStatus::damaged();
    buffer.insert(buffer.end(), piece.begin(), piece.end());
  }
}

ViewStatus read_view(ViewReader& in, ViewDefinition& d) {
  d = ViewDefinition{};
  ViewStatus st = in.read_section(Section::files, true);
  if (!st.ok()) return st;
  d.version = in.version();
  d.name = in.record_name();
  if (!(st = read_file_list(in, d.files)).ok()) return st;
  if (!(st = read_sort_definition(in, d.sort)).ok()) return st;
  bool ended = false;
  while (!ended) {
    st = read_field_record(in, d.fields, ended);
    // Reached when the last field record was exactly full: the next record is of another section,
    // which ends the list without an end mark.
    if (st.is_end()) break;
    if (!st.ok()) return st;
  }
  // Expressions are matched to fields by order alone. With two computed fields, the first two
  // expressions go to them and a third is the restriction.
  for (const FieldEntry& f : d.fields) {
    if (!f.computed()) continue;
    std::optional<Expression> e;
    if (!(st = read_expression(in, e)).ok()) return st;
    // An empty expression stands in for an absent one, keeping d.computed in step with the
    // computed fields.
    d.computed.push_back(e.value_or(Expression{}));
  }
  if (!(st = read_expression(in, d.restriction)).ok()) return st;
  return read_view_buffer(in, d.buffer);
}

}  // namespace lorvik::dictionary::view
