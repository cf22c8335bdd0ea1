/*
 * Types one report summary as menu keystrokes, with the keyword tables and the text conversion
 * this needs. write_summary takes one of three routes: a field with its function, a constant text,
 * or an expression that write_expression walks through layout.nodes. Text, mask and position
 * answers follow, then an optional name and optional attributes. The routes end at different menu
 * depths, so write_summary counts the ESC keys still owed. Codes and node references are used here
 * unchecked, so layout_items_valid has to pass first.
 */
#include "translator/layout_summaries.h"

#include <cstdlib>
#include <vector>

#include "translator/layout_answers.h"

namespace lorvik::translator {

namespace {

using layoutfile::Index;
using layoutfile::Item;
using layoutfile::Layout;
using layoutfile::Node;
using layoutfile::Shape;

constexpr LineMode kSpace = LineMode::space_after;
constexpr LineMode kEnd = LineMode::end_line;

// A name as a menu choice: 20 characters, blank-filled.
std::string choice_name(std::string_view name) { return layoutfile::padded_name(name); }

std::string_view trimmed_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The expression depth first: each node on lines of its own.
Status write_expression(ScriptWriter& out, const Layout& layout, Index root,
                        const ConstantText& constant_text) {
  // When an operation is back on top of the stack, stage tells how many of its operands are
  // written: 0 none, 1 the left, 2 both. Operands and constants are written and popped on their
  // first visit and never look at it.
  struct Visit {
    Index node;
    int stage;
  };
  // An explicit stack stands in for recursion, so a deep expression costs heap rather than call
  // stack. BRACKET closes each operation after its right side: (a + b) * c is typed as a, PLUS, b,
  // BRACKET, TIMES, c, BRACKET.
  std::vector<Visit> visits{{root, 0}};
  while (!visits.empty() && out.status().ok()) {
    Visit& visit = visits.back();
    const Node& node = layout.nodes[visit.node];
    switch (node.kind) {
      case Node::Kind::operation:
        if (visit.stage == 0) {
          // The stage has to be stored before push_back, which may reallocate the vector and leave
          // visit dangling.
          visit.stage = 1;
          visits.push_back({node.left, 0});
        } else if (visit.stage == 1) {
          out.write_keyword(operator_keyword(node.operator_code).value_or(""), kEnd);
          visit.stage = 2;
          visits.push_back({node.right, 0});
        } else {
          out.write_keyword("BRACKET", kEnd);
          visits.pop_back();
        }
        break;
      case Node::Kind::operand: {
        // With field_flag set the operand carries its own field name; otherwise referenced indexes
        // layout.items and the name of that summary is chosen.
        const std::string_view name =
            node.field_flag != 0 ? std::string_view(node.field_name)
                                 : std::string_view(layout.items[node.referenced].name);
        const std::optional<std::string_view> function = function_keyword(node.function);
        out.write_choice(choice_name(name), function ? kSpace : kEnd);
        if (function) out.write_keyword(*function, kEnd);
        visits.pop_back();
        break;
      }
      case Node::Kind::constant: {
        const std::optional<std::string> typed = constant_text(node.value);
        // A constant that cannot be typed ends the translation; its message
        // is the translation's closing one.
        if (!typed) return Status::reported();
        out.write_constant(kSpace);
        out.write_text(*typed, kEnd);
        visits.pop_back();
        break;
      }
    }
  }
  return out.status();
}

}  // namespace

std::optional<std::string_view> function_keyword(std::uint8_t function) {
  switch (function) {
    case 3:
      return "AVERAGE";
    case 16:
      return "COUNT";
    case 36:
      return "MAX";
    case 37:
      return "MIN";
    case 59:
      return "SUM";
    default:
      return std::nullopt;
  }
}

std::optional<std::string_view> operator_keyword(std::int16_t operator_code) {
  // Widened to int before abs, so that even -32768 has an absolute value that fits; it then falls
  // to the default.
  switch (std::abs(static_cast<int>(operator_code))) {
    case 12:
      return "PLUS";
    case 13:
      return "MINUS";
    case 14:
      return "TIMES";
    case 15:
      return "DIVIDED";
    case 17:
      return "DIV";
    case 18:
      return "MOD";
    default:
      return std::nullopt;
  }
}

bool is_group_summary(std::uint8_t item_code) {
  return item_code == layoutfile::code::group_summary ||
         item_code == layoutfile::code::group_summary_text ||
         item_code == layoutfile::code::group_user_summary;
}

std::string converted_summary_text(const Item& item) {
  std::string text;
  // The prefix goes in front before the scan, which copies it through unchanged because it holds
  // no "[".
  if ((item.text_flags & layoutfile::kTextHasLevel) != 0) {
    text = "@level/" + std::to_string(item.level) + "/";
  }
  text += item.text;
  const bool by_mask = item.mask_flag != 0;
  const std::size_t mask_length = trimmed_right(item.mask).size();
  std::string converted;
  converted.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '[') {
      converted.push_back(text[i++]);
      continue;
    }
    converted += "@value";
    if (!by_mask) {
      // "Sum [n] kg" becomes "Sum @value kg". With no "]" left, the rest of the text belongs to
      // the reference and is dropped: "Sum [n" gives "Sum @value".
      const std::size_t close = text.find(']', i);
      i = close == std::string::npos ? text.size() : close + 1;
    } else if (mask_length == 0) {
      // Nothing is replaced: the "[" stays, and the scan goes on after it.
      converted.push_back(text[i++]);
    } else {
      // The "[" counts as the first of the mask's characters: under the mask "ZZ9", "Sum [99 kg"
      // skips "[99" and gives "Sum @value kg". The minimum keeps i from passing the end of the
      // text.
      i += std::min(mask_length, text.size() - i);
    }
  }
  return converted;
}

