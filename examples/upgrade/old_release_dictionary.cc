// Writes the old-release sample installation: a dictionary of a release
// before 4.00 (old FIELD.DDF and USER.DDF) whose names break the release 4
// rules in every way UPGRADE mends.
//
//   make_old_release_dictionary DIRECTORY
#include <cstdio>

#include "dictionary/old_form_builder.h"

int main(int argc, char** argv) {
  using namespace lorvik::dictionary;
  namespace fl = index_flags;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_old_release_dictionary DIRECTORY\n");
    return 2;
  }
  OldFormBuilder b(argv[1], /*user_security=*/true);
  DictionaryBuilder& d = b.dictionary();
  // A leading digit: only the operator (or /G:) can mend it.
  d.file("1991SALES", "SALES91.DAT")
      .field("Region", Type::string, 12)
      .field("Total", Type::money, 8)
      .index({"Region"});
  d.file("CUSTOMERS", "CUST.DAT")
      .field("Cust.No", Type::integer, 2)    // "." in a field name
      .field("Last,First", Type::string, 30)  // ","
      .field("E@Mail", Type::string, 40)      // the at sign
      .field("Balance", Type::money, 8)
      .index({"Cust.No"})
      .index({"Last,First"}, fl::duplicates | fl::case_insensitive);
  d.file("ORDERS", "ORDERS.DAT")
      .field("Order", Type::integer, 2)
      .field("Cust", Type::integer, 2)
      .field("QTY(2)", Type::integer, 2)  // mended to QTY_2_, which is taken: asked
      .field("QTY_2_", Type::integer, 2)
      .field("Price^", Type::money, 8)    // "^"
      .field("Paid?", Type::logical, 1)   // "?"
      .index({"Order"})
      .index({"Cust", "Order"}, fl::duplicates);
  d.file("SALES:1990", "SALES90.DAT")  // ":" in a file name
      .field("AMT(1)", Type::money, 8)  // "(" and ")"
      .field("Month", Type::date, 4)
      .index({"Month"}, fl::duplicates);
  b.user("SUPERVISOR", "CHANGE ME", 9, 0x41);
  b.user("CLERK", "CLERK", 1, 0x03);
  const lorvik::recman::Status status = b.build();
  if (!status.ok()) {
    std::fprintf(stderr, "make_old_release_dictionary: %s failed, status %d\n",
                 b.failure().c_str(), status.code());
    return 1;
  }
  return 0;
}
