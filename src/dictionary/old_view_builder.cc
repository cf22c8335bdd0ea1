/*
 * Serializes an in-memory view description into the byte stream of an old view file. The static
 * helpers fill in the parts, a caller assembles them in an OldViewFile, and encode() appends them
 * in a fixed order to one growing buffer. Lists carry no counts: they end with a marker word, so
 * the order of the writes and the markers are the format.
 */
#include "dictionary/old_view_builder.h"

#include <algorithm>

namespace lorvik::dictionary {

namespace {

void put_byte(Bytes& out, std::uint8_t b) { out.push_back(b); }
// Low byte first, whatever the host's order: 0x1234 is written as 34 12. Negative values arrive
// cast, so -1 becomes FF FF.
void put_word(Bytes& out, std::uint16_t w) {
  out.push_back(static_cast<std::uint8_t>(w));
  out.push_back(static_cast<std::uint8_t>(w >> 8));
}
void put_name(Bytes& out, const std::string& name) {
  const Name n = make_name(name);
  out.insert(out.end(), n.begin(), n.end());
}
void put_text(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// Nodes take 8 bytes apiece, then comes a marker, then the operands and a second marker. An empty
// expression is therefore four bytes of FF, not nothing.
void put_expression(Bytes& out, const OldViewFile::Expression& e) {
  for (const OldViewFile::Node& n : e.nodes) {
    put_word(out, static_cast<std::uint16_t>(n.code));
    put_word(out, static_cast<std::uint16_t>(n.parent));
    put_word(out, static_cast<std::uint16_t>(n.left));
    put_word(out, static_cast<std::uint16_t>(n.right));
  }
  put_word(out, 0xFFFF);
  for (const OldViewFile::Operand& o : e.operands) {
    put_word(out, static_cast<std::uint16_t>(o.file_id));
    put_word(out, o.field_id);
    // The length word counts value even when stored_value supplies the bytes, so the two can
    // differ.
    put_word(out, static_cast<std::uint16_t>(o.value.size()));
    put_word(out, 0);
    put_byte(out, o.type);
    put_byte(out, o.decimals);
    const Bytes& value = o.stored_value ? *o.stored_value : o.value;
    out.insert(out.end(), value.begin(), value.end());
    // An operand with field id 0 has no name after its value.
    if (o.field_id != 0) put_name(out, o.field_name);
  }
  put_word(out, 0xFFFF);
}

}  // namespace

OldViewFile::File OldViewFile::file(std::string name, std::uint8_t join_index,
                                    std::uint8_t join_flags, std::string join_file) {
  File f;
  f.name = std::move(name);
  f.join_index = join_index;
  f.join_flags = join_flags;
  f.join_file = std::move(join_file);
  return f;
}

OldViewFile::Field OldViewFile::field(std::string name, std::string file, Type type,
                                      std::uint16_t size, std::int16_t column,
                                      std::int16_t width, std::uint8_t flags) {
  Field f;
  f.field_name = std::move(name);
  f.file_name = std::move(file);
  f.type = code_of(type);
  f.size = size;
  f.column = column;
  f.width = width;
  f.flags = flags;
  return f;
}

OldViewFile::Field OldViewFile::computed(Type type, std::uint16_t size, std::int16_t column,
                                         std::int16_t width, Expression expression) {
  Field f;
  // Field id 0 is what makes encode() write the expression in place of the two names.
  f.file_id = 0;
  f.field_id = 0;
  f.type = code_of(type);
  f.size = size;
  f.column = column;
  f.width = width;
  f.expression = std::move(expression);
  return f;
}

OldViewFile::Expression OldViewFile::compare(std::int16_t code, std::string field, Type type,
                                             std::string value) {
  Expression e;
  // A single node without a parent (-1), with left 0 and right -1, beside a single operand at
  // index 0.
  e.nodes.push_back(Node{code, -1, 0, -1});
  Operand o;
  o.type = code_of(type);
  o.value.assign(value.begin(), value.end());
  o.field_name = std::move(field);
  e.operands.push_back(std::move(o));
  return e;
}

Bytes OldViewFile::encode() const {
  Bytes out;
  out.insert(out.end(), signature.begin(), signature.end());
  out.push_back(0);
  put_name(out, view_name);
  put_text(out, "");
  put_text(out, "");
  put_text(out, heading);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const File& f = files[i];
    // Files are numbered from 1, which keeps the number distinct from the 0 word that ends the
    // list.
    put_word(out, static_cast<std::uint16_t>(i + 1));
    put_name(out, f.name);
    put_byte(out, f.join_index);
    put_byte(out, f.join_flags);
    put_name(out, f.join_file);
    for (const Join& j : f.joins) {
      put_word(out, j.offset);
      put_byte(out, j.used);
    }
  }
  put_word(out, 0);
  put_byte(out, sort_answer);
  put_byte(out, user_defined_sort);
  for (const Sort& s : sort) {
    put_word(out, static_cast<std::uint16_t>(s.id));
    put_name(out, s.field);
    put_word(out, s.flags);
    put_word(out, s.size);
  }
  // A full list of 24 entries has no end marker. With 3 entries of 26 bytes the marker follows
  // after 78 bytes.
  if (sort.size() < 24) put_word(out, 0xFFFF);
  for (const Field& f : fields) {
    put_word(out, static_cast<std::uint16_t>(f.file_id));
    put_word(out, f.field_id);
    put_word(out, f.size);
    put_byte(out, f.type);
    put_byte(out, f.summary);
    put_word(out, 0);
    put_word(out, 0);
    put_word(out, static_cast<std::uint16_t>(f.column));
    put_word(out, static_cast<std::uint16_t>(f.width));
    put_byte(out, f.flags);
    put_byte(out, f.decimals);
    if (f.field_id == 0) {
      put_expression(out, f.expression);
    } else {
      put_name(out, f.field_name);
      put_name(out, f.file_name);
    }
    // Both bits, 0x20 and 0x08, must be set: flags 0x28 add the 20-byte mask, 0x08 alone does not.
    if ((f.flags & 0x28) == 0x28) put_name(out, f.mask);
  }
  put_word(out, 0xFFFF);
  // Written even when there is no restriction, as its two markers.
  put_expression(out, restriction);
  return out;
}

}  // namespace lorvik::dictionary
