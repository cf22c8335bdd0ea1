/*
 * Reads a view file older than release 4.00 into an OldView in one forward pass: signature and
 * texts, file list, sort list, output fields, restriction. Names are looked up in the dictionary
 * as they are read and the identifiers found there replace the stored ones; the file list comes
 * first because later field lookups search its files. The first failure is kept in the reader and
 * turns later byte reads into zeros, so the parsing code can run on to its next check instead of
 * testing after each byte. Expressions are read with their old codes, then rewritten by convert.
 * read_old_view opens the file and empties the view again when a status was recorded.
 */
#include "upgrade/old_view.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "dictionary/dictionary.h"
#include "platform/byte_io.h"
#include "upgrade/field_names.h"

namespace lorvik::upgrade {

namespace {

namespace op = recman::op;
using dictionary::FieldRecord;
using dictionary::FileRecord;
using dictionary::Name;
using dictionary::view::Node;
using dictionary::view::Operand;

constexpr std::string_view kSignature = "lvt2.";
constexpr std::size_t kSignatureRead = 6;
// A list that reaches this size ends by count, not by its end marker; the same holds for kMaxSort.
// In both cases one more word is still consumed, or the next section would start two bytes early.
constexpr std::size_t kMaxFiles = 8;
constexpr std::size_t kMaxSort = 24;
constexpr std::size_t kJoinEntries = 4;
constexpr std::size_t kTitleWidth = 80;
// Both bits set: the mask is stored in the view file. One of them: it comes from the dictionary's
// attribute row. Neither: the field has no mask.
constexpr std::uint8_t kMaskBits = 0x28;  // 0x08 and 0x20
constexpr std::int16_t kOperandCode = dictionary::view::code::operand;
constexpr std::int16_t kFirstOperator = dictionary::view::code::first_operator;
constexpr std::int8_t kFileNameKey = 1, kFieldNameKey = 2, kFileFieldKey = 3;
// Five bytes ahead of the mask text and up to twenty of the text itself.
constexpr std::uint16_t kMaskReadLength = 25;

bool is_blank(const Name& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

// The sign is dropped here and put back by convert. Codes 2, -2 and 19 are all class 2; 17 and 34
// are class 0, which convert refuses.
int old_class(std::int16_t code) { return std::abs(static_cast<int>(code)) % 17; }
// For these classes a node's left link is an operand index; for classes 10 to 15 both links are
// node indexes.
bool refers_to_operand(int cls) { return cls < 10 || cls == 16; }

// Holds the position in the file and the first failure, so one reader serves one file and its
// sections must be read in file order.
class OldViewReader {
 public:
  OldViewReader(Session& s, const ReplacementTable& table, platform::ByteReader& in)
      : s_(s), table_(table), in_(in) {}

  void read(OldView& view);
  // 0, or the first failure of the reading.
  std::int16_t status() const { return failed_; }

 private:
  // The first failure is kept; from then on every read gives 0 and each step
  // stops at its next check, so the reading ends without going on.
  void fail(std::int16_t status) {
    if (failed_ == 0) failed_ = status;
  }
  bool ok() const { return failed_ == 0; }

  std::uint8_t byte() {
    if (!ok()) return 0;
    const int c = in_.get();
    if (c == platform::ByteReader::kEnd) {
      fail(kOldViewDamaged);
      return 0;
    }
    return static_cast<std::uint8_t>(c);
  }
  std::uint16_t word() {
    // The low byte is read in a statement of its own, because the two calls inside one expression
    // could run in either order. Bytes 34 12 (hex) give 0x1234.
    const std::uint16_t lo = byte();
    return static_cast<std::uint16_t>(lo | (byte() << 8));
  }
  std::int16_t signed_word() { return static_cast<std::int16_t>(word()); }
  Name name() {
    Name n;
    for (char& c : n) c = static_cast<char>(byte());
    return n;
  }
  void skip_text() {
    // Ends at the end of the file too, since byte() gives 0 once a failure is recorded.
    while (byte() != 0) {
    }
  }
  std::string text(std::size_t limit) {
    std::string t;
    for (std::uint8_t c = byte(); c != 0; c = byte()) {
      // Tested before the append: a text of exactly `limit` characters passes, and one more
      // character is damage.
      if (t.size() == limit) {
        fail(kOldViewDamaged);
        break;
      }
      t.push_back(static_cast<char>(c));
    }
    return t;
  }

  void read_signature();
  void read_files(OldView& view);
  void read_sort(OldView& view);
  void check_index_sort(const OldView& view);
  void read_fields(OldView& view);
  OldExpression read_expression(OldView& view);
  void convert(OldExpression& e, std::vector<std::int16_t>& old_codes, OldView& view);

  std::optional<FileRecord> file_named(const Name& name);
  std::optional<FieldRecord> field_named(const Name& name, const std::vector<std::uint16_t>& in);
  std::int16_t resolve_file(const Name& name);
  std::optional<FieldRecord> resolve_field(const Name& name, const std::vector<std::uint16_t>& in);
  std::vector<std::uint16_t> file_ids(const OldView& view) const;

  // References, not owned: the session, the table and the byte source must outlive the reader.
  Session& s_;
  const ReplacementTable& table_;
  platform::ByteReader& in_;
  // Titles and column headings in one text, kept from read() until read_fields cuts each field's
  // heading out of it.
  std::string heading_;
  std::int16_t failed_ = 0;
};

void OldViewReader::read_signature() {
  std::string got;
  while (got.size() < kSignatureRead) {
    const std::uint8_t c = byte();
    // A zero byte ends a shorter signature and is consumed here, so the extra read at the end is
    // needed for the six-character form alone.
    if (c == 0) break;
    got.push_back(static_cast<char>(c));
  }
  if (!ok()) return;
  // The sixth character is not compared: "lvt2.1" and "lvt2." followed by another character both
  // pass.
  if (got.size() < kSignature.size() || got.compare(0, kSignature.size(), kSignature) != 0) {
    fail(kOldViewSignature);
    return;
  }
  // Six characters read without their zero byte: it follows.
  if (got.size() == kSignatureRead) byte();
}

std::optional<FileRecord> OldViewReader::file_named(const Name& name) {
  std::array<std::uint8_t, FileRecord::kSize> bytes{};
  std::uint16_t length = bytes.size();
  const auto key = dictionary::name_key(dictionary::view_of(name));
  if (!s_.call(s_.file(Slot::file), op::get_equal, bytes, length, kFileNameKey, key).ok()) {
    return std::nullopt;
  }
  return FileRecord::decode(bytes);
}

// A field of that name: in the first of the files `in` that has one, else
// the first of that name in any file.  A supplemental index entry is none.
std::optional<FieldRecord> OldViewReader::field_named(const Name& name,
                                                       const std::vector<std::uint16_t>& in) {
  std::array<std::uint8_t, FieldRecord::kSize> bytes{};
  std::uint16_t length = bytes.size();
  KeyedFile& fields = s_.file(Slot::field);
  // The order of `in` decides between equal names: with files 7 and 3 in the view, a field held by
  // both is taken from file 7.
  for (std::uint16_t file_id : in) {
    bytes.fill(0);
    // The call changes the length, as the mask lookup in read_fields relies on, so it is set back
    // to the full record before each call.
    length = bytes.size();
    const auto key = dictionary::file_field_key(file_id, dictionary::view_of(name));
    if (s_.call(fields, op::get_equal, bytes, length, kFileFieldKey, key).ok()) {
      const FieldRecord f = FieldRecord::decode(bytes);
      if (!f.is_supplemental_index()) return f;
    }
  }
  bytes.fill(0);
  length = bytes.size();
  const auto key = dictionary::name_key(dictionary::view_of(name));
  if (!s_.call(fields, op::get_equal, bytes, length, kFieldNameKey, key).ok()) return std::nullopt;
  const FieldRecord f = FieldRecord::decode(bytes);
  if (f.is_supplemental_index()) return std::nullopt;
  return f;
}

std::int16_t OldViewReader::resolve_file(const Name& name) {
  // A blank name is no failure here, since a file entry may have no join file. Callers that need a
  // file must test for -1 themselves.
  if (is_blank(name)) return -1;
  std::optional<FileRecord> found = file_named(name);
  if (!found) {
    // The stored name is tried first, so a name still in the dictionary is never altered. After
    // that the operator's rename takes precedence, and the replacement table is used just when
    // there is none.
    Name other = name;
    if (auto typed = renamed(s_, RenameKind::file, name)) {
      other = *typed;
    } else {
      table_.fix_name(other);
    }
    found = file_named(other);
  }
  if (!found) {
    fail(kOldViewFileNotFound);
    return -1;
  }
  return static_cast<std::int16_t>(found->id);
}

std::optional<FieldRecord> OldViewReader::resolve_field(const Name& name,
                                                        const std::vector<std::uint16_t>& in) {
  // As in resolve_file, a blank name gives nothing and records no failure; read_sort accepts that
  // as field 0, while the other callers record one.
  if (is_blank(name)) return std::nullopt;
  std::optional<FieldRecord> found = field_named(name, in);
  if (!found) {
    Name other = name;
    if (auto typed = renamed(s_, RenameKind::field, name)) {
      other = *typed;
    } else {
      table_.fix_name(other);
    }
    found = field_named(other, in);
  }
  if (!found) fail(kOldViewFieldNotFound);
  return found;
}

std::vector<std::uint16_t> OldViewReader::file_ids(const OldView& view) const {
  std::vector<std::uint16_t> ids;
  for (const OldFile& f : view.files) ids.push_back(f.file_id);
  return ids;
}

void OldViewReader::read_files(OldView& view) {
  for (std::size_t i = 0;; ++i) {
    if (i == kMaxFiles) {
      word();  // the list's end after a full list
      return;
    }
    // The stored identifier serves as the end mark alone; the name decides which file is meant.
    const std::uint16_t stored_id = word();
    if (stored_id == 0 || !ok()) return;
    OldFile file;
    const std::int16_t id = resolve_file(name());
    if (id < 0) fail(kOldViewFileNotFound);  // a file entry without a name
    if (!ok()) return;
    file.file_id = static_cast<std::uint16_t>(id);
    file.join_index = byte();
    file.join_flags = byte();
    const std::int16_t join_file = resolve_file(name());
    // Every entry carries its 4 join fields; the primary file's are passed
    // over.
    std::array<OldJoinField, kJoinEntries> joins{};
    for (OldJoinField& j : joins) {
      j.file_id = join_file;
      j.offset = word();
      j.used = byte();
    }
    // The entry's bytes had to be read to keep the position, but the first file is joined to
    // nothing. Clearing them also keeps their used flags out of the count below.
    if (i == 0) joins = {};
    // Bits 2 to 5 hold the count: flags 0x0D give 3. A count of 0 falls back to the number of
    // entries marked used.
    std::size_t count = (file.join_flags >> 2) & 0x0F;
    if (count == 0) {
      count = static_cast<std::size_t>(
          std::count_if(joins.begin(), joins.end(), [](const OldJoinField& j) { return j.used; }));
    }
    // Four bits can say up to 15 but an entry carries four join fields; a larger count would make
    // the assign below run past the array.
    if (count > kOldViewMaxJoinFields) fail(kOldViewDamaged);
    if (!ok()) return;
    if (i > 0) file.joins.assign(joins.begin(), joins.begin() + static_cast<std::ptrdiff_t>(count));
    view.files.push_back(std::move(file));
  }
}

void OldViewReader::read_sort(OldView& view) {
  view.sort_answer = byte();
  view.user_defined_sort = byte();
  const std::vector<std::uint16_t> in = file_ids(view);
  for (std::size_t i = 0;; ++i) {
    if (i == kMaxSort) {
      word();
      break;
    }
    const std::int16_t stored_id = signed_word();
    // A failed read gives 0, not -1, so the end mark alone would not stop this loop on a file that
    // is cut short.
    if (stored_id == -1 || !ok()) break;
    OldSort entry;
    const std::optional<FieldRecord> field = resolve_field(name(), in);
    entry.field_id = field ? field->id : 0;
    entry.flags = word();
    entry.size = word();
    view.sort.push_back(entry);
  }
  if (ok() && view.user_defined_sort == 0) check_index_sort(view);
}

// A sort that follows an index of the primary file: sort field i must be
// segment i of the primary file's join index.
void OldViewReader::check_index_sort(const OldView& view) {
  if (view.sort.empty()) return;
  if (view.files.empty()) {
    fail(kOldViewTypeDiffers);
    return;
  }
  const OldFile& primary = view.files.front();
  KeyedFile& index = s_.file(Slot::index);
  // With join index 2 and two sort fields, the first needs a row of the primary file with number 2
  // and segment 0, the second one with number 2 and segment 1.
  for (std::size_t i = 0; i < view.sort.size(); ++i) {
    const std::uint16_t field_id = view.sort[i].field_id;
    bool found = false;
    std::int16_t operation = op::get_equal;
    for (;;) {
      std::array<std::uint8_t, dictionary::IndexRecord::kSize> bytes{};
      std::uint16_t length = bytes.size();
      const auto key = dictionary::id_key(field_id);
      // One field can be part of several indexes, so its rows are walked: get_equal finds the
      // first and get_next, which takes no key, goes on from there until another field's row
      // appears.
      if (!s_.call(index, operation, bytes, length, 1,
                   operation == op::get_equal ? std::span<const std::uint8_t>(key)
                                              : std::span<const std::uint8_t>())
               .ok()) {
        break;
      }
      operation = op::get_next;
      const dictionary::IndexRecord row = dictionary::IndexRecord::decode(bytes);
      if (row.field_id != field_id) break;
      if (row.file_id == primary.file_id && row.number == primary.join_index && row.segment == i) {
        found = true;
        break;
      }
    }
    if (!found) {
      fail(kOldViewTypeDiffers);
      return;
    }
  }
}

void OldViewReader::read_fields(OldView& view) {
  const std::vector<std::uint16_t> in = file_ids(view);
  std::uint32_t row_offset = 0;
  for (;;) {
    const std::int16_t file_id = signed_word();
    if (file_id == -1 || !ok()) return;
    // Tested after the end mark, so a view of exactly kOldViewMaxFields fields is accepted.
    if (view.fields.size() == kOldViewMaxFields) {
      fail(kOldViewNoRoom);
      return;
    }
    OldField f;
    f.file_id = file_id;
    f.field_id = word();
    f.size = word();
    f.type = byte();
    f.summary = byte();
    word();  // the stored row offset: recomputed
    f.record_offset = word();
    f.column = signed_word();
    f.width = signed_word();
    f.flags = byte();
    f.decimals = byte();
    // Both identifiers 0 mark a computed field, which is held with file id -1 in memory.
    if (f.file_id == 0 && f.field_id == 0) f.file_id = -1;
    // The offset is the sum of the sizes before it: sizes 10, 4 and 2 give offsets 0, 10 and 14.
    // The sizes are those stored in the view, not the dictionary's.
    f.row_offset = static_cast<std::uint16_t>(row_offset);
    row_offset += f.size;

    // The heading from its place in the heading text.
    const std::size_t from = static_cast<std::uint16_t>(f.column) + (f.title() ? 0 : kTitleWidth);
    const std::size_t width = static_cast<std::size_t>(std::abs(static_cast<int>(f.width)));
    std::string_view heading;
    // substr throws when its start lies past the end, so a heading outside the text is left empty
    // instead.
    if (from < heading_.size()) {
      heading = std::string_view(heading_).substr(from, width);
    }
    heading = dictionary::trim_blanks(heading);
    f.heading = dictionary::make_name(heading.substr(0, dictionary::kNameLength));

    if (f.field_id == 0) {
      f.expression = read_expression(view);
      // A computed field has to have an expression; an empty one is accepted for the restriction
      // alone.
      if (f.expression.empty()) fail(kOldViewDamaged);
      if (!ok()) return;
    } else {
      // Two statements, because the field name stands before the file name in the file and the
      // reads must happen in that order.
      const Name field_name = name();
      const Name file_name = name();
      const std::int16_t owner = resolve_file(file_name);
      // With a file name the search starts in that file; with a blank one it goes through the
      // view's files in order.
      const std::vector<std::uint16_t> where =
          owner >= 0 ? std::vector<std::uint16_t>{static_cast<std::uint16_t>(owner)} : in;
      const std::optional<FieldRecord> field = resolve_field(field_name, where);
      // field_named falls back to a field of that name in any file, so a hit outside the named
      // file has to be refused here.
      if (!field || (owner >= 0 && field->file_id != owner)) fail(kOldViewFieldNotFound);
      if (!ok()) return;
      if (field->type != f.type) {
        fail(kOldViewTypeDiffers);
        return;
      }
      // Identifier, offset and file now come from the dictionary, since the stored ones may no
      // longer match it. Size, width and decimals stay as the view has them.
      f.field_id = field->id;
      f.record_offset = field->offset;
      f.file_id = static_cast<std::int16_t>(field->file_id);
    }

    const std::uint8_t bits = f.flags & kMaskBits;
    if (bits == kMaskBits) {
      std::array<char, dictionary::view::kMaskLength> mask{};
      for (char& c : mask) c = static_cast<char>(byte());
      f.mask = mask;
    } else if (bits != 0) {
      KeyedFile& attrib = s_.file(Slot::attrib);
      std::array<std::uint8_t, kMaskReadLength> found{};
      std::uint16_t length = found.size();
      const auto key = dictionary::attribute_key(f.field_id, dictionary::AttributeKind::mask);
      if (attrib.is_open() && s_.call(attrib, op::get_equal, found, length, 0, key).ok() &&
          length >= dictionary::AttributeRecord::kHeaderSize) {
        std::array<char, dictionary::view::kMaskLength> mask;
        // The row may hold a shorter mask than the array, so the rest stays blank.
        mask.fill(' ');
        const std::size_t n = std::min<std::size_t>(length - 5, mask.size());
        std::copy_n(found.begin() + 5, n, mask.begin());
        f.mask = mask;
      } else {
        // Without an attribute row both bits are cleared, so the flags do not announce a mask the
        // field lacks.
        f.flags = static_cast<std::uint8_t>(f.flags & ~kMaskBits);
      }
    }
    view.fields.push_back(std::move(f));
  }
}

OldExpression OldViewReader::read_expression(OldView& view) {
  OldExpression e;
  std::vector<std::int16_t> old_codes;
  for (;;) {
    const std::int16_t code = signed_word();
    // Checked before the code is used: a failed read gives 0, which would otherwise be taken for a
    // node.
    if (!ok()) return e;
    if (code == -1) break;
    if (e.nodes.size() == kOldViewMaxItems) {
      fail(kOldViewNoRoom);
      return e;
    }
    Node n;
    n.code = code;
    n.parent = signed_word();
    n.left = signed_word();
    n.right = signed_word();
    e.nodes.push_back(n);
    old_codes.push_back(code);
  }
  const std::vector<std::uint16_t> in = file_ids(view);
  for (;;) {
    const std::int16_t file_id = signed_word();
    if (!ok()) return e;
    if (file_id == -1) break;
    if (e.operands.size() == kOldViewMaxItems) {
      fail(kOldViewNoRoom);
      return e;
    }
    const auto index = static_cast<std::int16_t>(e.operands.size());
    Operand o;
    o.file_id = file_id;
    o.field_id = word();
    const std::uint16_t value_length = word();
    o.reserved = word();
    o.type = byte();
    o.decimals = byte();
    std::size_t count = value_length;
    // The value's size depends on the node that refers to this operand, which is possible because
    // all nodes precede the operands. The first such node decides: with code 2 the stored length
    // counts, with code 19 ten bytes are read whatever that length says.
    for (const Node& n : e.nodes) {
      const int cls = old_class(n.code);
      if (refers_to_operand(cls) && n.left == index) {
        if (std::abs(static_cast<int>(n.code)) > 17) count = 10;
        break;
      }
    }
    // The length comes from the file and can be up to 65535, so the reservation is capped; the
    // vector still grows when the bytes are really there.
    o.value.reserve(std::min<std::size_t>(count, 4096));
    for (std::size_t i = 0; i < count && ok(); ++i) o.value.push_back(byte());
    if (!ok()) return e;
    if (o.field_id != 0) {
      const std::optional<FieldRecord> field = resolve_field(name(), in);
      if (!field) fail(kOldViewFieldNotFound);
      if (!ok()) return e;
      // The type must be compared before it is overwritten below: the value bytes were stored for
      // the old type.
      if (field->type != o.type) {
        fail(kOldViewTypeDiffers);
        return e;
      }
      o.file_id = static_cast<std::int16_t>(field->file_id);
      o.field_id = field->id;
      o.reserved = field->offset;
      // The value is cut or filled with zero bytes to the field's present size. Convert depends on
      // those zeros when it blanks the tail of a string constant.
      o.value.resize(field->size, 0);
      o.decimals = field->decimals;
      o.type = field->type;
    } else if (o.file_id == 255) {
      o.file_id = -1;
    }
    e.operands.push_back(std::move(o));
  }
  // Without nodes the operand list has still been read up to its end mark, so the position is
  // right for whatever follows.
  if (!e.nodes.empty()) convert(e, old_codes, view);
  return e;
}

// The old codes by class into the release 4 codes, from the root down; each
// comparison gets two operand nodes, the field on the left and on the right
// a copy of it that becomes the constant compared with.
void OldViewReader::convert(OldExpression& e, std::vector<std::int16_t>& old_codes,
                            OldView& view) {
  // Fixed before nodes are added: the old codes cover just these, and a damaged link cannot reach
  // an added node. `operands` below is fixed for the same reason.
  const auto count = static_cast<int>(e.nodes.size());
  for (int i = 0; i < count; ++i) {
    if (e.nodes[static_cast<std::size_t>(i)].parent == -1) {
      e.root = i;
      break;
    }
  }
  if (e.root < 0) {
    fail(kOldViewDamaged);
    return;
  }
  const auto operands = static_cast<int>(e.operands.size());
  std::vector<bool> seen(static_cast<std::size_t>(count), false);
  // An explicit stack instead of recursion, so the depth of a stored tree cannot exhaust the call
  // stack.
  std::vector<int> todo{e.root};
  while (!todo.empty()) {
    const int i = todo.back();
    todo.pop_back();
    // A node met twice means a loop or a shared branch. Refusing it guarantees that the walk ends
    // and that no node is converted twice.
    if (i < 0 || i >= count || seen[static_cast<std::size_t>(i)]) {
      fail(kOldViewDamaged);
      return;
    }
    seen[static_cast<std::size_t>(i)] = true;
    const std::int16_t old_code = old_codes[static_cast<std::size_t>(i)];
    const int cls = old_class(old_code);
    const std::int16_t sign = old_code < 0 ? -1 : 1;
    Node& node = e.nodes[static_cast<std::size_t>(i)];
    if (cls >= 10 && cls <= 15) {
      // The six operator classes keep their order and sign: old code -11 becomes minus the second
      // operator code.
      node.code = static_cast<std::int16_t>(sign * (kFirstOperator + cls - 10));
      todo.push_back(node.left);
      todo.push_back(node.right);
      continue;
    }
    if (cls == 0 || cls > 16 || node.left < 0 || node.left >= operands) {
      fail(kOldViewDamaged);
      return;
    }
    if (cls == 9) {
      // Already an operand node: its left link stays an operand index and it gets no children.
      node.code = static_cast<std::int16_t>(sign * kOperandCode);
      continue;
    }
    // Classes 1 to 8 keep their number and 16 becomes 9, the number freed by the operand class:
    // old code 16 gives 9 and old code -18 gives -1.
    node.code = static_cast<std::int16_t>(sign * (cls == 16 ? 9 : cls));
    // A copy, not a reference: the push_back further down can move the operands in memory.
    Operand copy = e.operands[static_cast<std::size_t>(node.left)];
    if (std::abs(static_cast<int>(old_code)) <= 17) {
      // Worked out before the file id is set to -1, which is what marks a constant.
      const bool string_field = !copy.constant() && copy.type == 0;
      copy.file_id = -1;
      copy.field_id = 0;
      if (string_field) {
        // Zero padding becomes blank padding from the first zero byte on: "AB" and three zero
        // bytes turn into "AB" and three blanks.
        auto zero = std::find(copy.value.begin(), copy.value.end(), 0);
        std::fill(zero, copy.value.end(), ' ');
      }
    } else {
      ++view.carried_comparisons;
    }
    // Saved before the nodes grow, because this link is about to be replaced by a node index.
    const auto left_operand = node.left;
    e.operands.push_back(std::move(copy));
    const auto right_operand = static_cast<std::int16_t>(e.operands.size() - 1);
    // The narrowing casts hold: at most 1024 nodes are read and each adds two, giving 3072, and
    // the operands at most double to 2048.
    const auto left_node = static_cast<std::int16_t>(e.nodes.size());
    const auto parent = static_cast<std::int16_t>(i);
    e.nodes.push_back(Node{kOperandCode, parent, left_operand, -1});
    e.nodes.push_back(Node{kOperandCode, parent, right_operand, -1});
    // Fetched again by index, since the two push_backs may have moved the nodes and left `node`
    // dangling.
    Node& comparison = e.nodes[static_cast<std::size_t>(i)];
    comparison.left = left_node;
    comparison.right = static_cast<std::int16_t>(left_node + 1);
  }
}

void OldViewReader::read(OldView& view) {
  read_signature();
  // These reads need no check between them: after a failure they take nothing more from the file,
  // and the tests below skip the sections.
  name();
  skip_text();
  skip_text();
  heading_ = text(kOldViewMaxHeading);
  if (ok()) read_files(view);
  if (ok()) read_sort(view);
  if (ok()) read_fields(view);
  if (ok()) view.restriction = read_expression(view);
}

std::int16_t open_error(const platform::Status& st) {
  // Any failure other than a missing file is reported as access denied.
  return st.is_not_found() ? 2 : 5;  // DOS: file not found, access denied
}

}  // namespace

std::int16_t read_old_view(Session& session, const ReplacementTable& table,
                           const std::string& path, OldView* view) {
  *view = OldView{};
  std::unique_ptr<platform::ReadableFile> file;
  const platform::Status opened = session.env().open_read(path, &file);
  if (!opened.is_ok()) return open_error(opened);
  // Declared after the file it reads from and before the reader that uses it, so they go away in
  // the reverse order and the file is closed last.
  platform::ByteReader in(*file, 512);
  OldViewReader reader(session, table, in);
  reader.read(*view);
  // A failure can come after files and fields were already stored; the caller must not see such a
  // partial view.
  if (reader.status() != 0) *view = OldView{};
  return reader.status();
}

}  // namespace lorvik::upgrade
