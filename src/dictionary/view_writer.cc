/*
 * Turns a view definition into a list of records, after a check that rejects what the stored
 * layout cannot express. The encode functions each build the bytes of one item, and Packer gathers
 * items into payloads and closes a record when the next item would overflow it. Sections go out in
 * a fixed order: files, fields, computed expressions, the restriction, then the buffer. Records
 * collect in a local list and reach the caller only after the last section succeeds, so a failure
 * leaves the caller's list as it was.
 */
#include "dictionary/view_writer.h"

#include <algorithm>

namespace lorvik::dictionary::view {

namespace {

constexpr std::size_t kMaxPayload = ViewRecord::kMaxPayload;
constexpr std::uint16_t kEndWord = 0xFFFF;

void put_byte(Bytes& out, std::uint8_t b) { out.push_back(b); }
// Low byte first: 0x1234 is stored as 34 12.
void put_word(Bytes& out, std::uint16_t w) {
  out.push_back(static_cast<std::uint8_t>(w));
  out.push_back(static_cast<std::uint8_t>(w >> 8));
}
void put_name(Bytes& out, const Name& name) { out.insert(out.end(), name.begin(), name.end()); }
void put_chars(Bytes& out, const std::array<char, kMaskLength>& chars) {
  out.insert(out.end(), chars.begin(), chars.end());
}

void put_buffer_entry(Bytes& out, const BufferEntry& e) {
  out.insert(out.end(), e.heading.begin(), e.heading.end());
  put_byte(out, 0);
  put_word(out, e.display_length);
  put_word(out, static_cast<std::uint16_t>(e.width));
  put_word(out, e.format_flags);
  put_byte(out, e.reserved1);
  put_byte(out, e.summary);
  put_byte(out, e.reserved2);
  if (e.has_mask()) put_chars(out, e.mask);
  put_byte(out, e.reserved3);
}

// Items packed into payloads of one section, each whole: a new record starts
// when the next item does not fit.
class Packer {
 public:
  Packer(const ViewDefinition& d, std::vector<ViewRecord>& out) : d_(d), out_(out) {}
  // Closes the record in progress and opens a new one, which is written even if no item follows.
  bool start(Section section) {
    flush();
    section_ = section;
    open_ = true;
    return true;
  }
  // Needs a start() before it. With 990 bytes held, a 10-byte item would make 1000, over 998, so
  // it opens a record marked with the continuation section. An item of exactly 998 bytes fills a
  // payload alone.
  bool add(const Bytes& item, Section continuation) {
    if (item.size() > kMaxPayload) return false;
    if (payload_.size() + item.size() > kMaxPayload) {
      flush();
      section_ = continuation;
      open_ = true;
    }
    payload_.insert(payload_.end(), item.begin(), item.end());
    return true;
  }
  void flush() {
    if (!open_) return;
    out_.push_back(ViewRecord::make(view_of(d_.name), d_.version, static_cast<std::uint8_t>(section_),
                                    std::move(payload_)));
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before the next
    // record.
    payload_.clear();
    open_ = false;
  }

