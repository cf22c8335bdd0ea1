/*
 * Types the menu commands that add a layout's items to a report: headings, fields, groups,
 * summaries and footers. ListsWriter walks the linked lists with its own stack, sorts each list
 * into menu order and writes neighbours of one category as a single run. Which menus are still
 * open is carried from one step to the next in `state_`, so the order of the steps matters.
 * layout_items_valid checks conditions that the writing relies on and has to hold before
 * write_layout_items is called.
 */
#include "translator/layout_items.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "translator/layout_answers.h"

namespace lorvik::translator {

namespace {

namespace code = layoutfile::code;
using layoutfile::Index;
using layoutfile::Item;
using layoutfile::kNone;
using layoutfile::Layout;
using layoutfile::Node;
using layoutfile::Shape;

constexpr LineMode kSpace = LineMode::space_after;
constexpr LineMode kEnd = LineMode::end_line;

enum class Category { page_headings, report_items, group_fields, groups, summaries, page_footers };

Category category_of(const Item& item) {
  switch (item.code) {
    case code::page_heading_field:
    case code::page_heading_text:
      return Category::page_headings;
    case code::report_field:
    case code::report_text:
      return Category::report_items;
    case code::group_field:
    case code::group_text:
      return Category::group_fields;
    case code::group:
      return Category::groups;
    case code::page_footer_field:
    case code::page_footer_text:
      return Category::page_footers;
    // A code not named above counts as a summary.
    default:
      return Category::summaries;
  }
}

// Where a category stands in a list: report items and group fields share
// their place, in file order among themselves.
int rank_of(Category category) {
  switch (category) {
    case Category::page_headings:
      // The empty braces give 0, the lowest rank, so page headings come first.
      return {};
    case Category::report_items:
    case Category::group_fields:
      return 1;
    case Category::groups:
      return 2;
    case Category::summaries:
      return 3;
    case Category::page_footers:
      return 4;
  }
  return 4;
}

bool is_field_or_text(const Item& item) {
  return item.shape == Shape::field || item.shape == Shape::text;
}

// The group field's date part as its keyword, when it has one.
Status write_date_part(ScriptWriter& out, std::uint8_t date_part) {
  switch (date_part) {
    case 1:
      return out.write_keyword("DAY", kEnd);
    case 2:
      return out.write_keyword("MONTH", kEnd);
    case 3:
      return out.write_keyword("YEAR", kEnd);
    default:
      return out.status();
  }
}

// Writes one layout, once: `state_` and `current_group_` start out as they must be at the top
// list, and run() does not reset them.
class ListsWriter {
 public:
  ListsWriter(const Layout& layout, ScriptWriter& out, const ConstantText& constant_text)
      : layout_(layout), out_(out), constant_text_(constant_text),
        group_position_(layout.items.size(), 0) {}

  Status run() {
    out_.write_comment("Define report items");
    // The lists being written: the top list, then each group whose own list
    // is under way, so that nesting takes no recursion.
    struct List {
      std::vector<Index> order;
      // The next entry of `order` to write.
      std::size_t at = 0;
      // The page heading, report and group field items written so far in this list; begin_group's
      // UP count is worked out from it.
      int count = 0;
      // The group whose children this list holds, kNone for the top list.
      Index group = kNone;
      // The group to return to when this list is done.
      Index outer_group = kNone;
    };
    std::vector<List> lists;
    lists.push_back({ordered(layout_.first), 0, 0, kNone, kNone});
    while (!lists.empty()) {
      // The calls below mostly drop their status, so a failed write is caught here on the next
      // round.
      if (!out_.status().ok()) return out_.status();
      List& list = lists.back();
      if (list.at == list.order.size()) {
        // Copied out before pop_back destroys the entry that `list` refers to. The outer group is
        // made current again because its own summaries may still follow and must choose it.
        const Index group = list.group;
        current_group_ = list.outer_group;
        lists.pop_back();
        if (group != kNone) end_group(layout_.items[group]);
        continue;
      }
      const Index first = list.order[list.at];
      const Category category = category_of(layout_.items[first]);
      if (category == Category::groups) {
        // Has to come before the push_back, which may move the entries and leave `list` dangling.
        // It also keeps the group from being begun again once its children are done.
        ++list.at;
        // Groups are written after the fields of their list, so each must be moved back up to its
        // place. For field A, group G, field B in the file, count is 2 and the group's position 1,
        // which makes one UP, past B.
        begin_group(layout_.items[first], list.count - group_position_[first]);
        // `current_group_` still names the enclosing group here and is saved as the outer one, so
        // it may change only after this line.
        lists.push_back({ordered(layout_.items[first].first_child), 0, 0, first, current_group_});
        current_group_ = first;
        continue;
      }
      // The run takes in all following entries of the same category, so the menu keywords are
      // typed once for the whole run.
      std::size_t end = list.at;
      while (end < list.order.size() && category_of(layout_.items[list.order[end]]) == category) {
        ++end;
      }
      const std::span<const Index> run(list.order.data() + list.at, end - list.at);
      list.at = end;
      if (Status st = write_run(category, run, list.count); !st.ok()) return st;
    }
    return out_.status();
  }

