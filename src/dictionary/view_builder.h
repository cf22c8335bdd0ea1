// Stored views for dictionaries made by DictionaryBuilder (test fixtures,
// the sample installation, benchmarks), described in a few lines and stored
// through the view writer (view_writer.h).
//
//   ExpressionBuilder x(b);
//   const int big = x.op(op::GT, x.field("Orders", "Amount"), x.constant(Type::money, packed("10000", 4)));
//   ViewBuilder(b, "Big orders")
//       .file("Orders")
//       .join("Customers", 0, {{"Orders", "Customer"}})
//       .field("Orders", "Number", {"Order"})
//       .field("Customers", "Name", {"Customer", 30, -30})
//       .computed("Tax", Type::money, 4, 2, tax_expression, {"Tax"})
//       .restrict(x.done(big))
//       .sort_index({"Number"})
//       .store();
//
// Names are resolved in the dictionary builder when the view is described;
// an unknown file or field throws std::invalid_argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/builder.h"
#include "dictionary/view_definition.h"

namespace lorvik::dictionary {

namespace op {
inline constexpr int EQ = 1, GT = 2, LT = 3, NE = 4, GE = 5, LE = 6, CONTAINS = 7, BEGINSW = 8,
                     NOTCONTAINS = 9, LIKE = 10, NOTLIKE = 11;
inline constexpr int AND = 272, OR = 273, PLUS = 274, MINUS = 275, TIMES = 276, DIVIDED = 277,
                     DIV = 278, MOD = 279;
}  // namespace op

// Constant values in their stored forms.
Bytes integer_value(long value, std::size_t size);             // little-endian
Bytes packed_value(std::string_view digits, std::size_t size, bool negative = false);
Bytes date_value(int day, int month, int year);
Bytes time_value(int hours, int minutes, int seconds, int hundredths = 0);
Bytes float_value(double value);                               // 8-byte IEEE
Bytes text_value(std::string_view text);

// An expression built bottom-up; each call answers the new node's index.
class ExpressionBuilder {
 public:
  explicit ExpressionBuilder(DictionaryBuilder& dict);
  int field(std::string_view file, std::string_view field);
  int constant(Type type, Bytes value, std::uint8_t decimals = 0);
  // DATE or TIME "current" constant.
  int current(Type type);
  // A comparison (1-11) or an operator (272-279) of two nodes.
  int op(int code, int left, int right);
  int conditional(int condition, int then_value, int else_value);
  // The expression whose root is `root` (which must be the last node made
  // for it, with node 0 among its nodes).
  view::Expression done(int root) const;

 private:
  int add(view::Node node);
  DictionaryBuilder& dict_;
  view::Expression e_;
};

// The view buffer entry of a field.
struct Column {
  std::string heading;
  std::uint16_t display_length = 10;
  std::int16_t width = 10;  // negative: left-justified
  std::uint16_t flags = 0;  // view::format_flag
  std::uint8_t summary = 0;
  std::string mask;         // with format_flag::edit_mask
  Column() = default;
  Column(const char* h) : heading(h) {}  // NOLINT: a heading alone reads naturally
  Column(std::string h, std::uint16_t length, std::int16_t w, std::uint16_t f = 0,
         std::uint8_t s = 0, std::string m = {})
      : heading(std::move(h)), display_length(length), width(w), flags(f), summary(s),
        mask(std::move(m)) {}
};

// A sort field: a field of a file of the view and the two answers.
struct SortKey {
  std::string file;
  std::string field;
  bool descending = false;
  bool case_sensitive = false;
};

class ViewBuilder {
 public:
  ViewBuilder(DictionaryBuilder& dict, std::string_view name, std::uint8_t version = 2);

  ViewBuilder& file(std::string_view file);
  // A joined file: the index of this file it is joined by, and the join
  // fields (file, field) from the files before it.
  ViewBuilder& join(std::string_view file, std::uint8_t index,
                    const std::vector<std::pair<std::string, std::string>>& on,
                    bool include_nulls = false);
  ViewBuilder& field(std::string_view file, std::string_view field, Column column = {});
  ViewBuilder& computed(std::string_view name, Type type, std::uint16_t size,
                        std::uint8_t decimals, view::Expression expression, Column column = {});
  ViewBuilder& restrict(view::Expression expression);
  ViewBuilder& sort_index(const std::vector<SortKey>& keys, bool last_answer = true);
  ViewBuilder& sort_fields(const std::vector<SortKey>& keys, bool last_answer = true);

  const view::ViewDefinition& definition();
  // Encodes the view through the writer and hands its records to the
  // dictionary builder; throws std::invalid_argument when it does not fit.
  DictionaryBuilder& store();

 private:
  const FieldRecord& find(std::string_view file, std::string_view field) const;
  void sort(const std::vector<SortKey>& keys, bool user_defined, bool last_answer);

  DictionaryBuilder& dict_;
  view::ViewDefinition d_;
  view::ViewBuffer buffer_;
};

}  // namespace lorvik::dictionary
