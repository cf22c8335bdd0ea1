/*
 * Converts an OldView into VIEW.DDF records. view_records drives the work: it fills a
 * ViewDefinition with files, sort entries, fields, computed expressions and restriction, then adds
 * the encoded view buffer and hands everything to encode_view. Names are not taken from the old
 * view but read from the open FILE and FIELD dictionary files through Lookups, so both must be
 * open beforehand. The field list and the view buffer are built separately and must agree in
 * order, with title fields ahead of the others.
 */
#include "upgrade/view_conversion.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "dictionary/dictionary.h"
#include "dictionary/view_writer.h"

// The stored form of a view read from an old view file: the definition the
// shared view writer turns into VIEW.DDF records, its names looked up by
// identifier, and the view buffer from the old field layout.
namespace lorvik::upgrade {

namespace {

namespace op = recman::op;
namespace st = recman::status;
namespace view = dictionary::view;
using dictionary::FieldRecord;
using dictionary::FileRecord;
using dictionary::Name;

// As a signed 16-bit number this is -256; it replaces the file id -1 of a constant operand.
constexpr std::int16_t kConstantFileId = static_cast<std::int16_t>(0xFF00);

class Lookups {
 public:
  explicit Lookups(Session& s) : s_(s) {}
  std::optional<FileRecord> file(std::int32_t id) {
    // Ids outside 1 to 65535 are refused before the cast, which would otherwise wrap: 65537 would
    // find file 1.
    if (id <= 0 || id > 0xFFFF) return std::nullopt;
    std::array<std::uint8_t, FileRecord::kSize> bytes{};
    std::uint16_t length = bytes.size();
    const auto key = dictionary::id_key(static_cast<std::uint16_t>(id));
    if (!s_.call(s_.file(Slot::file), op::get_equal, bytes, length, 0, key).ok()) {
      return std::nullopt;
    }
    return FileRecord::decode(bytes);
  }
  std::optional<FieldRecord> field(std::uint16_t id) {
    // Id 0 stands for no field, so it is answered without a request.
    if (id == 0) return std::nullopt;
    std::array<std::uint8_t, FieldRecord::kSize> bytes{};
    std::uint16_t length = bytes.size();
    const auto key = dictionary::id_key(id);
    if (!s_.call(s_.file(Slot::field), op::get_equal, bytes, length, 0, key).ok()) {
      return std::nullopt;
    }
    return FieldRecord::decode(bytes);
  }

