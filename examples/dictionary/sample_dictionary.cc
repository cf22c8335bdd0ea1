// The sample installation: a small order-entry dictionary (customers, orders,
// order lines and parts) in the release 4 form, with views over it, written
// into the directory named on the command line.
//
//   make_sample_dictionary DIRECTORY
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "dictionary/builder.h"
#include "sample_views.h"

namespace {

using namespace lorvik::dictionary;

void describe_sample(DictionaryBuilder& b) {
  b.describe_own_tables();

  // Sizes and attributes have to agree. Customer numbers run to 99999, more than a two-byte
  // integer holds, hence four bytes; the phone mask is 14 characters, exactly the field's size;
  // the default state "CA" is in the value list, and the default limit 1000.00 lies inside 0.00 to
  // 50000.00. In a character list a pair is a range and a lone character stands for itself, so a
  // zip code such as 12345-6789 passes and fills its ten bytes.
  b.file("Customers", "CUST.DAT")
      .field("Customer Number", Type::integer, 4)
      .field("Company", Type::string, 30)
      .field("Contact", Type::string, 25)
      .field("Street", Type::string, 30)
      .field("City", Type::string, 20)
      .field("State", Type::string, 2)
      .field("Zip Code", Type::string, 10)
      .field("Phone", Type::string, 14)
      .field("Credit Limit", Type::money, 8)
      .field("Balance", Type::decimal, 6, 2)
      .field("Customer Since", Type::date, 4)
      .field("Active", Type::logical, 1)
      .field("Notes", Type::note, 200)
      .index({"Customer Number"})
      .index({"Company"}, flags::duplicates | flags::case_insensitive)
      .index({"State", "City"}, flags::duplicates | flags::case_insensitive)
      .supplemental_index("By Zip Code", {"Zip Code"}, flags::duplicates)
      .attribute("Customer Number", AttributeKind::heading, "Cust #")
      .attribute("Customer Number", AttributeKind::range_list, encode_range_list({{"1", "99999"}}))
      .attribute("Company", AttributeKind::heading, "Company Name")
      .attribute("State", AttributeKind::default_value, "CA")
      .attribute("State", AttributeKind::value_list,
                 encode_value_list({"AZ", "CA", "NV", "OR", "WA"}))
      .attribute("Zip Code", AttributeKind::character_list,
                 encode_character_list({{'0', '9'}, '-'}))
      .attribute("Phone", AttributeKind::mask, "(999) 999-9999")
      .attribute("Credit Limit", AttributeKind::default_value, "1000.00")
      .attribute("Credit Limit", AttributeKind::range_list,
                 encode_range_list({{"0.00", "50000.00"}}))
      .attribute("Customer Since", AttributeKind::mask, "mm/dd/yy");

  // Status codes appear in both the value list and the character list, so a new code must be added
  // to both and stay one character long. The discount has two separate ranges: 5.00 and 22.00 fall
  // inside them, 15.00 falls in the gap. The second index runs order dates backwards within a
  // customer, the order by which the "Customer Orders" view sorts.
  b.file("Orders", "ORDERS.DAT")
      .field("Order Number", Type::integer, 4)
      .field("Customer Number", Type::integer, 4)
      .field("Order Date", Type::date, 4)
      .field("Ship Date", Type::date, 4)
      .field("Ship Time", Type::time, 4)
      .field("Status", Type::string, 1)
      .field("Order Total", Type::money, 8)
      .field("Discount", Type::numeric, 5, 2)
      .field("Comments", Type::lstring, 60)
      .index({"Order Number"})
      .index({"Customer Number", {"Order Date", flags::descending}}, flags::duplicates)
      .index({"Order Date"}, flags::duplicates)
      .supplemental_index("Open Orders", {"Status", "Order Number"}, flags::duplicates)
      .attribute("Order Date", AttributeKind::heading, "Ordered")
      .attribute("Order Date", AttributeKind::mask, "mm/dd/yy")
      .attribute("Status", AttributeKind::heading, "St")
      .attribute("Status", AttributeKind::default_value, "O")
      .attribute("Status", AttributeKind::value_list, encode_value_list({"O", "S", "C", "X"}))
      .attribute("Status", AttributeKind::character_list,
                 encode_character_list({'O', 'S', 'C', 'X'}))
      .attribute("Order Total", AttributeKind::mask, "$$$,$$9.99")
      .attribute("Discount", AttributeKind::range_list,
                 encode_range_list({{"0.00", "10.00"}, {"20.00", "25.00"}}));

  b.file("Order Lines", "ORDLINE.DAT")
      .field("Order Number", Type::integer, 4)
      .field("Line", Type::integer, 2)
      .field("Part Number", Type::string, 12)
      .field("Quantity", Type::integer, 2)
      .field("Unit Price", Type::money, 8)
      .index({"Order Number", "Line"})
      .index({"Part Number"}, flags::duplicates | flags::case_insensitive)
      .attribute("Quantity", AttributeKind::default_value, "1")
      .attribute("Quantity", AttributeKind::range_list, encode_range_list({{"1", "999"}}));

  // This location is a full path, while the other three files have bare names. "Customer's" is
  // exactly ten characters, the whole width of Category, so a longer category needs a wider field;
  // it also puts an apostrophe into the encoded value list. Part numbers that differ only in case
  // count as the same key, and this index takes no duplicates.
  b.file("Parts", "C:\\LORVIK\\DATA\\PARTS.DAT")
      .field("Part Number", Type::string, 12)
      .field("Description", Type::zstring, 40)
      .field("Category", Type::string, 10)
      .field("Unit Price", Type::money, 8)
      .field("Weight", Type::float_, 8)
      .field("Shipping Weight", Type::bfloat, 4)
      .field("On Hand", Type::integer, 2)
      .field("Reorder Level", Type::integer, 2)
      .field("Bin", Type::string, 6)
      .field("Specifications", Type::lvar, 500)
      .index({"Part Number"}, flags::case_insensitive)
      .index({"Category", "Description"}, flags::duplicates | flags::case_insensitive)
      .index({"On Hand"}, flags::duplicates)
      .supplemental_index("By Bin", {"Bin", "Part Number"},
                          flags::duplicates | flags::case_insensitive)
      .supplemental_index("Reorder", {"Reorder Level"}, flags::duplicates)
      .attribute("Part Number", AttributeKind::heading, "Part No.")
      .attribute("Part Number", AttributeKind::character_list,
                 encode_character_list({{'A', 'Z'}, {'0', '9'}, '-'}))
      .attribute("Description", AttributeKind::heading, "Description")
      .attribute("Category", AttributeKind::value_list,
                 encode_value_list({"Hardware", "Software", "Service", "Customer's"}))
      .attribute("Unit Price", AttributeKind::mask, "$$,$$9.99")
      .attribute("Unit Price", AttributeKind::range_list, encode_range_list({{"0.01", "9999.99"}}))
      .attribute("On Hand", AttributeKind::default_value, "0");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_sample_dictionary DIRECTORY\n", stderr);
    return 1;
  }
  std::error_code ec;
  // The overload with an error code reports failure through ec instead of throwing. Missing parent
  // directories are made too, and a directory that already exists is no error.
  std::filesystem::create_directories(argv[1], ec);
  if (ec) {
    std::fprintf(stderr, "make_sample_dictionary: cannot make %s: %s\n", argv[1],
                 ec.message().c_str());
    return 1;
  }
  DictionaryBuilder b(argv[1]);
  b.with_view_table();
  // The files come before the views that name them.
  describe_sample(b);
  describe_sample_views(b);
  // The describing calls return nothing to main, so this is the one place where it learns of a
  // failure; failure() supplies the text for the message.
  if (!b.build().ok()) {
    std::fprintf(stderr, "make_sample_dictionary: %s\n", b.failure().c_str());
    return 1;
  }
  return 0;
}
