// The views of the sample installation: a two-file join and a three-file
// join over the order-entry files, computed fields (one of them a
// conditional), restrictions on constants of every number, date and time
// type, a user-defined sort and index sorts.
#include "sample_views.h"

#include "dictionary/view_builder.h"

namespace lorvik::dictionary {

// Every view follows the same path: an ExpressionBuilder hands out int node numbers, op() combines
// them, done() turns the top node into an Expression, and the ViewBuilder chain takes that and
// ends in store(). Node numbers mean something only to the builder that gave them, so each
// expression has its own builder, and the braces keep one view's nodes out of the next.
void describe_sample_views(DictionaryBuilder& b) {
  namespace ff = view::format_flag;
  namespace sf = view::summary_flag;

  // Orders with their customer; recent orders shipped before five.
  {
    ExpressionBuilder x(b);
    const int recent = x.op(op::GE, x.field("Orders", "Order Date"),
                            x.constant(Type::date, date_value(1, 1, 1990)));
    // The comparison is strict: 16:59:59 passes and 17:00:00 does not. The date test above
    // includes its bound, 1 January 1990.
    const int early = x.op(op::LT, x.field("Orders", "Ship Time"),
                           x.constant(Type::time, time_value(17, 0, 0)));
    // The sort names the fields of the second Orders index, with true for the descending date. In
    // all three views, text columns give their third number as negative and the other columns as
    // positive.
    ViewBuilder(b, "Customer Orders")
        .file("Orders")
        .join("Customers", 0, {{"Orders", "Customer Number"}}, true)
        .field("Customers", "Company", {"Company", 30, -30, ff::title})
        .field("Orders", "Order Number", {"Order", 11, 11})
        .field("Orders", "Order Date", {"Ordered", 8, 8, 0, 0, "mm/dd/yy"})
        .field("Orders", "Order Total", {"Total", 12, 12, 0, sf::sum | sf::average})
        .restrict(x.done(x.op(op::AND, recent, early)))
        .sort_index({{"Orders", "Customer Number"}, {"Orders", "Order Date", true}})
        .store();
  }

  // Order lines with their order and part: the extension, a size class,
  // and a restriction on constants of each number type.
  {
    ExpressionBuilder ext(b);
    const view::Expression extension = ext.done(
        ext.op(op::TIMES, ext.field("Order Lines", "Quantity"), ext.field("Order Lines", "Unit Price")));
    // An order for exactly 100 is still "Unit"; "Bulk" starts at 101. Both words are four
    // characters, the length declared for the computed field Size below.
    ExpressionBuilder size(b);
    const int bulk = size.op(op::GT, size.field("Order Lines", "Quantity"),
                             size.constant(Type::integer, integer_value(100, 2)));
    const view::Expression size_class = size.done(size.conditional(
        bulk, size.constant(Type::string, text_value("Bulk")),
        size.constant(Type::string, text_value("Unit"))));
    ExpressionBuilder x(b);
    const int quantity = x.op(op::GE, x.field("Order Lines", "Quantity"),
                              x.constant(Type::integer, integer_value(5, 2)));
    // Packed constants carry no decimal point; the last argument gives the decimals, so 25000 with
    // 2 is 250.00.
    const int price = x.op(op::LT, x.field("Order Lines", "Unit Price"),
                           x.constant(Type::money, packed_value("25000", 8), 2));
    const int weight = x.op(op::GT, x.field("Parts", "Weight"),
                            x.constant(Type::float_, float_value(1.5), 0x82));
    const int shipping = x.op(op::LE, x.field("Parts", "Shipping Weight"),
                              x.constant(Type::bfloat, Bytes{0x00, 0x00, 0x20, 0x85}, 0x81));
    // Discount is a five-character signed numeric, so its zero is written with the sign in the
    // last character: "{" is a positive 0, and the whole is 0.00.
    const int discount = x.op(op::NE, x.field("Orders", "Discount"),
                              x.constant(Type::numeric, text_value("0000{"), 2));
    // The product is built again because the extension above is a finished Expression from another
    // builder, not a node of x.
    const int product = x.op(op::TIMES, x.field("Order Lines", "Quantity"),
                             x.field("Order Lines", "Unit Price"));
    const int large = x.op(op::GT, product, x.constant(Type::money, packed_value("100000", 8), 2));
    const int cheap = x.op(op::AND, x.op(op::AND, quantity, price), x.op(op::AND, weight, shipping));
    // OR is outermost, so a line over 1000.00 passes whatever the other tests say. Two at 600.00
    // make 1200.00 and pass although the price is not under 250.00; five at 20.00 make only 100.00
    // and need both weight tests and a nonzero discount.
    const view::Expression where =
        x.done(x.op(op::OR, x.op(op::AND, cheap, discount), large));
    // Parts is reached by the part number in Order Lines, so that file is joined first. The sort
    // is by fields because no index declared for these files starts with the description, and the
    // quantity is in none.
    ViewBuilder(b, "Order Details")
        .file("Orders")
        .join("Order Lines", 0, {{"Orders", "Order Number"}})
        .join("Parts", 0, {{"Order Lines", "Part Number"}}, true)
        .field("Orders", "Order Number", {"Order", 11, 11})
        .field("Order Lines", "Line", {"Line", 6, 6})
        .field("Parts", "Description", {"Part", 40, -40})
        .field("Order Lines", "Quantity", {"Qty", 6, 6, 0, sf::sum})
        .field("Order Lines", "Unit Price", {"Price", 12, 12, 0, 0, "$$,$$9.99"})
        .computed("Extension", Type::money, 8, 2, extension,
                  {"Extension", 14, 14, 0, sf::sum | sf::max, "$$$,$$9.99"})
        .computed("Size", Type::string, 4, 0, size_class, {"Size", 4, -4, ff::centred})
        .restrict(where)
        .sort_fields({{"Parts", "Description"}, {"Order Lines", "Quantity", true}})
        .store();
  }

  // Customers over their credit: DECIMAL, MONEY, LOGICAL and DATE constants.
  {
    ExpressionBuilder x(b);
    // The balance and the limit are each compared with a constant, 5000.00 here and 10000.00
    // below, not with each other. A balance of 6000.00 with a limit of 8000.00 meets both.
    const int owing = x.op(op::GT, x.field("Customers", "Balance"),
                           x.constant(Type::decimal, packed_value("500000", 6), 2));
    const int limit = x.op(op::LT, x.field("Customers", "Credit Limit"),
                           x.constant(Type::money, packed_value("1000000", 8), 2));
    const int active = x.op(op::EQ, x.field("Customers", "Active"),
                            x.constant(Type::logical, integer_value(1, 1)));
    // This date matters only for inactive customers, since it is joined to the active test by OR.
    // One dating from 30 December 1989 passes; the 31st itself does not.
    const int old = x.op(op::LT, x.field("Customers", "Customer Since"),
                         x.constant(Type::date, date_value(31, 12, 1989)));
    ViewBuilder(b, "Credit Check")
        .file("Customers")
        .field("Customers", "Company", {"Company", 30, -30})
        .field("Customers", "Balance", {"Balance", 12, 12})
        .field("Customers", "Credit Limit", {"Limit", 12, 12, ff::accepted})
        .field("Customers", "Customer Since", {"Since", 8, 8})
        .restrict(x.done(x.op(op::AND, x.op(op::AND, owing, limit), x.op(op::OR, active, old))))
        .sort_index({{"Customers", "Company"}})
        .store();
  }
}

}  // namespace lorvik::dictionary
