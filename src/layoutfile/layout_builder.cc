/*
 * Builds a Layout in memory: some functions make loose items, others complete them with a name,
 * mask or text block, and append_item moves an item into the layout and links it into its list.
 * Expression nodes go straight into the layout, operands before the operation that refers to them
 * by index. The order of appending matters, because items are stored and linked in that order and
 * a summary operand is resolved against the group user-defined summaries appended before it.
 */
#include "layoutfile/layout_builder.h"

#include <bit>
#include <cstring>
#include <optional>

namespace lorvik::layoutfile {

namespace {

Item header(std::uint8_t item_code, Shape shape, std::int16_t position1,
            std::int16_t position2) {
  Item item;
  item.code = item_code;
  item.shape = shape;
  item.position1 = position1;
  item.position2 = position2;
  return item;
}

Index add_node(Layout& layout, Node node) {
  layout.nodes.push_back(std::move(node));
  return static_cast<Index>(layout.nodes.size() - 1);
}

}  // namespace

// `group` must be kNone or the index of a group already appended; it is not checked. The list is
// walked to its tail, so an append takes time in proportion to the items already in that list.
Index append_item(Layout& layout, Index group, Item item) {
  item.next = kNone;
  layout.items.push_back(std::move(item));
  const Index index = static_cast<Index>(layout.items.size() - 1);
  // Taken only after push_back, which may move the items and leave an earlier pointer dangling.
  // Starting at the head link lets an empty list take the same path as a filled one.
  Index* link = group == kNone ? &layout.first : &layout.items[group].first_child;
  while (*link != kNone) link = &layout.items[*link].next;
  *link = index;
  if (layout.items[index].code == code::group_user_summary) {
    layout.group_user_summaries.push_back(index);
  }
  return index;
}

Item text_item(std::uint8_t item_code, std::string_view text, std::int16_t position1,
               std::int16_t position2) {
  Item item = header(item_code, Shape::text, position1, position2);
  item.text = text;
  return item;
}

Item field_item(std::uint8_t item_code, std::string_view field, std::int16_t position1,
                std::int16_t position2) {
  Item item = header(item_code, Shape::field, position1, position2);
  item.field_name = padded_name(field);
  return item;
}

Item group_item(std::string_view field, std::uint8_t date_part, std::int16_t position1,
                std::int16_t position2) {
  Item item = header(code::group, Shape::group, position1, position2);
  item.field_name = padded_name(field);
  item.date_part = date_part;
  return item;
}

// With function 0, a code that is not a summary text has an expression, whose root index the
// caller must still put in item.expression.
Item summary_item(std::uint8_t item_code, std::string_view field, std::uint8_t function,
                  std::int16_t position1, std::int16_t position2) {
  const bool text = item_code == code::group_summary_text || item_code == code::report_summary_text;
  Item item = header(item_code, text ? Shape::summary_text : Shape::summary, position1, position2);
  if (!field.empty()) {
    item.field_marker = 1;
    item.field_name = padded_name(field);
  }
  item.function = function;
  return item;
}

void set_name(Item& item, std::string_view name) {
  item.name_flag = 1;
  item.name = padded_name(name);
}

void set_mask(Item& item, std::string_view mask) {
  item.mask_flag = 1;
  item.mask = padded_name(mask);
}

void set_summary_text(Item& item, std::string_view text, std::uint8_t level) {
  item.text_flag = 1;
  item.text = text;
  // Level 0 leaves the flag clear, which means that no level byte belongs to the text block.
  item.text_flags = level != 0 ? kTextHasLevel : 0;
  item.level = level;
}

Index add_operation(Layout& layout, std::int16_t operator_code, Index left, Index right) {
  Node node;
  node.kind = Node::Kind::operation;
  node.first_word = kOperationNode;
  node.operator_code = operator_code;
  node.left = left;
  node.right = right;
  return add_node(layout, std::move(node));
}

Index add_field_operand(Layout& layout, std::string_view field, std::uint8_t function) {
  Node node;
  node.kind = Node::Kind::operand;
  node.first_word = kOperandNode;
  node.field_flag = 1;
  node.field_name = padded_name(field);
  node.function = function;
  return add_node(layout, std::move(node));
}

Index add_summary_operand(Layout& layout, std::int16_t reference, std::uint8_t function) {
  Node node;
  node.kind = Node::Kind::operand;
  node.first_word = kOperandNode;
  node.reference = reference;
  node.function = function;
  // References count from 0: with two summaries appended, 0 and 1 resolve, while 2 or -1 leaves
  // `referenced` at kNone and keeps the number as given.
  if (reference >= 0 && static_cast<std::size_t>(reference) < layout.group_user_summaries.size()) {
    node.referenced = layout.group_user_summaries[static_cast<std::size_t>(reference)];
  }
  return add_node(layout, std::move(node));
}

Index add_constant(Layout& layout, double value) {
  Node node;
  node.kind = Node::Kind::constant;
  // Must be neither -1 nor 1, which mark operations and operands.
  node.first_word = 0;
  // The file holds the 8-byte IEEE form, low byte first.
  static_assert(sizeof value == 8 && std::endian::native == std::endian::little);
  std::memcpy(node.value.data(), &value, sizeof value);
  return add_node(layout, std::move(node));
}

}  // namespace lorvik::layoutfile