Status write_summary(ScriptWriter& out, const Layout& layout, const Item& item,
                     const ConstantText& constant_text) {
  // A function code found in the table decides the route before the shape is looked at; the
  // expression route takes what is neither a function nor a summary text.
  const std::optional<std::string_view> function = function_keyword(item.function);
  const bool summary_text = item.shape == Shape::summary_text;
  const std::string text = item.text_flag != 0 ? converted_summary_text(item) : std::string();
  const std::string field = choice_name(item.field_name);

  if (function) {
    out.write_comment("Select field to summarize");
    out.write_choice(field, kSpace);
    out.write_keyword(*function, kEnd);
  } else if (summary_text) {
    out.write_comment("Type in constant summary text");
    out.write_constant(kEnd);
  } else {
    out.write_comment("Define user-defined summary");
    out.write_keyword("USERDEF", kEnd);
    if (Status st = write_expression(out, layout, item.expression, constant_text); !st.ok()) {
      return st;
    }
    out.write_complete(kEnd);
    out.write_text(item.name, kEnd);
  }
  write_item_text(out, text);
  if (!summary_text) write_mask_answer(out, item);
  write_positions(out, item);
  if (function) out.write_esc(kEnd);

  // ESC keys that follow the naming step. Naming a field summary picks both a field and a
  // function, which takes a second one.
  int escapes = 1;
  // A user-defined summary is left out because its name was already typed after the expression.
  if (item.has_name() && (function || summary_text)) {
    out.write_comment("Specify item name");
    out.write_esc(kSpace);
    out.write_keyword("NAME", kEnd);
    if (function) {
      out.write_choice(field, kEnd);
      out.write_keyword(*function, kEnd);
      escapes = 2;
    } else {
      write_text_choice(out, text);
      out.write_line_end();
    }
    out.write_text(item.name, kEnd);
  }
  write_escapes(out, escapes);

  // Counts the levels still to leave before ADD. A named field summary starts at 1, anything else
  // at 0. Attributes add 1 for a choice by name or text and 2 for a choice by field and function.
  // So a field summary with attributes ends at 2 whether named or not, and at 0 neither attributes
  // nor ADD were typed.
  int more = escapes - 1;
  if (item.print_attributes() != 0) {
    out.write_comment("Specify item attributes");
    out.write_esc(kSpace);
    out.write_keyword("ATTRIBUTE", kEnd);
    // Once an item is named, the attribute menu is answered with that name instead of its field
    // and function or its text.
    if (item.has_name()) {
      out.write_choice(choice_name(item.name), kEnd);
      more += 1;
    } else if (function) {
      out.write_choice(field, kSpace);
      out.write_keyword(*function, kEnd);
      more += 2;
    } else if (summary_text) {
      write_text_choice(out, text);
      out.write_line_end();
      more += 1;
    } else {
      out.write_choice(choice_name(item.name), kEnd);
      more += 1;
    }
    write_attribute_keywords(out, item.print_attributes());
  }
  write_escapes(out, more);
  if (more != 0) out.write_keyword("ADD", kEnd);
  return out.status();
}

}  // namespace lorvik::translator
