// Writes the old-release sample installation: a dictionary of a release
// before 4.00 (old FIELD.DDF and USER.DDF, a DEFAULTS table) whose names
// break the release 4 rules in every way UPGRADE mends, and in DIRECTORY/VIEWS
// two old view files with a view names file.
//
//   make_old_release_dictionary DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "dictionary/old_form_builder.h"
#include "dictionary/old_view_builder.h"
#include "dictionary/table_writer.h"
#include "mervane/resident.h"
#include "recman/recman.h"

namespace {

using namespace lorvik::dictionary;

bool write_view(const std::string& path, const OldViewFile& v) {
  const Bytes bytes = v.encode();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

OldViewFile::Operand field_operand(std::string name, Type type, Bytes value) {
  OldViewFile::Operand o;
  o.type = code_of(type);
  o.value = std::move(value);
  o.field_name = std::move(name);
  return o;
}

// CUSTOMERS, ORDERS (by the customer) and PRODUCTS (by the order's product)
// joined; names as the old release stored them: Last,First and Price^ are
// mended by the replacement table, QTY(2) was renamed QUANTITY by the
// operator.  A title field, a computed field (quantity times price), a
// restriction with constants, a user-defined sort.
OldViewFile customer_orders() {
  OldViewFile v;
  v.view_name = "SALES";
  v.heading = "Cust no.  Customer orders" + std::string(55, ' ') +
              "Customer                       Qty   Product              Price      Amount      ";
  v.files.push_back(OldViewFile::file("CUSTOMERS"));
  v.files.push_back(OldViewFile::file("ORDERS", 1, 1 << 2, "CUSTOMERS"));
  v.files.back().joins[0] = {0, 1};
  v.files.push_back(OldViewFile::file("PRODUCTS", 0, 0x01 | 1 << 2, "ORDERS"));
  v.files.back().joins[0] = {17, 1};
  v.user_defined_sort = 1;
  v.sort = {{"Last,First", 0, 30}};
  v.fields.push_back(OldViewFile::field("Cust.No", "CUSTOMERS", Type::integer, 2, 0, 8, 0x10));
  v.fields.push_back(OldViewFile::field("Last,First", "CUSTOMERS", Type::string, 30, 0, -30));
  v.fields.push_back(OldViewFile::field("QTY(2)", "ORDERS", Type::integer, 2, 31, 5));
  v.fields.back().summary = 0x02;  // SUM
  v.fields.push_back(OldViewFile::field("Descr", "PRODUCTS", Type::string, 20, 37, -20));
  v.fields.push_back(OldViewFile::field("Price^", "ORDERS", Type::money, 8, 58, 10));
  OldViewFile::Expression amount;
  amount.nodes = {{14, -1, 1, 2}, {9, 0, 0, -1}, {9, 0, 1, -1}};  // TIMES of two leaves
  amount.operands = {field_operand("QTY(2)", Type::integer, Bytes(2, 0)),
                     field_operand("Price^", Type::money, Bytes(8, 0))};
  v.fields.push_back(OldViewFile::computed(Type::money, 8, 69, 12, amount));
  // Cust.No GT 100 AND Last,First BEGINSW "A"
  v.restriction.nodes = {{10, -1, 1, 2}, {2, 0, 0, -1}, {8, 0, 1, -1}};
  v.restriction.operands = {field_operand("Cust.No", Type::integer, Bytes{100, 0}),
                            field_operand("Last,First", Type::string, Bytes{'A', 0})};
  return v;
}

// ORDERS in the order of its index 0; the price with the edit mask of its
// "M" default.
OldViewFile orders() {
  OldViewFile v;
  v.view_name = "ORDERS";
  v.heading = std::string(80, ' ') + "Order  Price     Paid";
  v.files.push_back(OldViewFile::file("ORDERS"));
  v.user_defined_sort = 0;
  v.sort = {{"Order", 0, 2}};
  v.fields.push_back(OldViewFile::field("Order", "ORDERS", Type::integer, 2, 0, 6));
  v.fields.push_back(OldViewFile::field("Price^", "ORDERS", Type::money, 8, 7, 9, 0x08));
  v.fields.push_back(OldViewFile::field("Paid?", "ORDERS", Type::logical, 1, 17, 4));
  return v;
}

// The view names file: SALES.VTB holds the view "CustomerOrders".
lorvik::recman::Status write_names_file(const std::string& path) {
  lorvik::recman::FileSpecification spec;
  spec.record_length = 28;
  spec.page_size = 512;
  spec.segments = {lorvik::recman::KeySegment{1, 8, 0}};
  std::string record = "Sales   CustomerOrders";
  record.resize(28, '\0');
  lorvik::recman::Caller caller(lorvik::recman::kUpgradePolicy,
                                lorvik::mervane::resident_machine());
  const std::vector<Bytes> records = {Bytes(record.begin(), record.end())};
  return write_table(caller, path, spec, {}, records);
}

}  // namespace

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
  FileBuilder& customers = d.file("CUSTOMERS", "CUST.DAT")
      .field("Cust.No", Type::integer, 2)    // "." in a field name
      .field("Last,First", Type::string, 30)  // ","
      .field("E@Mail", Type::string, 40)      // the at sign
      .field("Balance", Type::money, 8)
      .index({"Cust.No"})
      .index({"Last,First"}, fl::duplicates | fl::case_insensitive);
  FileBuilder& orders_file = d.file("ORDERS", "ORDERS.DAT")
      .field("Order", Type::integer, 2)
      .field("Cust", Type::integer, 2)
      .field("QTY(2)", Type::integer, 2)  // mended to QTY_2_, which is taken: asked
      .field("QTY_2_", Type::integer, 2)
      .field("Price^", Type::money, 8)    // "^"
      .field("Paid?", Type::logical, 1)   // "?"
      .field("Product", Type::integer, 2)
      .index({"Order"})
      .index({"Cust", "Order"}, fl::duplicates);
  d.file("SALES:1990", "SALES90.DAT")  // ":" in a file name
      .field("AMT(1)", Type::money, 8)  // "(" and ")"
      .field("Month", Type::date, 4)
      .index({"Month"}, fl::duplicates);
  d.file("PRODUCTS", "PRODUCTS.DAT")
      .field("Prod.No", Type::integer, 2)
      .field("Descr", Type::string, 20)
      .index({"Prod.No"});
  // Display defaults of the old release: H and M, and a kind UPGRADE does not
  // carry over.
  b.with_defaults()
      .default_value(customers.field_id("Last,First"), 'H', "   Customer name")
      .default_value(customers.field_id("Balance"), 'H', "Balance due")
      .default_value(customers.field_id("Balance"), 'M', "  $$,$$9.99")
      .default_value(orders_file.field_id("Price^"), 'M', "$$$9.99")
      .default_value(orders_file.field_id("Paid?"), 'D', "N");
  b.user("SUPERVISOR", "CHANGE ME", 9, 0x41);
  b.user("CLERK", "CLERK", 1, 0x03);
  const lorvik::recman::Status status = b.build();
  if (!status.ok()) {
    std::fprintf(stderr, "make_old_release_dictionary: %s failed, status %d\n",
                 b.failure().c_str(), status.code());
    return 1;
  }
  const std::string views = std::string(argv[1]) + "/VIEWS";
  if (!write_view(views + "/SALES.VTB", customer_orders()) ||
      !write_view(views + "/ORDERS.VTB", orders())) {
    std::fprintf(stderr, "make_old_release_dictionary: cannot write the view files\n");
    return 1;
  }
  if (const lorvik::recman::Status st = write_names_file(views + "/VTB.MEN"); !st.ok()) {
    std::fprintf(stderr, "make_old_release_dictionary: VTB.MEN not written, status %d\n",
                 st.code());
    return 1;
  }
  return 0;
}
