// The sample installation's report layouts, written into the directory named
// on the command line through the layout writer:
//   SALES.LYT    release 4.2: orders by customer and month, with page
//                headings and footers, report fields and texts, groups,
//                group and report summaries, item names and print attributes;
//   ORDLIST.LYT  release 2: a plain list of orders by status, as an earlier
//                release wrote it (the form UPGRADE converts).
// The field names are those of the sample dictionary's Orders file.  A value
// reference in a summary text ("[...]") spans as many characters as the
// summary's mask, which is how Lorvik finds its end.
//
//   make_sample_layouts DIRECTORY
#include <cstdio>
#include <string>

#include "layoutfile/layout_builder.h"
#include "layoutfile/layout_writer.h"
#include "platform/env.h"

namespace {

using namespace lorvik::layoutfile;

constexpr std::uint8_t kBold = 0x01;
constexpr std::uint8_t kCondense = 0x02;
constexpr std::uint8_t kUnderline = 0x04;
constexpr std::uint16_t kNumberValue = 2 << 11;  // a value kind that asks for a mask
constexpr std::uint8_t kSum = 59;
constexpr std::uint8_t kCount = 16;
constexpr std::uint8_t kMax = 36;
constexpr std::int16_t kDivided = 15;
constexpr std::int16_t kTimes = 14;

Layout sales() {
  Layout layout;
  Frame& f = layout.frame;
  f.form = Form::release_4_2;
  f.dimension1 = 66;
  f.dimension2 = 132;
  f.print_switches = 0x0001;  // form feed
  f.dimension3 = 2;
  f.extra = {2, 1, 1, 60};
  f.page_heading = 1;
  f.page_footer = 62;
  f.printer_attributes = kCondense;

  Item title = text_item(code::page_heading_text, "Monthly Sales by Customer", 1, 50);
  set_name(title, "Title");
  title.flags = kBold;
  append_item(layout, kNone, title);
  append_item(layout, kNone, text_item(code::page_heading_text, "Order", 3, 1));
  append_item(layout, kNone, text_item(code::page_heading_text, "Ship date", 3, 12));
  append_item(layout, kNone, text_item(code::page_heading_text, "Total", 3, 30));

  append_item(layout, kNone, field_item(code::report_field, "Order Number", 1, 1));
  Item ship = field_item(code::report_field, "Ship Date", 1, 12);
  ship.flags = 3 << 11;
  set_mask(ship, "mm/dd/yy");
  append_item(layout, kNone, ship);
  Item total = field_item(code::report_field, "Order Total", 1, 30);
  total.flags = kNumberValue | kUnderline;
  set_mask(total, "$$$,$$9.99");
  set_name(total, "Amount");
  append_item(layout, kNone, total);
  append_item(layout, kNone, text_item(code::report_text, "*", 1, -2));

  // Orders by customer, and within a customer by the month of the order.
  Item customer = group_item("Customer Number", 0, 1, 1);
  set_name(customer, "By Customer");
  customer.flags = kBold;
  customer.group_answer = 1;
  const Index by_customer = append_item(layout, kNone, customer);
  append_item(layout, by_customer, text_item(code::group_text, "Customer", 1, 1));
  append_item(layout, by_customer, field_item(code::group_field, "Customer Number", 1, 12));

  const Index by_month = append_item(layout, by_customer, group_item("Order Date", 2, 2, 1));
  Item month = field_item(code::group_field, "Order Date", 1, 4);
  month.flags = 3 << 11;
  set_mask(month, "mmmmmmmmm yyyy");
  append_item(layout, by_month, month);
  Item month_total = summary_item(code::group_user_summary, "", 0, 1, 30);
  set_name(month_total, "Month Total");
  month_total.expression = add_field_operand(layout, "Order Total", kSum);
  set_mask(month_total, "$$$,$$9.99");
  append_item(layout, by_month, month_total);
  Item month_orders = summary_item(code::group_summary, "Order Number", kCount, 1, 45);
  set_mask(month_orders, "ZZ9");
  set_summary_text(month_orders, "[#] orders");
  append_item(layout, by_month, month_orders);

  Item end_of_customer = summary_item(code::group_summary_text, "", 0, 1, 1);
  set_summary_text(end_of_customer, "End of customer", 1);
  set_name(end_of_customer, "Customer End");
  append_item(layout, by_customer, end_of_customer);
  Item largest = summary_item(code::group_summary, "Order Total", kMax, 1, 30);
  set_mask(largest, "$$$,$$9.99");
  largest.flags = kNumberValue | kBold;
  set_summary_text(largest, "Largest order [########]");
  append_item(layout, by_customer, largest);

  Item grand = summary_item(code::report_summary, "Order Total", kSum, 2, 30);
  set_mask(grand, "$$,$$$,$$9.99");
  set_name(grand, "Grand Total");
  set_summary_text(grand, "Grand total [###########]");
  append_item(layout, kNone, grand);
  // A bonus of 2.5 percent on the month total: Month Total TIMES (2.5 DIVIDED 100).
  Item bonus = summary_item(code::report_user_summary, "", 0, 3, 30);
  set_name(bonus, "Bonus");
  bonus.expression =
      add_operation(layout, kTimes, add_summary_operand(layout, 0, 0),
                    add_operation(layout, kDivided, add_constant(layout, 2.5),
                                  add_constant(layout, 100)));
  set_mask(bonus, "$$$,$$9.99");
  append_item(layout, kNone, bonus);
  Item end = summary_item(code::report_summary_text, "", 0, 5, 1);
  set_summary_text(end, "*** End of report ***");
  end.flags = kBold;
  append_item(layout, kNone, end);

  append_item(layout, kNone, text_item(code::page_footer_text, "Lorvik sample installation", 1, 1));
  Item page = field_item(code::page_footer_field, "Status", 1, 60);
  append_item(layout, kNone, page);
  return layout;
}

Layout order_list() {
  Layout layout;
  layout.frame.form = Form::release_2;
  layout.frame.dimension1 = 66;
  layout.frame.dimension2 = 80;
  layout.frame.page_heading = 1;
  append_item(layout, kNone, text_item(code::page_heading_text, "Orders by status", 1, 30));
  const Index by_status = append_item(layout, kNone, group_item("Status", 0, 1, 1));
  append_item(layout, by_status, field_item(code::group_field, "Status", 1, 1));
  append_item(layout, kNone, field_item(code::report_field, "Order Number", 1, 1));
  append_item(layout, kNone, field_item(code::report_field, "Order Date", 1, 12));
  Item count = summary_item(code::report_summary, "Order Number", kCount, 2, 1);
  set_summary_text(count, "Orders: [#]");
  set_mask(count, "ZZ9");
  append_item(layout, kNone, count);
  return layout;
}

bool write(const std::string& directory, const char* name, const Layout& layout) {
  const std::string path = directory + "/" + name;
  const lorvik::platform::Status st = save_layout(lorvik::platform::Env::host(), path, layout);
  if (!st.is_ok()) {
    std::fprintf(stderr, "make_sample_layouts: %s: %s\n", path.c_str(), st.to_string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_sample_layouts DIRECTORY\n", stderr);
    return 1;
  }
  const bool written = write(argv[1], "SALES.LYT", sales()) &&
                       write(argv[1], "ORDLIST.LYT", order_list());
  return written ? 0 : 1;
}