 private:
  const ViewDefinition& d_;
  std::vector<ViewRecord>& out_;
  Bytes payload_;
  Section section_ = Section::files;
  bool open_ = false;
};

Bytes end_word() {
  Bytes b;
  put_word(b, kEndWord);
  return b;
}

bool fits(const ViewDefinition& d) {
  if (d.version != 1 && d.version != 2) return false;
  if (d.files.size() > kMaxFiles || d.sort.entries.size() > kMaxSortEntries) return false;
  for (std::size_t i = 0; i < d.files.size(); ++i) {
    // A zero id would read as the word that ends the file list; a sort field id of -1 clashes with
    // 0xFFFF in the same way.
    if (d.files[i].file_id == 0) return false;
    // Version 1 stores no join count, so the number of join fields must be exact.
    if (d.version == 1 && i > 0 && d.files[i].joins.size() != kVersion1JoinFields) return false;
    if (i == 0 && !d.files[i].joins.empty()) return false;
    // Version 2 stores the count in one byte.
    if (d.files[i].joins.size() > 255) return false;
  }
  for (const SortEntry& s : d.sort.entries) {
    if (s.field_id == -1) return false;
  }
  return encode_file_section(d).size() <= kMaxPayload;
}

}  // namespace

// Must agree with encode_operand: four words and two bytes make the 10, and 20 is added per name.
// A 5-byte value takes 15 bytes as a constant, 55 as a version 2 field.
std::size_t Operand::stored_size(std::uint8_t version) const {
  std::size_t n = 10 + value.size();
  if (!constant()) n += version == 2 ? 40 : 20;
  return n;
}

Bytes ViewBuffer::encode() const {
  Bytes out{'L', 'K'};
  put_word(out, row_width);
  put_byte(out, flag);
  for (const BufferEntry& e : titles) put_buffer_entry(out, e);
  put_byte(out, 0);
  for (const BufferEntry& e : columns) put_buffer_entry(out, e);
  put_byte(out, 0);
  return out;
}

Bytes encode_file_section(const ViewDefinition& d) {
  Bytes out;
  for (std::size_t i = 0; i < d.files.size(); ++i) {
    const FileEntry& f = d.files[i];
    put_word(out, f.file_id);
    put_name(out, f.name);
    put_byte(out, f.join_index);
    put_byte(out, f.join_flags);
    put_byte(out, f.null_marker);
    if (d.version == 2) {
      put_byte(out, static_cast<std::uint8_t>(f.joins.size()));
      for (const JoinField& j : f.joins) {
        put_name(out, j.file);
        put_byte(out, j.computed);
        put_word(out, j.offset);
        put_byte(out, j.used);
        put_byte(out, j.spare);
      }
    } else {
      // Version 1 names the joined file once per entry, where version 2 names it in each join
      // field.
      put_name(out, f.join_file);
      if (i == 0) out.insert(out.end(), kVersion1Reserved, 0);
      for (const JoinField& j : f.joins) {
        put_byte(out, j.computed);
        put_word(out, j.offset);
        put_byte(out, j.used);
      }
    }
  }
  put_word(out, 0);  // the list end, also after 8 entries
  put_byte(out, d.sort.answer);
  put_byte(out, d.sort.user_defined);
  for (const SortEntry& s : d.sort.entries) {
    put_word(out, static_cast<std::uint16_t>(s.field_id));
    if (d.version == 2 && s.field_id != 0) put_name(out, s.file);
    put_name(out, s.field);
    put_word(out, s.flags);
    put_word(out, s.size);
  }
  put_word(out, kEndWord);  // also after 24 entries
  return out;
}

Bytes encode_field_entry(const FieldEntry& e) {
  Bytes out;
  put_word(out, e.file_id);
  put_word(out, e.field_id);
  put_word(out, e.size);
  put_byte(out, e.type);
  put_byte(out, e.spare);
  put_word(out, e.view_offset);
  put_word(out, e.offset);
  put_byte(out, e.flags);
  put_byte(out, e.decimals);
  put_name(out, e.name);
  if (!e.computed()) put_name(out, e.file);
  return out;
}

// Each node takes 8 bytes and the end word 2, so 124 nodes (994 bytes) fit one payload and 125
// (1002) do not.
Bytes encode_nodes(const std::vector<Node>& nodes) {
  Bytes out;
  for (const Node& n : nodes) {
    put_word(out, static_cast<std::uint16_t>(n.code));
    put_word(out, static_cast<std::uint16_t>(n.parent));
    put_word(out, static_cast<std::uint16_t>(n.left));
    put_word(out, static_cast<std::uint16_t>(n.right));
  }
  put_word(out, kEndWord);
  return out;
}

Bytes encode_operand(const Operand& o, std::uint8_t version) {
  Bytes out;
  put_word(out, static_cast<std::uint16_t>(o.file_id));
  put_word(out, o.field_id);
  put_word(out, static_cast<std::uint16_t>(o.value.size()));
  put_word(out, o.reserved);
  put_byte(out, o.type);
  put_byte(out, o.decimals);
  out.insert(out.end(), o.value.begin(), o.value.end());
  if (!o.constant()) {
    if (version == 2) put_name(out, o.file);
    put_name(out, o.field);
  }
  return out;
}

ViewStatus encode_view(const ViewDefinition& d, std::vector<ViewRecord>& records) {
  if (!fits(d)) return ViewStatus::does_not_fit();
  std::vector<ViewRecord> out;
  Packer pack(d, out);

  pack.start(Section::files);
  // The result can be ignored: fits() has already measured this section against the payload limit.
  pack.add(encode_file_section(d), Section::files);

  // Field section: 18 entries a record; the record that ends the list has -1
  // after its last entry.
  pack.start(Section::fields);
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    // An entry takes at most 54 bytes, so 18 need 972 and the end word still fits. With 36 entries
    // the list ends in the second record.
    if (i > 0 && i % kFieldsPerRecord == 0) pack.start(Section::fields);
    if (d.fields[i].file_id == kEndWord) return ViewStatus::does_not_fit();
    pack.add(encode_field_entry(d.fields[i]), Section::fields);
  }
  pack.add(end_word(), Section::fields);

  auto expression = [&](const Expression& e) {
    pack.start(Section::expression);
    const Bytes nodes = encode_nodes(e.nodes);
    if (nodes.size() > kMaxPayload) return false;
    pack.add(nodes, Section::continuation);
    for (const Operand& o : e.operands) {
      // A file id of -1 would be stored as 0xFFFF, the word that closes the operand list.
      if (o.file_id == -1 || o.value.size() > 0xFFFF) return false;
      if (!pack.add(encode_operand(o, d.version), Section::continuation)) return false;
    }
    return pack.add(end_word(), Section::continuation);
  };
  for (const Expression& e : d.computed) {
    if (!expression(e)) return ViewStatus::does_not_fit();
  }
  // Carries the same section code as the computed expressions, so only its place after them sets
  // it apart.
  if (d.restriction && !expression(*d.restriction)) return ViewStatus::does_not_fit();

  // The view buffer in pieces of a whole payload each, the last one shorter;
  // the reader joins the pieces again.
  pack.start(Section::buffer);
  // 2000 bytes become pieces of 998, 998 and 4; an empty buffer still yields one record, with an
  // empty payload.
  for (std::size_t from = 0; from < d.buffer.size(); from += kMaxPayload) {
    const std::size_t to = std::min(d.buffer.size(), from + kMaxPayload);
    pack.add(Bytes(d.buffer.begin() + static_cast<std::ptrdiff_t>(from),
                   d.buffer.begin() + static_cast<std::ptrdiff_t>(to)),
             Section::buffer);
  }
  // The last record exists only inside the packer until this call, so it must precede the move
  // below.
  pack.flush();
  records.insert(records.end(), std::make_move_iterator(out.begin()),
                 std::make_move_iterator(out.end()));
  return ViewStatus();
}

}  // namespace lorvik::dictionary::view
