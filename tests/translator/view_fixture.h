// The order-entry dictionary the view tests translate views of, and a run of
// DEFTRANS with the clock fixed.
#pragma once

#include <string>
#include <vector>

#include "cmdfile/memory_files.h"
#include "deftrans_fixture.h"
#include "dictionary/builder.h"
#include "dictionary/dictionary.h"
#include "dictionary/view_builder.h"
#include "recman/recman.h"
#include "translator/value_format.h"
#include "translator/view_translation.h"

namespace lorvik::translator::testing {

// Customers (ids: file 1; fields Number 1, Name 2, City 3)
//   index 0 Number; index 1 Name (duplicates, case-insensitive)
// Orders (file 2; OrderNo 4, Customer 5, Date 6, Amount 7, Status 8)
//   index 0 OrderNo; index 1 Customer (duplicates); index 2 Date, Amount
// Lines (file 3; OrderNo 9, Item 10, Qty 11, Price 12, Memo 13)
//   index 0 OrderNo, Item
inline void declare_orders(dictionary::DictionaryBuilder& b) {
  using dictionary::Type;
  using dictionary::flags::case_insensitive;
  using dictionary::flags::duplicates;
  b.file("Customers", "CUST.DAT")
      .field("Number", Type::integer, 4)
      .field("Name", Type::string, 30)
      .field("City", Type::string, 20)
      .index({"Number"})
      .index({"Name"}, duplicates | case_insensitive);
  b.file("Orders", "ORDERS.DAT")
      .field("OrderNo", Type::integer, 4)
      .field("Customer", Type::integer, 4)
      .field("Date", Type::date, 4)
      .field("Amount", Type::money, 5, 2)
      .field("Status", Type::string, 1)
      .index({"OrderNo"})
      .index({"Customer"}, duplicates)
      .index({"Date", "Amount"}, duplicates);
  b.file("Lines", "LINES.DAT")
      .field("OrderNo", Type::integer, 4)
      .field("Item", Type::string, 10)
      .field("Qty", Type::integer, 2)
      .field("Price", Type::decimal, 4, 2)
      .field("Memo", Type::note, 100)
      .index({"OrderNo", "Item"});
}

class ViewTest : public DeftransTest {
 protected:
  RunResult run_view(const std::string& name, int year = 1995) {
    const FixedYearClock clock(year);
    platform::StringConsole console;
    RunResult result;
    result.status = run_deftrans({"/V:" + name}, platform::Env::host(), console, machine_, clock);
    result.console = console.output();
    return result;
  }
  // The view translation called by itself, on the dictionary of the current
  // directory opened as DEFTRANS opens it: what it answers, by kind.
  Status translate_alone(const std::string& name) {
    recman::Caller caller(recman::kDeftransPolicy, machine_);
    dictionary::Dictionary dict(caller, "", std::string(dictionary::default_owner_name()));
    Status st = dict.open(dictionary::Kind::view);
    if (st.ok()) {
      lorvik::testing::MemoryWritable file;
      ScriptWriter out(file);
      platform::StringConsole console;
      st = translate_view(dict, name, out, console, FixedYearClock(1995));
    }
    dict.close(dictionary::Kind::view);
    return st;
  }
  dictionary::DictionaryBuilder b_{dir_.path()};
};

// Expected command file pieces.
inline std::string choice(std::string name) {
  name.resize(20, ' ');
  return "%" + name + "%";
}
inline std::string text(const std::string& t) { return "\"" + t + "\" .ENTER. \r\n"; }
inline std::string number(int n) {
  std::string s = std::to_string(n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), ' ');
  return text(s);
}
inline std::string padded(std::string s) {
  s.resize(20, ' ');
  return s;
}
inline const std::string kBlanks(20, ' ');
inline const std::string kViewStart =
    kBannerText + "Extracting primary and secondary file definitions...\r\n";
inline const std::string kViewReading = "Reading view sort definition...\r\n"
                                        "Reading field definitions...\r\n"
                                        "Reading restrict expression...\r\n";

}  // namespace lorvik::translator::testing