 private:
  Session& s_;
};

bool is_node_parent(std::int16_t code) {
  // The sign of a code is ignored here, so a negated comparison or operator still counts as having
  // nodes below it.
  const int a = std::abs(static_cast<int>(code));
  return (a >= view::code::first_comparison && a <= view::code::last_comparison) ||
         (a >= view::code::first_operator && a <= view::code::last_operator);
}

// The expression as stored: nodes in post-order (each after the nodes below
// it), operands in the order of their leaves, field operands named.  False
// when a name is not found or the nodes are no tree.
bool stored_expression(const OldExpression& e, Lookups& lookups, view::Expression* stored_form) {
  const auto count = static_cast<int>(e.nodes.size());
  std::vector<int> order;
  // An explicit stack replaces recursion. Each entry is a node index and whether its children have
  // already been pushed; an entry comes back with true once the nodes below it are in order.
  std::vector<std::pair<int, bool>> todo{{e.root, false}};
  std::vector<bool> placed(e.nodes.size(), false);
  while (!todo.empty()) {
    auto [i, expanded] = todo.back();
    todo.pop_back();
    if (i < 0 || i >= count) return false;
    const view::Node& n = e.nodes[static_cast<std::size_t>(i)];
    if (expanded) {
      order.push_back(i);
      continue;
    }
    // A node reached a second time means a shared child or a cycle. Refusing it also guarantees
    // that the loop ends on damaged input.
    if (placed[static_cast<std::size_t>(i)]) return false;
    placed[static_cast<std::size_t>(i)] = true;
    // The node goes back under its children, and the left child is pushed last so that it is
    // popped first. With root 0, left 1 and right 2, order becomes 1, 2, 0.
    todo.push_back({i, true});
    // Only parents are followed: in an operand node, left is an index into the operands, not a
    // node.
    if (is_node_parent(n.code)) {
      if (n.right >= 0) todo.push_back({n.right, false});
      if (n.left >= 0) todo.push_back({n.left, false});
    }
  }
  // Inverse of order, from old index to stored position: order 1, 2, 0 gives new_index 2, 0, 1.
  // Nodes the walk never reached keep -1.
  std::vector<std::int16_t> new_index(e.nodes.size(), -1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    new_index[static_cast<std::size_t>(order[k])] = static_cast<std::int16_t>(k);
  }
  auto mapped = [&](std::int16_t i) -> std::int16_t {
    return i >= 0 && i < count ? new_index[static_cast<std::size_t>(i)] : std::int16_t{-1};
  };
  // Built apart from the result, so that a failed lookup leaves *stored_form untouched.
  view::Expression out;
  for (int i : order) {
    const view::Node& n = e.nodes[static_cast<std::size_t>(i)];
    view::Node stored;
    const int a = std::abs(static_cast<int>(n.code));
    // Codes from -11 to -1 lose their sign, so -5 is stored as 5; codes beyond 11 in size are
    // stored as they are.
    stored.code = a >= 1 && a <= 11 ? static_cast<std::int16_t>(a) : n.code;
    // The root gets -1 whatever its old parent says, since its old value need not be meaningful in
    // the new numbering.
    stored.parent = i == e.root ? std::int16_t{-1} : mapped(n.parent);
    if (a == view::code::operand) {
      if (n.left < 0 || static_cast<std::size_t>(n.left) >= e.operands.size()) return false;
      view::Operand o = e.operands[static_cast<std::size_t>(n.left)];
      if (o.constant()) {
        if (o.file_id == -1) o.file_id = kConstantFileId;
      } else {
        // A field operand needs both records, as it is stored with the field's name and the file's
        // name.
        const auto field = lookups.field(o.field_id);
        const auto file = lookups.file(o.file_id);
        if (!field || !file) return false;
        o.field = field->name;
        o.file = file->name;
      }
      // Operands are renumbered as their leaves appear, so left must be taken before the push.
      // Operands no leaf uses are dropped.
      stored.left = static_cast<std::int16_t>(out.operands.size());
      stored.right = -1;
      out.operands.push_back(std::move(o));
    } else {
      stored.left = mapped(n.left);
      stored.right = mapped(n.right);
    }
    out.nodes.push_back(stored);
  }
  *stored_form = std::move(out);
  return true;
}

view::BufferEntry buffer_entry(const OldField& f) {
  view::BufferEntry e;
  e.heading = std::string(dictionary::trim_blanks(dictionary::view_of(f.heading)));
  // A title entry's heading never starts with the 0 byte that ends the title
  // entries: an empty one is stored as one blank.
  if (f.title() && e.heading.empty()) e.heading = " ";
  e.display_length = static_cast<std::uint16_t>(f.column);
  e.width = f.width;
  e.format_flags = format_flags_of(f.flags);
  e.reserved1 = f.decimals;
  e.summary = f.summary;
  e.reserved2 = 0;
  // A field without a mask is stored with one made wholly of blanks.
  if (f.mask) {
    e.mask = *f.mask;
  } else {
    e.mask.fill(' ');
  }
  e.reserved3 = f.computed() ? 1 : 0;
  return e;
}

// The field list as stored: the title fields, then the others, each group in
// the old file's order, so that it pairs one to one with the view buffer's
// title entries and then its column entries.
std::vector<const OldField*> stored_order(const OldView& v) {
  // Two passes keep the old order inside each group: title T1, column C1, title T2 becomes T1, T2,
  // C1.
  std::vector<const OldField*> order;
  for (const OldField& f : v.fields) {
    if (f.title()) order.push_back(&f);
  }
  for (const OldField& f : v.fields) {
    if (!f.title()) order.push_back(&f);
  }
  return order;
}

}  // namespace

// Moves the five high flag bits to their new places and puts the low three bits, the format, into
// bits 13 to 15. A format of 0 becomes 1. For example, 0x82 gives 0x40 for the high bit and 2 <<
// 13 = 0x4000 for the format, together 0x4040.
std::uint16_t format_flags_of(std::uint8_t f) {
  std::uint16_t flags = 0;
  if ((f & 0x80) != 0) flags |= 0x40;
  if ((f & 0x40) != 0) flags |= 0x80;
  if ((f & 0x20) != 0) flags |= 0x100;
  if ((f & 0x10) != 0) flags |= 0x200;
  if ((f & 0x08) != 0) flags |= 0x400;
  const unsigned format = (f & 7) != 0 ? (f & 7) : 1;
  return static_cast<std::uint16_t>(flags | (format << 13));
}

view::ViewBuffer old_view_buffer(const OldView& v) {
  view::ViewBuffer b;
  std::uint32_t width = 0;
  std::uint32_t titles = 0;
  bool any_title = false;
  for (const OldField& f : v.fields) {
    // Widths can be negative, so the absolute value is what counts towards the row.
    const auto w = static_cast<std::uint32_t>(std::abs(static_cast<int>(f.width)));
    if (f.title()) {
      any_title = true;
      titles += w + 1;
      b.titles.push_back(buffer_entry(f));
    } else {
      // Assigned, not added: the last field that is no title sets the width, as its column plus
      // its own width.
      width = static_cast<std::uint16_t>(f.column) + w;
      b.columns.push_back(buffer_entry(f));
    }
  }
  // Each title adds its width and one more, and the group adds one. A last column at 30 of width
  // 10 with titles of width 5 and 8 gives 40 + 1 + 6 + 9 = 56.
  if (any_title) width += 1 + titles;
  b.row_width = static_cast<std::uint16_t>(width);
  b.flag = (v.sort_answer & 0x02) != 0 ? 1 : 0;
  return b;
}

// Returns key_not_found as soon as a required name is missing; *records is not touched before
// encode_view at the end.
view::ViewStatus view_records(Session& s, const OldView& v, const Name& name,
                          std::vector<dictionary::ViewRecord>* records) {
  Lookups lookups(s);
  view::ViewDefinition d;
  d.name = name;
  d.version = 2;
  const view::ViewStatus kLookupFailed = st::key_not_found;
  for (std::size_t i = 0; i < v.files.size(); ++i) {
    const OldFile& f = v.files[i];
    const auto file = lookups.file(f.file_id);
    if (!file) return kLookupFailed;
    view::FileEntry entry;
    entry.file_id = f.file_id;
    entry.name = file->name;
    entry.join_index = f.join_index;
    entry.join_flags = f.join_flags;
    entry.null_marker = f.join_flags & view::kIncludeNullRecords;
    // Join fields are carried over only from the second file on; those of the first are ignored.
    if (i > 0) {
      for (const OldJoinField& j : f.joins) {
        const auto join_file = lookups.file(j.file_id);
        if (!join_file) return kLookupFailed;
        view::JoinField field;
        field.file = join_file->name;
        field.computed = 0;
        field.offset = j.offset;
        field.used = j.used;
        entry.joins.push_back(field);
      }
    }
    d.files.push_back(std::move(entry));
  }
  d.sort.answer = v.sort_answer;
  d.sort.user_defined = v.user_defined_sort;
  for (const OldSort& o : v.sort) {
    view::SortEntry entry;
    entry.field_id = static_cast<std::int16_t>(o.field_id);
    // A sort entry with field id 0 has no dictionary field to look up, so it keeps its flags and
    // size without names.
    if (o.field_id != 0) {
      const auto field = lookups.field(o.field_id);
      // The old sort entry supplies only the field id; the file is found through the field record
      // just read.
      const auto file = field ? lookups.file(field->file_id) : std::nullopt;
      if (!field || !file) return kLookupFailed;
      entry.field = field->name;
      entry.file = file->name;
    }
    entry.flags = o.flags;
    entry.size = o.size;
    d.sort.entries.push_back(entry);
  }
  // Each offset is the sum of the sizes before it, so sizes 4, 10 and 2 give 0, 4 and 14. Walking
  // the fields in another order would change the offsets.
  std::uint32_t row_offset = 0;  // the row follows the stored order
  for (const OldField* stored : stored_order(v)) {
    const OldField& f = *stored;
    view::FieldEntry entry;
    // The old -1 for no file is stored as 0.
    entry.file_id = f.file_id == -1 ? 0 : static_cast<std::uint16_t>(f.file_id);
    entry.field_id = f.field_id;
    entry.size = f.size;
    entry.type = f.type;
    entry.spare = f.summary;
    entry.view_offset = static_cast<std::uint16_t>(row_offset);
    row_offset += f.size;
    entry.offset = f.computed() ? 0 : f.record_offset;
    entry.flags = f.flags;
    entry.decimals = f.decimals;
    // A computed field has no dictionary record, so its heading serves as its name. Its expression
    // is appended in the same walk, which keeps d.computed in the order of the computed fields.
    if (f.computed()) {
      entry.name = f.heading;
      view::Expression e;
      if (!stored_expression(f.expression, lookups, &e)) return kLookupFailed;
      d.computed.push_back(std::move(e));
    } else {
      // Unlike the lookups above, a field or file that is not found here does not end the
      // conversion; only the names that were found are filled in.
      const auto field = lookups.field(f.field_id);
      const auto file = lookups.file(f.file_id);
      if (field) entry.name = field->name;
      if (file) entry.file = file->name;
    }
    d.fields.push_back(entry);
  }
  if (!v.restriction.empty()) {
    view::Expression e;
    if (!stored_expression(v.restriction, lookups, &e)) return kLookupFailed;
    d.restriction = std::move(e);
  }
  d.buffer = old_view_buffer(v).encode();
  return view::encode_view(d, *records);
}

}  // namespace lorvik::upgrade
