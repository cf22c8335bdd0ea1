// Writes the report layouts and compiled command files of the old-release
// sample installation into a directory: release 2 files that name fields the
// dictionary phase renames (by the replacement table, by the operator, with
// a wildcard suffix), and one file of each kind already in the new form.
//
//   make_old_release_files DIRECTORY
#include <cstdio>
#include <string>
#include <string_view>

#include "layoutfile/layout.h"
#include "layoutfile/layout_builder.h"
#include "layoutfile/layout_writer.h"
#include "platform/env.h"

namespace {

using namespace lorvik::layoutfile;

// A field item whose name is a dictionary field name: the word before the
// name is not 0.
Item dictionary_field(std::uint8_t item_code, std::string_view field, std::int16_t row,
                      std::int16_t column) {
  Item item = field_item(item_code, field, row, column);
  item.spare = 1;
  return item;
}

// The monthly sales report of release 2: grouped by the DATE field Month,
// the amounts of "AMT(1)" (mended by the replacement table) and the
// quantities of "QTY(2)" (renamed QUANTITY by the operator) summed.
Layout monthly_sales() {
  Layout layout;
  layout.frame.form = Form::release_2;
  layout.frame.dimension1 = 66;
  layout.frame.dimension2 = 80;
  layout.frame.print_switches = 1;
  layout.frame.dimension3 = 2;
  layout.frame.extra = {1, 1, 0, 60};  // the page footer value becomes 60
  append_item(layout, kNone, text_item(code::page_heading_text, "Monthly sales", 1, 30));
  Item group = group_item("Month", 0, 2, 1);
  group.spare = 1;
  group.group_answer = 1;
  const Index by_month = append_item(layout, kNone, group);
  append_item(layout, by_month, dictionary_field(code::group_field, "Month", 1, 1));
  Item amounts = summary_item(code::group_summary, "AMT(1)", 59, 1, 20);
  set_mask(amounts, "ZZ,ZZ9.99");
  append_item(layout, by_month, amounts);
  append_item(layout, kNone, dictionary_field(code::report_field, "AMT(1)", 1, 20));
  append_item(layout, kNone, dictionary_field(code::report_field, "QTY(2)", 1, 40));
  Item quantities = summary_item(code::report_summary, "QTY(2)", 59, 3, 40);
  set_summary_text(quantities, "Total quantity");
  append_item(layout, kNone, quantities);
  append_item(layout, kNone, text_item(code::page_footer_text, "Sales department", 1, 1));
  return layout;
}

// A customer list already in the release 4.2 form.
Layout customer_list() {
  Layout layout;
  layout.frame.dimension1 = 66;
  layout.frame.dimension2 = 80;
  append_item(layout, kNone, text_item(code::page_heading_text, "Customers", 1, 30));
  append_item(layout, kNone, field_item(code::report_field, "Last_First", 1, 1));
  return layout;
}

std::string selection(std::string_view text) {
  std::string s("\x0D\xFF", 2);
  s.append(text);
  s.push_back('\0');
  return s;
}

std::string name_selection(std::string_view name) {
  std::string padded(name);
  padded.resize(20, ' ');
  return selection(padded);
}

// Keystrokes of release 2 that report on the orders: the menu choices
// Report and Define, then the names of the file and its fields, one with a
// wildcard suffix; the leading digit of "1991SALES" is for the operator to
// mend in the dictionary and stays, with a warning.
std::string order_report_keys() {
  std::string keys = "lkc2.0\r\n";
  keys += selection("Report");
  keys += selection("Define");
  keys += name_selection("ORDERS");
  keys += name_selection("QTY(2)");
  keys += name_selection("Price^");
  keys += name_selection("Cust.No.*");
  keys += name_selection("1991SALES");
  keys += std::string("\x0D\x1C", 2);  // ENTER
  keys += std::string("\x1B\x01", 2);  // ESC
  return keys;
}

bool write_file(const std::string& path, std::string_view bytes) {
  std::unique_ptr<lorvik::platform::WritableFile> file;
  lorvik::platform::Env& env = lorvik::platform::Env::host();
  if (!env.create(path, &file).is_ok()) return false;
  const bool written = file->write(bytes).is_ok();
  return file->close().is_ok() && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_old_release_files DIRECTORY\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const bool ok =
      write_file(dir + "MONTHLY.LYT", encode_layout(monthly_sales(), Release2Reading::upgrade)) &&
      write_file(dir + "CUSTLIST.LYT", encode_layout(customer_list())) &&
      write_file(dir + "ORDERS.LKC", order_report_keys()) &&
      write_file(dir + "CURRENT.LKC", "lkc4.0\r\n" + selection("Report") +
                                          std::string("\x1B\x01", 2));
  if (!ok) {
    std::fprintf(stderr, "make_old_release_files: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
