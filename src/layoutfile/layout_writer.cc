/*
 * Turns a Layout held in memory into the byte sequence of a layout file and stores it. An Encoder
 * appends to one string: first the frame, then the item list, with group members and summary
 * expressions written in place as they are met. The form named in the frame decides the version
 * text, how names are padded and which item bytes exist. The encoding is complete before anything
 * reaches the file, so the write and save functions deal only with file status.
 */
#include "layoutfile/layout_writer.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace lorvik::layoutfile {

namespace {

class Encoder {
 public:
  Encoder(const Layout& layout, Release2Reading serves)
      : layout_(layout), form_(layout.frame.form), serves_(serves) {}

  // The buffer is moved out to the caller, so an Encoder serves for one run only.
  std::string run() {
    frame();
    items();
    return std::move(out_);
  }

 private:
  void byte(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
  // Low byte first, whatever the host's byte order: 0x1234 goes out as 34 12.
  void word(std::uint16_t value) {
    byte(static_cast<std::uint8_t>(value));
    byte(static_cast<std::uint8_t>(value >> 8));
  }
  void word(std::int16_t value) { word(static_cast<std::uint16_t>(value)); }

  // The cut to kNameLength comes first, so an overlong name loses its tail in either form. In
  // release 2 "AB" becomes AB and 18 blanks; otherwise "AB  " becomes AB and one 0 byte, and a
  // name that fills all 20 gets no terminator.
  void name(std::string_view value) {
    value = value.substr(0, kNameLength);
    if (form_ == Form::release_2) {
      out_.append(value);
      out_.append(kNameLength - value.size(), ' ');
      return;
    }
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    out_.append(value);
    if (value.size() < kNameLength) byte(0);
  }

  // A text's length word and its bytes, cut to what the word can count.
  std::string_view counted(std::string_view text) const {
    // The length word is taken from this cut view, so it agrees with the bytes appended after it:
    // a text of 70000 bytes is written as 65535.
    return text.substr(0, std::numeric_limits<std::uint16_t>::max());
  }

  void frame() {
    const Frame& f = layout_.frame;
    byte(f.lead[0]);
    byte(f.lead[1]);
    out_.append(form_ == Form::release_4_2 ? kVersion42 : kVersion2);
    word(f.dimension1);
    word(f.dimension2);
    word(f.print_switches);
    word(f.dimension3);
    if (f.has_extra()) {
      for (std::int16_t extra : f.extra) word(extra);
    }
    word(f.page_heading);
    word(f.page_footer);
    word(f.printer_attributes);
  }

  // Links must lead to kNone without a cycle. A group A holding B, followed by C, comes out as A,
  // B, end_of_group, C, end_of_layout; an empty group is followed directly by its end code.
  void items() {
    // For each group whose items are being written, the item after it.
    std::vector<Index> after_group;
    Index at = layout_.first;
    for (;;) {
      if (at == kNone) {
        if (after_group.empty()) break;
        byte(code::end_of_group);
        at = after_group.back();
        after_group.pop_back();
        continue;
      }
      const Item& item = layout_.items[at];
      this->item(item);
      if (item.shape == Shape::group) {
        // Pushed even when it is kNone, since each entry also owes one end_of_group byte; a group
        // that ends its list then closes the enclosing one on the next pass.
        after_group.push_back(item.next);
        at = item.first_child;
      } else {
        at = item.next;
      }
    }
    byte(code::end_of_layout);
  }

  void item(const Item& item) {
    byte(item.code);
    word(item.position1);
    word(item.position2);
    word(item.flags);
    if (form_ == Form::release_4_2) {
      byte(item.name_flag);
      if (item.name_flag != 0) name(item.name);
    }
    switch (item.shape) {
      case Shape::text: {
        const std::string_view text = counted(item.text);
        word(static_cast<std::uint16_t>(text.size()));
        word(item.spare);
        out_.append(text);
        break;
      }
      case Shape::field:
        word(item.spare);
        name(item.field_name);
        mask(item);
        break;
      case Shape::group:
        word(item.spare);
        name(item.field_name);
        byte(item.group_answer);
        byte(item.group_spare);
        if (form_ == Form::release_4_2) byte(item.date_part);
        break;
      case Shape::summary:
      case Shape::summary_text:
        summary(item);
        break;
    }
  }

  void mask(const Item& item) {
    byte(item.mask_flag);
    if (item.mask_flag != 0) name(item.mask);
  }

  void summary(const Item& item) {
    word(item.field_marker);
    if (item.names_field()) name(item.field_name);
    // A summary_text item carries mask bytes only in a release 2 file written for the upgrade
    // reading, and then only if it names a field.
    if (item.shape == Shape::summary ||
        (form_ == Form::release_2 && serves_ == Release2Reading::upgrade && item.names_field())) {
      mask(item);
    }
    byte(item.function);
    if (item.has_expression()) expression(item.expression);
    byte(item.text_flag);
    if (item.text_flag == 0) return;
    const std::string_view text = counted(item.text);
    word(static_cast<std::uint16_t>(text.size()));
    word(item.text_flags);
    out_.append(text);
    if ((item.text_flags & kTextHasLevel) != 0) byte(item.level);
  }

  // Operands come before their operator code: for a + b the output is kOperationNode, a, b, then
  // the code of +.
  void expression(Index root) {
    // Depth first without recursion; an operation is visited three times:
    // before its left side, before its right side, and after both.
    struct Visit {
      Index node;
      int stage;
    };
    std::vector<Visit> visits{{root, 0}};
    while (!visits.empty()) {
      Visit& visit = visits.back();
      if (visit.node == kNone || visit.node >= layout_.nodes.size()) {
        // A missing side is written as the constant 0, so that the file
        // stays readable.
        word(std::int16_t{0});
        out_.append(8, '\0');
        visits.pop_back();
        continue;
      }
      const Node& node = layout_.nodes[visit.node];
      switch (node.kind) {
        case Node::Kind::operation:
          if (visit.stage == 0) {
            word(kOperationNode);
            // The stage is set before the push, because push_back may reallocate the vector and
            // leave the visit reference dangling.
            visit.stage = 1;
            visits.push_back({node.left, 0});
          } else if (visit.stage == 1) {
            visit.stage = 2;
            visits.push_back({node.right, 0});
          } else {
            word(node.operator_code);
            visits.pop_back();
          }
          break;
        case Node::Kind::operand:
          word(kOperandNode);
          word(node.field_flag);
          if (node.field_flag != 0) {
            word(node.field_words[0]);
            word(node.field_words[1]);
            name(node.field_name);
          } else {
            word(node.reference);
          }
          byte(node.function);
          word(node.last_word);
          visits.pop_back();
          break;
        case Node::Kind::constant: {
          // A constant has no marker of its own, so a first word equal to either marker would be
          // read back as the start of an operation or operand; 0 is written in its place.
          const bool marker_taken =
              node.first_word == kOperationNode || node.first_word == kOperandNode;
          word(marker_taken ? std::int16_t{0} : node.first_word);
          for (std::uint8_t b : node.value) byte(b);
          visits.pop_back();
          break;
        }
      }
    }
  }

  const Layout& layout_;
  Form form_;
  Release2Reading serves_;
  std::string out_;
};

}  // namespace

std::string encode_layout(const Layout& layout, Release2Reading serves) {
  return Encoder(layout, serves).run();
}

platform::Status write_layout(const Layout& layout, platform::WritableFile& file,
                              Release2Reading serves) {
  return file.write(encode_layout(layout, serves));
}

platform::Status save_layout(platform::Env& env, std::string_view dos_name, const Layout& layout,
                             Release2Reading serves) {
  std::unique_ptr<platform::WritableFile> file;
  platform::Status st = env.create(dos_name, &file);
  if (!st.is_ok()) return st;
  st = write_layout(layout, *file, serves);
  // The file is closed even after a failed write, and a close failure counts as a failed save. The
  // write's status takes precedence when both fail, and removal waits until the close is done.
  const platform::Status closed = file->close();
  if (st.is_ok()) st = closed;
  if (!st.is_ok()) env.remove(dos_name);
  return st;
}

}  // namespace lorvik::layoutfile