 private:
  // A list in writing order; the group positions of its groups noted.
  std::vector<Index> ordered(Index first) {
    std::vector<Index> order;
    int fields_and_texts = 0;
    for (Index i = first; i != kNone; i = layout_.items[i].next) {
      const Item& item = layout_.items[i];
      // The number of fields and texts ahead of the group in file order, noted now because the
      // sort below loses it.
      if (item.shape == Shape::group) group_position_[i] = fields_and_texts;
      if (is_field_or_text(item)) ++fields_and_texts;
      order.push_back(i);
    }
    // Stable, so that entries of equal rank keep their file order.
    std::stable_sort(order.begin(), order.end(), [&](Index a, Index b) {
      return rank_of(category_of(layout_.items[a])) < rank_of(category_of(layout_.items[b]));
    });
    return order;
  }

  Status write_run(Category category, std::span<const Index> run, int& count) {
    const int items = static_cast<int>(run.size());
    switch (category) {
      case Category::page_headings:
        out_.write_comment("Add page headings");
        out_.write_keyword("PAGE", kSpace);
        out_.write_keyword("HEADING", kSpace);
        out_.write_keyword("ADD", kEnd);
        write_items(run, layout_.frame.page_heading);
        // One ESC for each of the three keywords PAGE, HEADING and ADD; the other runs close their
        // menus by the same count.
        escapes_ending_line(3);
        count += items;
        break;
      case Category::report_items:
        out_.write_comment("Add report fields");
        out_.write_keyword("FIELD", kSpace);
        out_.write_keyword("ADD", kEnd);
        write_items(run, std::nullopt);
        escapes_ending_line(2);
        count += items;
        break;
      case Category::page_footers:
        out_.write_comment("Add page footers");
        out_.write_keyword("PAGE", kSpace);
        out_.write_keyword("FOOTING", kSpace);
        out_.write_keyword("ADD", kEnd);
        write_items(run, layout_.frame.page_footer);
        escapes_ending_line(3);
        break;
      case Category::group_fields:
        out_.write_comment("Add group fields");
        escapes_then_line_end(state_ - 3);
        out_.write_keyword("ADD", kEnd);
        write_items(run, std::nullopt);
        escapes_ending_line(2);
        count += items;
        // Two ESCs remain to be typed by whichever group step comes next.
        state_ = 2;
        break;
      case Category::summaries:
        return write_summaries(run);
      case Category::groups:
        break;
    }
    return out_.status();
  }

  // Each field or text item of a run; the first answers the page heading or
  // footer value when the run has one.
  void write_items(std::span<const Index> run, std::optional<std::int16_t> first_value) {
    for (Index i : run) {
      write_field_or_text(layout_.items[i], first_value);
      first_value.reset();
    }
  }

