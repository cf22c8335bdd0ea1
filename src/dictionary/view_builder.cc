/*
 * Turns views described by file and field names into view records and adds them to a
 * DictionaryBuilder. Names are looked up as each call is made, so the files and fields must
 * already be declared there; an unknown name throws std::invalid_argument. ExpressionBuilder grows
 * a flat list of nodes and operands linked by index, and done() hands out a copy for restrict() or
 * computed(). ViewBuilder gathers the definition in d_ and the display columns in buffer_. These
 * meet in definition(), which works out the row layout and encodes the buffer, and store() passes
 * the result on as records.
 */
#include "dictionary/view_builder.h"

#include <bit>
#include <stdexcept>

#include "dictionary/view_writer.h"

namespace lorvik::dictionary {

namespace {

// An id of 0 from field_id() counts as not found and ends in the second throw. The match needs the
// file id as well as the field id.
const FieldRecord& field_of(DictionaryBuilder& dict, std::string_view file, std::string_view field) {
  FileBuilder* f = dict.find_file(file);
  if (f == nullptr) throw std::invalid_argument("view names no file: " + std::string(file));
  const std::uint16_t id = f->field_id(field);
  for (const FieldRecord& r : dict.fields()) {
    if (id != 0 && r.id == id && r.file_id == f->id()) return r;
  }
  throw std::invalid_argument("view names no field: " + std::string(field));
}

std::uint16_t file_id_of(DictionaryBuilder& dict, std::string_view file) {
  FileBuilder* f = dict.find_file(file);
  if (f == nullptr) throw std::invalid_argument("view names no file: " + std::string(file));
  return f->id();
}

}  // namespace

// Low byte first: 300 in 2 bytes gives 2C 01. A negative value comes out in two's complement, and
// bytes beyond `size` are dropped.
Bytes integer_value(long value, std::size_t size) {
  Bytes b;
  for (std::size_t i = 0; i < size; ++i) {
    b.push_back(static_cast<std::uint8_t>(static_cast<unsigned long>(value) >> (8 * i)));
  }
  return b;
}

// `size` bytes hold 2 * size - 1 digits and a sign in the last low nibble, C or D. "123" in 3
// bytes is padded to 00123 and gives 00 12 3C, or 00 12 3D when negative. The test for size 0
// comes first because 2 * size - 1 would wrap. `digits` must hold the characters 0 to 9, with no
// sign or point.
Bytes packed_value(std::string_view digits, std::size_t size, bool negative) {
  if (size == 0 || digits.size() > 2 * size - 1) throw std::invalid_argument("packed value");
  std::string nibbles(2 * size - 1 - digits.size(), '0');
  nibbles += digits;
  Bytes b;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned high = static_cast<unsigned>(nibbles[2 * i] - '0');
    const unsigned low = i + 1 < size ? static_cast<unsigned>(nibbles[2 * i + 1] - '0')
                                      : (negative ? 0xDu : 0xCu);
    b.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return b;
}

// Day, month, then the year as a little-endian word: 24 December 1990 gives 18 0C C6 07.
Bytes date_value(int day, int month, int year) {
  return {static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
          static_cast<std::uint8_t>(year & 0xFF), static_cast<std::uint8_t>((year >> 8) & 0xFF)};
}

// Smallest unit first, the reverse of the parameter order.
Bytes time_value(int hours, int minutes, int seconds, int hundredths) {
  return {static_cast<std::uint8_t>(hundredths), static_cast<std::uint8_t>(seconds),
          static_cast<std::uint8_t>(minutes), static_cast<std::uint8_t>(hours)};
}

Bytes float_value(double value) {
  return integer_value(static_cast<long>(std::bit_cast<std::uint64_t>(value)), 8);
}

Bytes text_value(std::string_view text) { return Bytes(text.begin(), text.end()); }

// ---- ExpressionBuilder ----

ExpressionBuilder::ExpressionBuilder(DictionaryBuilder& dict) : dict_(dict) {}

// The index returned stays valid, since nodes are appended and not removed.
int ExpressionBuilder::add(view::Node node) {
  e_.nodes.push_back(node);
  return static_cast<int>(e_.nodes.size() - 1);
}

// An operand node's left slot holds an index into the operands, not into the nodes. Its parent
// stays -1 until op() or conditional() takes it as a child.
int ExpressionBuilder::field(std::string_view file, std::string_view field) {
  const FieldRecord& r = field_of(dict_, file, field);
  view::Operand o;
  o.file_id = static_cast<std::int16_t>(r.file_id);
  o.field_id = r.id;
  o.type = r.type;
  o.decimals = r.decimals;
  o.file = make_name(file);
  o.field = r.name;
  e_.operands.push_back(o);
  return add({view::code::operand, -1, static_cast<std::int16_t>(e_.operands.size() - 1), 0});
}

int ExpressionBuilder::constant(Type type, Bytes value, std::uint8_t decimals) {
  view::Operand o;
  o.type = code_of(type);
  o.decimals = decimals;
  o.value = std::move(value);
  e_.operands.push_back(o);
  return add({view::code::operand, -1, static_cast<std::int16_t>(e_.operands.size() - 1), 0});
}

// Four zero bytes with decimals 1, which tells this operand from a constant of the same bytes with
// decimals 0.
int ExpressionBuilder::current(Type type) { return constant(type, date_value(0, 0, 0), 1); }

// The children must exist already, so a tree is built from the leaves up: field() gives 0,
// constant() gives 1, op(code, 0, 1) gives 2 and sets the parent of both to 2. A node has room for
// one parent, so an operand needed twice has to be added twice.
int ExpressionBuilder::op(int code, int left, int right) {
  const int at = add({static_cast<std::int16_t>(code), -1, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(right)});
  e_.nodes[static_cast<std::size_t>(left)].parent = static_cast<std::int16_t>(at);
  e_.nodes[static_cast<std::size_t>(right)].parent = static_cast<std::int16_t>(at);
  return at;
}

// A node links to two children, so the three parts take two nodes: one of code 0 pairs the then
// and else values, and the conditional node has the condition on its left and that pair on its
// right. The index returned is the conditional node's.
int ExpressionBuilder::conditional(int condition, int then_value, int else_value) {
  const int values = add({0, -1, static_cast<std::int16_t>(then_value),
                          static_cast<std::int16_t>(else_value)});
  e_.nodes[static_cast<std::size_t>(then_value)].parent = static_cast<std::int16_t>(values);
  e_.nodes[static_cast<std::size_t>(else_value)].parent = static_cast<std::int16_t>(values);
  const int at = add({view::code::conditional, -1, static_cast<std::int16_t>(condition),
                      static_cast<std::int16_t>(values)});
  e_.nodes[static_cast<std::size_t>(condition)].parent = static_cast<std::int16_t>(at);
  e_.nodes[static_cast<std::size_t>(values)].parent = static_cast<std::int16_t>(at);
  return at;
}

// The root is marked by parent -1 in the copy, leaving the builder's own nodes as they were. Nodes
// outside the root's tree are copied too. A root out of range throws std::out_of_range.
view::Expression ExpressionBuilder::done(int root) const {
  view::Expression e = e_;
  e.nodes.at(static_cast<std::size_t>(root)).parent = -1;
  return e;
}

// ---- ViewBuilder ----

ViewBuilder::ViewBuilder(DictionaryBuilder& dict, std::string_view name, std::uint8_t version)
    : dict_(dict) {
  d_.name = make_name(name);
  d_.version = version;
  // The same answer sort() stores for last_answer = true.
  d_.sort.answer = 0;
}

const FieldRecord& ViewBuilder::find(std::string_view file, std::string_view field) const {
  return field_of(dict_, file, field);
}

ViewBuilder& ViewBuilder::file(std::string_view file) {
  view::FileEntry f;
  f.file_id = file_id_of(dict_, file);
  f.name = make_name(file);
  // In version 1 a file after the first has a fixed number of join slots, here left at their
  // defaults.
  if (d_.version == 1 && !d_.files.empty()) f.joins.resize(view::kVersion1JoinFields);
  d_.files.push_back(f);
  return *this;
}

ViewBuilder& ViewBuilder::join(std::string_view file,
                               std::uint8_t index,
                               const std::vector<std::pair<std::string, std::string>>& on,
                               bool include_nulls) {
  view::FileEntry f;
  f.file_id = file_id_of(dict_, file);
  f.name = make_name(file);
  f.join_index = index;
  f.null_marker = include_nulls ? 1 : 0;
  for (const auto& [holder, field] : on) {
    const FieldRecord& r = find(holder, field);
    view::JoinField j;
    j.file = make_name(holder);
    j.offset = r.offset;
    j.used = 1;
    f.joins.push_back(j);
    // There is one join_file per entry, so with several holders the last pair's name stays.
    if (d_.version == 1) f.join_file = make_name(holder);
  }
  if (d_.version == 1) {
    // Tested before the resize below, which would otherwise cut surplus pairs without notice.
    if (f.joins.size() > view::kVersion1JoinFields) throw std::invalid_argument("join fields");
    // The number of joins goes in from bit 2 up, so two pairs add 8. It must be taken before the
    // resize pads the list with unused slots.
    f.join_flags = static_cast<std::uint8_t>(f.join_flags | (f.joins.size() << 2));
    f.joins.resize(view::kVersion1JoinFields);
  }
  d_.files.push_back(f);
  return *this;
}

namespace {

// A mask sets the edit_mask flag by itself; it is blank-filled, or cut, to the entry's fixed
// width.
view::BufferEntry entry_of(const Column& c) {
  view::BufferEntry e;
  e.heading = c.heading;
  e.display_length = c.display_length;
  e.width = c.width;
  e.format_flags = c.flags;
  if (!c.mask.empty()) e.format_flags |= view::format_flag::edit_mask;
  e.summary = c.summary;
  e.mask.fill(' ');
  for (std::size_t i = 0; i < c.mask.size() && i < e.mask.size(); ++i) e.mask[i] = c.mask[i];
  return e;
}

}  // namespace

ViewBuilder& ViewBuilder::field(std::string_view file, std::string_view field, Column column) {
  const FieldRecord& r = find(file, field);
  view::FieldEntry f;
  f.file_id = r.file_id;
  f.field_id = r.id;
  f.size = r.size;
  f.type = r.type;
  f.offset = r.offset;
  f.decimals = r.decimals;
  f.name = r.name;
  f.file = make_name(file);
  d_.fields.push_back(f);
  if (column.heading.empty()) column.heading = std::string(trim_blanks(view_of(r.name)));
  // A title entry goes to the titles only while there are no columns yet; after the first plain
  // column it is placed among the columns.
  const view::BufferEntry e = entry_of(column);
  ((e.format_flags & view::format_flag::title) != 0 && buffer_.columns.empty() ? buffer_.titles
                                                                               : buffer_.columns)
      .push_back(e);
  return *this;
}

ViewBuilder& ViewBuilder::computed(std::string_view name, Type type, std::uint16_t size,
                                   std::uint8_t decimals, view::Expression expression,
                                   Column column) {
  view::FieldEntry f;
  f.size = size;
  f.type = code_of(type);
  f.decimals = decimals;
  f.name = make_name(name);
  d_.fields.push_back(f);
  // Expressions are kept in the order of the computed fields, apart from the field entries, whose
  // file and field ids are not set here.
  d_.computed.push_back(std::move(expression));
  if (column.heading.empty()) column.heading = std::string(name);
  const view::BufferEntry e = entry_of(column);
  ((e.format_flags & view::format_flag::title) != 0 && buffer_.columns.empty() ? buffer_.titles
                                                                               : buffer_.columns)
      .push_back(e);
  return *this;
}

// A later call replaces the earlier restriction.
ViewBuilder& ViewBuilder::restrict(view::Expression expression) {
  d_.restriction = std::move(expression);
  return *this;
}

// Replaces the keys of an earlier call. Each entry's flags word combines the field's type code
// with the descending and case-sensitive bits.
void ViewBuilder::sort(const std::vector<SortKey>& keys, bool user_defined, bool last_answer) {
  d_.sort.user_defined = user_defined ? 1 : 0;
  d_.sort.answer = last_answer ? 0 : 1;
  d_.sort.entries.clear();
  for (const SortKey& k : keys) {
    const FieldRecord& r = find(k.file, k.field);
    view::SortEntry s;
    s.field_id = static_cast<std::int16_t>(r.id);
    s.file = make_name(k.file);
    s.field = r.name;
    s.flags = static_cast<std::uint16_t>(r.type | (k.descending ? view::kSortDescending : 0) |
                                         (k.case_sensitive ? view::kSortCaseSensitive : 0));
    s.size = r.size;
    d_.sort.entries.push_back(s);
  }
}

ViewBuilder& ViewBuilder::sort_index(const std::vector<SortKey>& keys, bool last_answer) {
  sort(keys, false, last_answer);
  return *this;
}

ViewBuilder& ViewBuilder::sort_fields(const std::vector<SortKey>& keys, bool last_answer) {
  sort(keys, true, last_answer);
  return *this;
}

// Offsets are the running sum of the field sizes: sizes 10, 4 and 8 give 0, 10 and 14, and a row
// width of 22. They and the encoded buffer are brought up to date only here, so call it again
// after adding fields. The reference is to the builder's own definition, which later calls change.
const view::ViewDefinition& ViewBuilder::definition() {
  std::uint16_t offset = 0;
  for (view::FieldEntry& f : d_.fields) {
    f.view_offset = offset;
    offset = static_cast<std::uint16_t>(offset + f.size);
  }
  buffer_.row_width = offset;
  d_.buffer = buffer_.encode();
  return d_;
}

DictionaryBuilder& ViewBuilder::store() {
  std::vector<ViewRecord> records;
  // The whole view is encoded before the first record is added, so one that does not fit leaves
  // the dictionary without a partial view.
  if (!view::encode_view(definition(), records).ok()) {
    throw std::invalid_argument("the view does not fit its records");
  }
  for (const ViewRecord& r : records) dict_.view(r);
  return dict_;
}

}  // namespace lorvik::dictionary
