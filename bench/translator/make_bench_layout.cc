// The layouts of the layout translation benchmark:
//   make_bench_layout FILE ITEMS GROUPS
// writes a release 4.2 layout of ITEMS items in all, GROUPS of them groups
// nested one inside the other; the other items are spread evenly over the
// top list and the groups: in the top list page headings, report fields and
// texts, report summaries and page footers; in each group its group fields
// and texts and group summaries of each kind, the user-defined ones referring
// to the one of the group around them.  ITEMS 1 and GROUPS 0 give a layout
// of one report field.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "layoutfile/layout_builder.h"
#include "layoutfile/layout_writer.h"
#include "platform/env.h"

namespace {

using namespace lorvik::layoutfile;

constexpr std::uint8_t kSum = 59;
constexpr std::uint8_t kCount = 16;
constexpr std::int16_t kPlus = 12;

std::string numbered(const char* stem, int n) { return std::string(stem) + " " + std::to_string(n); }

// The n-th item of the top list.
Item top_item(int n) {
  const auto row = static_cast<std::int16_t>(1 + n % 50);
  switch (n % 6) {
    case 0:
      return text_item(code::page_heading_text, numbered("Heading", n), 1, row);
    case 1: {
      Item item = field_item(code::report_field, numbered("Field", n), 1, row);
      item.flags = (2 << 11) | 0x01;
      set_mask(item, "ZZZ,ZZ9.99");
      set_name(item, numbered("Item", n));
      return item;
    }
    case 2:
      return text_item(code::report_text, std::string(100, 'x'), 2, row);
    case 3: {
      Item item = summary_item(code::report_summary, numbered("Field", n), kSum, 3, row);
      set_mask(item, "ZZZ,ZZ9.99");
      set_summary_text(item, "Total [##########]");
      return item;
    }
    case 4: {
      Item item = summary_item(code::report_summary_text, "", 0, 4, row);
      set_summary_text(item, "End of report");
      item.flags = 0x04;
      return item;
    }
    default:
      return field_item(code::page_footer_field, numbered("Field", n), 1, row);
  }
}

// The n-th item of a group at `depth` (0 for the outermost).
Item group_member(Layout& layout, int n, int depth) {
  const auto row = static_cast<std::int16_t>(1 + n % 50);
  switch (n % 5) {
    case 0:
      return field_item(code::group_field, numbered("Field", n), 1, row);
    case 1:
      return text_item(code::group_text, numbered("Group text", n), 1, row);
    case 2: {
      Item item = summary_item(code::group_summary, numbered("Field", n), kCount, 2, row);
      set_mask(item, "ZZ9");
      set_summary_text(item, "Count [###]", static_cast<std::uint8_t>(depth + 1));
      return item;
    }
    case 3: {
      Item item = summary_item(code::group_summary_text, "", 0, 3, row);
      set_summary_text(item, "Group end");
      set_name(item, numbered("Text", n));
      return item;
    }
    default: {
      Item item = summary_item(code::group_user_summary, "", 0, 4, row);
      set_name(item, numbered("Sum", n));
      set_mask(item, "ZZZ,ZZ9.99");
      const Index field = add_field_operand(layout, numbered("Field", n), kSum);
      item.expression = layout.group_user_summaries.empty()
                            ? field
                            : add_operation(layout, kPlus, field,
                                            add_summary_operand(layout, 0, 0));
      return item;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: make_bench_layout FILE ITEMS GROUPS\n", stderr);
    return 1;
  }
  const int items = std::atoi(argv[2]);
  const int groups = std::atoi(argv[3]);
  if (items < 1 || groups < 0 || groups >= items) {
    std::fputs("make_bench_layout: ITEMS must be at least 1 and more than GROUPS\n", stderr);
    return 1;
  }
  Layout layout;
  layout.frame.dimension1 = 66;
  layout.frame.dimension2 = 132;
  layout.frame.page_heading = 1;
  layout.frame.page_footer = 60;
  if (groups == 0) {
    append_item(layout, kNone, field_item(code::report_field, "Field 1", 1, 1));
  } else {
    const int per_list = (items - groups) / (groups + 1);
    int left = items - groups;
    int n = 0;
    for (int i = 0; i < per_list; ++i, --left) append_item(layout, kNone, top_item(n++));
    Index outer = kNone;
    for (int depth = 0; depth < groups; ++depth) {
      Item group = group_item(numbered("Field", depth), depth % 2 == 0 ? 0 : 2, 1, 1);
      set_name(group, numbered("Group", depth));
      group.flags = 0x01;
      outer = append_item(layout, outer, group);
      const int here = depth == groups - 1 ? left : per_list;
      for (int i = 0; i < here; ++i, --left) append_item(layout, outer, group_member(layout, n++, depth));
    }
  }
  const lorvik::platform::Status st = save_layout(lorvik::platform::Env::host(), argv[1], layout);
  if (!st.is_ok()) {
    std::fprintf(stderr, "make_bench_layout: %s: %s\n", argv[1], st.to_string().c_str());
    return 1;
  }
  std::printf("%s: %zu items, %d groups\n", argv[1], layout.items.size(), groups);
  return 0;
}