  void write_field_or_text(const Item& item, std::optional<std::int16_t> first_value) {
    const bool text = item.shape == Shape::text;
    if (text) {
      out_.write_constant(kEnd);
      if (first_value) write_position(out_, *first_value, false);
      write_item_text(out_, item.text);
    } else {
      out_.write_comment("Select field from menu");
      out_.write_choice(item.field_name, kEnd);
      if (first_value) write_position(out_, *first_value, false);
      // Items of these kinds get no mask answer at all, not even the ENTER that the others get
      // when they have no mask.
      const unsigned kind = item.value_kind();
      if (kind != 0 && kind != 10 && kind != 11) write_mask_answer(out_, item);
    }
    write_positions(out_, item);
    // Chooses the item in a menu by what it shows before it has a name: its text or its field
    // name.
    auto item_choice = [&] {
      if (text) {
        write_text_choice(out_, item.text);
        out_.write_line_end();
      } else {
        out_.write_choice(item.field_name, kEnd);
      }
    };
    if (item.has_name()) {
      out_.write_comment("Specify item name");
      out_.write_esc(kSpace);
      out_.write_keyword("NAME", kEnd);
      item_choice();
      out_.write_text(item.name, kEnd);
    }
    if (item.print_attributes() != 0) {
      out_.write_comment("Specify item attributes");
      out_.write_esc(kSpace);
      out_.write_keyword("ATTRIBUTE", kEnd);
      // The NAME step above has already renamed the item, so it must now be chosen by its new
      // name.
      if (item.has_name()) {
        out_.write_choice(item.name, kEnd);
      } else {
        item_choice();
      }
      write_attribute_keywords(out_, item.print_attributes());
    }
    // NAME and ATTRIBUTE each began by leaving the ADD menu. Going back to it lets the next item,
    // and the closing ESCs of the run, start from the same place whether or not this item had
    // extras.
    if (item.has_name() || item.print_attributes() != 0) {
      out_.write_esc(kSpace);
      out_.write_keyword("ADD", kEnd);
    }
  }

  void begin_group(const Item& group, int ups) {
    out_.write_comment("Add group to report");
    // Types the ESCs left over from the enclosing group's own steps; at the top list there are
    // none.
    escapes_then_line_end(state_);
    out_.write_keyword("GROUP", kSpace);
    out_.write_keyword("ADD", kEnd);
    out_.write_choice(group.field_name, kSpace);
    write_date_part(out_, group.date_part);
    out_.write_yes_no(group.group_answer != 0, kEnd);
    // A count of 0 or less types no UP.
    for (int i = 0; i < ups; ++i) out_.write_keyword("UP", kEnd);
    write_positions(out_, group);
    // begin_group leaves its menus open for the group's fields; these are the ESCs owed if a
    // nested group, a summary or the group's end comes next.
    state_ = 3;
  }

  void end_group(const Item& group) {
    escapes_then_line_end(state_);
    const bool named = group.has_name();
    const bool attributes = group.print_attributes() != 0;
    if (named) {
      out_.write_keyword("GROUP", kSpace);
      out_.write_keyword("NAME", kEnd);
      out_.write_choice(group.field_name, kEnd);
      out_.write_text(group.name, kEnd);
      // This ESC leaves NAME but stays in GROUP, which is why the ATTRIBUTE step types GROUP only
      // for a group without a name.
      out_.write_esc(attributes ? kEnd : kSpace);
    }
    if (attributes) {
      if (!named) out_.write_keyword("GROUP", kSpace);
      out_.write_keyword("ATTRIBUTE", kSpace);
      out_.write_choice(named ? group.name : group.field_name, kEnd);
      write_attribute_keywords(out_, group.print_attributes());
      out_.write_esc(kSpace);
    }
    // Leaves the GROUP menu, which was entered only if there was a name or an attribute to give.
    if (named || attributes) out_.write_esc(kEnd);
    state_ = 0;
  }

