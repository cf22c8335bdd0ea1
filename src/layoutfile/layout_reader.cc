#include "layoutfile/layout_reader.h"

#include <array>
#include <cstring>

namespace lorvik::layoutfile {

namespace {

constexpr std::size_t kLeadLength = 2;

bool is_release2_text(std::uint8_t item_code) {
  return item_code == code::release2_text_79 || item_code == code::release2_text_95;
}

}  // namespace

// The same code can be accepted or refused depending on form and reading: 79 is a text item in a
// release 2 file read as UPGRADE does, and has no shape otherwise. The end codes 254 and 255 have
// no shape, so the caller must test for them first.
std::optional<Shape> shape_of(std::uint8_t item_code, Form form, Release2Reading reading) {
  switch (item_code) {
    case code::page_heading_text:
    case code::report_text:
    case code::group_text:
    case code::page_footer_text:
      return Shape::text;
    case code::page_heading_field:
    case code::report_field:
    case code::group_field:
    case code::page_footer_field:
      return Shape::field;
    case code::group:
      return Shape::group;
    case code::group_summary:
    case code::report_summary:
    case code::report_user_summary:
    case code::group_user_summary:
      return Shape::summary;
    case code::group_summary_text:
    case code::report_summary_text:
      return Shape::summary_text;
    default:
      if (is_release2_text(item_code) && form == Form::release_2 &&
          reading == Release2Reading::upgrade) {
        return Shape::text;
      }
      return std::nullopt;
  }
}

LayoutReader::LayoutReader(platform::ReadableFile& file, Release2Reading reading)
    : file_(file), in_(file, kBufferSize), reading_(reading) {
  // When the size cannot be had, reading still works; text() then notices a length that is too
  // large only on running out of bytes.
  size_known_ = file_.size(&size_).is_ok();
}

LayoutStatus LayoutReader::byte(std::uint8_t* value) {
  const int c = in_.get();
  if (c == platform::ByteReader::kEnd) return kReadFailed;
  *value = static_cast<std::uint8_t>(c);
  return {};
}

LayoutStatus LayoutReader::uword(std::uint16_t* value) {
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  if (!byte(&low).ok() || !byte(&high).ok()) return kReadFailed;
  *value = static_cast<std::uint16_t>(low | (high << 8));
  return {};
}

LayoutStatus LayoutReader::word(std::int16_t* value) {
  std::uint16_t raw = 0;
  if (!uword(&raw).ok()) return kReadFailed;
  *value = static_cast<std::int16_t>(raw);
  return {};
}

LayoutStatus LayoutReader::name(std::string* value) {
  std::array<char, kNameLength + 1> buffer{};
  if (form_ == Form::release_2 && reading_ == Release2Reading::upgrade) {
    // Twenty bytes whatever they hold; zero bytes read as blanks.
    std::array<std::uint8_t, kNameLength> block{};
    if (!read_block(in_, block).ok()) return kReadFailed;
    for (std::size_t i = 0; i < kNameLength; ++i) {
      buffer[i] = block[i] == 0 ? ' ' : static_cast<char>(block[i]);
    }
  } else if (!read_name(in_, buffer).ok()) {
    return kReadFailed;
  }
  value->assign(buffer.data(), kNameLength);
  return {};
}

LayoutStatus LayoutReader::text(std::uint16_t length, std::string* value) {
  // A length past the end of the file is a damaged file, found before any
  // room is taken for it.
  if (size_known_ && length > size_ - std::min(size_, in_.offset())) return kReadFailed;
  value->clear();
  value->reserve(length);
  for (std::uint16_t i = 0; i < length; ++i) {
    std::uint8_t c = 0;
    if (!byte(&c).ok()) return kReadFailed;
    value->push_back(static_cast<char>(c));
  }
  return {};
}

LayoutStatus LayoutReader::read_version(Frame& frame) {
  std::array<std::uint8_t, kLeadLength + kVersion42.size()> head{};
  if (!read_block(in_, head).ok()) return LayoutStatus::invalid();
  const std::string_view version(reinterpret_cast<const char*>(head.data()) + kLeadLength,
                                 kVersion42.size());
  if (version == kVersion42) {
    form_ = Form::release_4_2;
  } else if (version == kVersion2) {
    form_ = Form::release_2;
  } else {
    return LayoutStatus::invalid();
  }
  frame.lead = {head[0], head[1]};
  frame.form = form_;
  return {};
}

LayoutStatus LayoutReader::read_frame(Frame& frame, const WordRead& word_read) {
  auto next = [&](FrameWord which, std::int16_t* value) {
    if (!word(value).ok()) return kReadFailed;
    return !word_read || word_read(which, *value) ? LayoutStatus() : LayoutStatus::stopped();
  };
  std::int16_t switches = 0;
  std::int16_t attributes = 0;
  if (LayoutStatus st = next(FrameWord::dimension1, &frame.dimension1); !st.ok()) return st;
  if (LayoutStatus st = next(FrameWord::dimension2, &frame.dimension2); !st.ok()) return st;
  if (LayoutStatus st = next(FrameWord::print_switches, &switches); !st.ok()) return st;
  frame.print_switches = static_cast<std::uint16_t>(switches);
  if (LayoutStatus st = next(FrameWord::dimension3, &frame.dimension3); !st.ok()) return st;
  if (frame.has_extra()) {
    constexpr FrameWord kExtra[] = {FrameWord::extra1, FrameWord::extra2, FrameWord::extra3,
                                    FrameWord::extra4};
    for (std::size_t i = 0; i < frame.extra.size(); ++i) {
      if (LayoutStatus st = next(kExtra[i], &frame.extra[i]); !st.ok()) return st;
    }
  }
  if (LayoutStatus st = next(FrameWord::page_heading, &frame.page_heading); !st.ok()) return st;
  if (LayoutStatus st = next(FrameWord::page_footer, &frame.page_footer); !st.ok()) return st;
  if (LayoutStatus st = next(FrameWord::printer_attributes, &attributes); !st.ok()) return st;
  frame.printer_attributes = static_cast<std::uint16_t>(attributes);
  return {};
}

LayoutStatus LayoutReader::item_header(Item& item) {
  if (!word(&item.position1).ok() || !word(&item.position2).ok() || !uword(&item.flags).ok()) {
    return kReadFailed;
  }
  if (form_ != Form::release_4_2) return {};
  if (!byte(&item.name_flag).ok()) return kReadFailed;
  if (item.name_flag != 0 && !name(&item.name).ok()) return kReadFailed;
  return {};
}

LayoutStatus LayoutReader::item_body(Item& item, Layout& layout) {
  switch (item.shape) {
    case Shape::text: {
      std::uint16_t length = 0;
      if (!uword(&length).ok() || !uword(&item.spare).ok()) return kReadFailed;
      return text(length, &item.text);
    }
    case Shape::field:
      if (!uword(&item.spare).ok() || !name(&item.field_name).ok() || !byte(&item.mask_flag).ok()) {
        return kReadFailed;
      }
      return item.mask_flag != 0 ? name(&item.mask) : LayoutStatus();
    case Shape::group:
      if (!uword(&item.spare).ok() || !name(&item.field_name).ok() ||
          !byte(&item.group_answer).ok() || !byte(&item.group_spare).ok()) {
        return kReadFailed;
      }
      return form_ == Form::release_4_2 ? byte(&item.date_part) : LayoutStatus();
    case Shape::summary:
    case Shape::summary_text:
      return summary_body(item, layout);
  }
  return kReadFailed;
}

LayoutStatus LayoutReader::summary_body(Item& item, Layout& layout) {
  if (!word(&item.field_marker).ok()) return kReadFailed;
  if (item.names_field() && !name(&item.field_name).ok()) return kReadFailed;
  const bool has_mask =
      item.shape == Shape::summary ||
      (form_ == Form::release_2 && reading_ == Release2Reading::upgrade && item.names_field());
  if (has_mask) {
    if (!byte(&item.mask_flag).ok()) return kReadFailed;
    if (item.mask_flag != 0 && !name(&item.mask).ok()) return kReadFailed;
  }
  if (!byte(&item.function).ok()) return kReadFailed;
  if (item.has_expression()) {
    if (LayoutStatus st = expression(layout, &item.expression); !st.ok()) return st;
  }
  if (!byte(&item.text_flag).ok()) return kReadFailed;
  if (item.text_flag == 0) return {};
  std::uint16_t length = 0;
  if (!uword(&length).ok() || !uword(&item.text_flags).ok() || !text(length, &item.text).ok()) {
    return kReadFailed;
  }
  if ((item.text_flags & kTextHasLevel) != 0 && !byte(&item.level).ok()) return kReadFailed;
  return {};
}

LayoutStatus LayoutReader::operand(Layout& layout, Node& node) {
  if (!word(&node.field_flag).ok()) return kReadFailed;
  if (node.field_flag != 0) {
    if (!word(&node.field_words[0]).ok() || !word(&node.field_words[1]).ok() ||
        !name(&node.field_name).ok()) {
      return kReadFailed;
    }
  } else {
    if (!word(&node.reference).ok()) return kReadFailed;
    if (node.reference >= 0 &&
        static_cast<std::size_t>(node.reference) < layout.group_user_summaries.size()) {
      node.referenced = layout.group_user_summaries[static_cast<std::size_t>(node.reference)];
    }
  }
  if (!byte(&node.function).ok() || !word(&node.last_word).ok()) return kReadFailed;
  return {};
}

LayoutStatus LayoutReader::expression(Layout& layout, Index* root) {
  // Depth first without recursion: the operations whose left or right side
  // is still to come wait on a stack of their own.
  struct Open {
    Index node;
    bool left_done;
  };
  std::vector<Open> open;
  for (;;) {
    Node node;
    if (!word(&node.first_word).ok()) return kReadFailed;
    if (node.first_word == kOperationNode) {
      node.kind = Node::Kind::operation;
      layout.nodes.push_back(std::move(node));
      open.push_back({static_cast<Index>(layout.nodes.size() - 1), false});
      continue;
    }
    if (node.first_word == kOperandNode) {
      node.kind = Node::Kind::operand;
      if (LayoutStatus st = operand(layout, node); !st.ok()) return st;
    } else {
      node.kind = Node::Kind::constant;
      if (!read_block(in_, node.value).ok()) return kReadFailed;
    }
    layout.nodes.push_back(std::move(node));
    Index done = static_cast<Index>(layout.nodes.size() - 1);
    // Hand the finished node to the operation waiting for it; an operation
    // whose right side this was is finished in turn once its operator is read.
    for (;;) {
      if (open.empty()) {
        *root = done;
        return {};
      }
      Open& top = open.back();
      Node& operation = layout.nodes[top.node];
      if (!top.left_done) {
        operation.left = done;
        top.left_done = true;
        break;
      }
      operation.right = done;
      if (!word(&operation.operator_code).ok()) return kReadFailed;
      done = top.node;
      open.pop_back();
    }
  }
}

LayoutStatus LayoutReader::read_items(Layout& layout) {
  // The lists being read: the top list, then each group still open.  Items
  // are linked to the last item read in their own list.
  struct List {
    Index group;
    Index last;
  };
  std::vector<List> lists{{kNone, kNone}};
  for (;;) {
    std::uint8_t item_code = 0;
    if (!byte(&item_code).ok()) return kReadFailed;
    const bool in_group = lists.size() > 1;
    if (item_code == (in_group ? code::end_of_group : code::end_of_layout)) {
      if (!in_group) return {};
      lists.pop_back();
      continue;
    }
    const std::optional<Shape> shape = shape_of(item_code, form_, reading_);
    if (!shape) return LayoutStatus::invalid();
    Item item;
    item.code = item_code;
    item.shape = *shape;
    if (LayoutStatus st = item_header(item); !st.ok()) return st;
    if (LayoutStatus st = item_body(item, layout); !st.ok()) return st;

    layout.items.push_back(std::move(item));
    const Index index = static_cast<Index>(layout.items.size() - 1);
    List& list = lists.back();
    if (list.last != kNone) {
      layout.items[list.last].next = index;
    } else if (list.group != kNone) {
      layout.items[list.group].first_child = index;
    } else {
      layout.first = index;
    }
    list.last = index;
    if (item_code == code::group_user_summary) layout.group_user_summaries.push_back(index);
    if (*shape == Shape::group) lists.push_back({index, kNone});
  }
}

LayoutStatus read_layout(platform::ReadableFile& file, Release2Reading reading, Layout* layout) {
  *layout = Layout{};
  LayoutReader reader(file, reading);
  if (LayoutStatus st = reader.read_version(layout->frame); !st.ok()) return st;
  if (LayoutStatus st = reader.read_frame(layout->frame); !st.ok()) return st;
  return reader.read_items(*layout);
}

}  // namespace lorvik::layoutfile
