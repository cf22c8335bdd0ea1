// The dictionary of the view benchmark: 8 files of 24 fields each, and two
// views over them:
//   "Large": the 8 files joined, 255 fields (186 of the files', 69 computed
//            fields, each a conditional holding one comparison) and a
//            restriction of 31 comparisons: 100 comparisons in all.  A
//            restriction's node array must lie in one record (at most 124
//            nodes), so 31 comparisons are the most one restriction holds.
//   "Small": one file, one field.
//
//   make_bench_views DIRECTORY      (VIEW.DDF goes there too)
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "dictionary/builder.h"
#include "dictionary/view_builder.h"

namespace {

using namespace lorvik::dictionary;

constexpr int kFiles = 8;
constexpr int kFields = 24;
constexpr int kViewFields = 186;
constexpr int kComputed = 69;
constexpr int kRestrictionComparisons = 31;

std::string file_name(int f) { return "File " + std::to_string(f); }
std::string field_name(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Field %02d", n);
  return buf;
}

// Field n (from 1): INTEGER, STRING, DATE, MONEY in turn.
Type type_of(int n) {
  constexpr Type kTypes[] = {Type::integer, Type::string, Type::date, Type::money};
  return kTypes[(n - 1) % 4];
}

// A constant of field n's type.
int constant_for(ExpressionBuilder& x, int n, int i) {
  switch (type_of(n)) {
    case Type::integer:
      return x.constant(Type::integer, integer_value(1000 + i, 4));
    case Type::string:
      return x.constant(Type::string, text_value("Name " + std::to_string(i)));
    case Type::date:
      return x.constant(Type::date, date_value(1 + i % 28, 1 + i % 12, 1990 + i % 10));
    default:
      return x.constant(Type::money, packed_value(std::to_string(10000 + i), 8), 2);
  }
}

void describe(DictionaryBuilder& b) {
  for (int f = 1; f <= kFiles; ++f) {
    FileBuilder& file = b.file(file_name(f), "FILE" + std::to_string(f) + ".DAT");
    for (int n = 1; n <= kFields; ++n) {
      const Type t = type_of(n);
      const std::uint16_t size = t == Type::string ? 20 : t == Type::money ? 8 : 4;
      file.field(field_name(n), t, size, t == Type::money ? 2 : 0);
    }
    file.index({"Field 01"}).index({"Field 02", "Field 03"}, flags::duplicates);
  }

  ViewBuilder large(b, "Large");
  large.file(file_name(1));
  for (int f = 2; f <= kFiles; ++f) large.join(file_name(f), 0, {{file_name(1), "Field 01"}});
  for (int i = 0; i < kViewFields; ++i) {
    const int f = 1 + i / kFields;
    const int n = 1 + i % kFields;
    const Type t = type_of(n);
    large.field(file_name(f), field_name(n),
                Column(field_name(n), 12, t == Type::string ? -20 : 12, 0,
                       i % 10 == 0 ? view::summary_flag::count : 0,
                       t == Type::money ? "$ZZZ,ZZ9.99" : ""));
  }
  for (int i = 0; i < kComputed; ++i) {
    const int f = 1 + i % kFiles;
    const int n = 1 + (4 * i) % kFields;  // an INTEGER field
    ExpressionBuilder x(b);
    const int test = x.op(op::GT, x.field(file_name(f), field_name(n)), constant_for(x, n, i));
    const view::Expression e = x.done(x.conditional(
        test, x.field(file_name(f), "Field 02"), x.constant(Type::string, text_value("none"))));
    large.computed("Calc " + std::to_string(i), Type::string, 20, 0, e,
                   Column("Calc " + std::to_string(i), 20, -20));
  }
  ExpressionBuilder x(b);
  int where = -1;
  for (int i = 0; i < kRestrictionComparisons; ++i) {
    const int f = 1 + i % kFiles;
    const int n = 1 + i % 4;  // every type in turn
    const int test = x.op(i % 2 == 0 ? op::GE : op::NE, x.field(file_name(f), field_name(n)),
                          constant_for(x, n, i));
    where = where < 0 ? test : x.op(op::AND, where, test);
  }
  large.restrict(x.done(where))
      .sort_index({{file_name(1), "Field 02"}, {file_name(1), "Field 03"}})
      .store();

  ViewBuilder(b, "Small")
      .file(file_name(1))
      .field(file_name(1), "Field 01", Column("Field 01", 12, 12))
      .sort_index({{file_name(1), "Field 01"}})
      .store();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_bench_views DIRECTORY\n", stderr);
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(argv[1], ec);
  if (ec) {
    std::fprintf(stderr, "make_bench_views: cannot make %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  DictionaryBuilder b(argv[1]);
  describe(b);
  if (!b.build().ok()) {
    std::fprintf(stderr, "make_bench_views: %s\n", b.failure().c_str());
    return 1;
  }
  return 0;
}