  Status write_summaries(std::span<const Index> run) {
    const Item& first = layout_.items[run.front()];
    // The first item decides for the whole run how the summary menu is reached.
    if (is_group_summary(first.code)) {
      escapes_then_line_end(state_);
      out_.write_comment("Add group summaries");
      out_.write_comment("Position at correct group");
      out_.write_keyword("GROUP", kSpace);
      out_.write_keyword("MODIFY", kEnd);
      // The check of the items keeps group summaries inside groups.
      const Item& group = layout_.items[current_group_];
      out_.write_choice(group.has_name() ? group.name : group.field_name, kSpace);
      write_date_part(out_, group.date_part);
      out_.write_yes_no(group.group_answer != 0, kEnd);
      // Goes past the two position questions that begin_group answers with values, here with a
      // bare ENTER each.
      out_.write_enter(kSpace);
      out_.write_enter(kSpace);
      out_.write_esc(kEnd);
      out_.write_comment("Skip past group field menu");
      out_.write_esc(kEnd);
    } else {
      out_.write_comment("Add report summaries");
      out_.write_keyword("SUMMARY", kSpace);
    }
    out_.write_keyword("ADD", kEnd);
    for (Index i : run) {
      // Returned at once, so a failure ends the run before the closing ESCs are typed.
      if (Status st = write_summary(out_, layout_, layout_.items[i], constant_text_); !st.ok()) {
        return st;
      }
    }
    const bool group_last = is_group_summary(layout_.items[run.back()].code);
    escapes_ending_line(group_last ? 3 : 2);
    // All menus are closed now, so end_group has no ESC to type before its own commands.
    state_ = 0;
    return out_.status();
  }

  // ESC `times` times, the last one ending the line.
  void escapes_ending_line(int times) {
    // `times` must be at least 1: the final ESC is typed even for 0.
    write_escapes(out_, times - 1);
    out_.write_esc(kEnd);
  }

  // ESC `times` times, then a line end when there was any.
  void escapes_then_line_end(int times) {
    if (times <= 0) return;
    write_escapes(out_, times);
    out_.write_line_end();
  }

  const Layout& layout_;
  ScriptWriter& out_;
  const ConstantText& constant_text_;
  // Indexed like layout_.items: for a group, the number of fields and texts before it in its list.
  // ordered() fills it in before begin_group's count is worked out.
  std::vector<int> group_position_;
  // The ESCs still owed before the next GROUP command: 3 after a group is begun, 2 after its
  // fields, 0 when nothing is open.
  int state_ = 0;
  // The group whose list is being written; write_summaries uses it as an index, so it must not be
  // kNone there.
  Index current_group_ = kNone;
};

bool function_known(std::uint8_t function) {
  // Function 0 passes without a keyword; other codes need one.
  return function == 0 || function_keyword(function).has_value();
}

}  // namespace

bool layout_items_valid(const Layout& layout) {
  for (Index i = layout.first; i != kNone; i = layout.items[i].next) {
    // Only the top list needs this check, as lists below it belong to a group. A group summary
    // here would make write_summaries index the items with kNone.
    if (is_group_summary(layout.items[i].code)) return false;
  }
  for (const Item& item : layout.items) {
    if ((item.shape == Shape::summary || item.shape == Shape::summary_text) &&
        !function_known(item.function)) {
      return false;
    }
  }
  for (const Node& node : layout.nodes) {
    switch (node.kind) {
      case Node::Kind::operation:
        if (!operator_keyword(node.operator_code)) return false;
        break;
      case Node::Kind::operand:
        if (!function_known(node.function)) return false;
        // An operand has to name its source, by the field flag or by a reference; with neither
        // there is nothing to type for it.
        if (node.field_flag == 0 && node.referenced == kNone) return false;
        break;
      case Node::Kind::constant:
        break;
    }
  }
  return true;
}

// Call it only for a layout that layout_items_valid accepts, since the checks are not repeated
// here. After a failure `out` may already hold part of the commands.
Status write_layout_items(const Layout& layout, ScriptWriter& out,
                          const ConstantText& constant_text) {
  return ListsWriter(layout, out, constant_text).run();
}

}  // namespace lorvik::translator
