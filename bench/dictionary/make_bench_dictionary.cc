// A large release 4 dictionary for the translator's benchmark: FILES file
// definitions ("File 00001" ...) of FIELDS fields each ("Field 01" ...), with
// two indexes and a heading per file, written with accelerated opens; and
// VIEWS views ("View 00001" ...) in VIEW.DDF beside them, view n joining
// "File n" and "File n+1" by the first field and showing the fields of both.
//
// Field ids are 16-bit, so a dictionary of more than 65535 fields cannot give
// every field an id of its own: past 65535 the ids start again at 1 (the
// field table's key 0 then allows duplicates).  The files whose fields all
// have ids of their own are the first 65535 / FIELDS ("File 00001" to
// "File 03276" with 20 fields); translate one of those.
//
//   make_bench_dictionary DIRECTORY [FILES [FIELDS [VIEWS]]]   (default 10000 20 0)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "dictionary/builder.h"
#include "dictionary/view_builder.h"

namespace {

using namespace lorvik::dictionary;

std::string numbered(const char* prefix, unsigned n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%0*u", prefix, width, n);
  return buf;
}

// Field types by position, so that every kind of field line occurs.
struct Shape {
  Type type;
  std::uint16_t size;
  std::uint8_t decimals;
};
constexpr Shape kShapes[] = {
    {Type::integer, 4, 0}, {Type::string, 30, 0}, {Type::date, 4, 0},   {Type::decimal, 6, 2},
    {Type::money, 8, 0},   {Type::string, 12, 0}, {Type::time, 4, 0},   {Type::numeric, 5, 1},
    {Type::logical, 1, 0}, {Type::zstring, 20, 0}};

// View n over the files n and n+1, which hold field ids of their own.
void add_view(DictionaryBuilder& b, unsigned n, unsigned fields) {
  const std::string primary = numbered("File ", n, 5);
  const std::string joined = numbered("File ", n + 1, 5);
  ViewBuilder v(b, numbered("View ", n, 5));
  v.file(primary).join(joined, 0, {{primary, "Field 01"}});
  for (const std::string& file : {primary, joined}) {
    for (unsigned i = 1; i <= fields; ++i) {
      const std::string field = numbered("Field ", i, 2);
      v.field(file, field, Column(field, 12, 12));
    }
  }
  v.sort_index({{primary, "Field 01"}}).store();
}

bool parse_count(const char* text, unsigned long limit, unsigned* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || v == 0 || v > limit) return false;
  *out = static_cast<unsigned>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned files = 10000;
  unsigned fields = 20;
  unsigned views = 0;
  if (argc < 2 || argc > 5 || (argc > 2 && !parse_count(argv[2], 30000, &files)) ||
      (argc > 3 && !parse_count(argv[3], 99, &fields)) ||
      (argc > 4 && (std::string(argv[4]) != "0" && !parse_count(argv[4], files - 1, &views)))) {
    std::fputs("usage: make_bench_dictionary DIRECTORY [FILES [FIELDS [VIEWS]]]\n", stderr);
    return 1;
  }
  if (views > 0 && (views + 1) * fields > 65535) {
    std::fputs("make_bench_dictionary: the files of the views need field ids of their own\n",
               stderr);
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(argv[1], ec);
  if (ec) {
    std::fprintf(stderr, "make_bench_dictionary: cannot make %s\n", argv[1]);
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  DictionaryBuilder b(argv[1]);
  b.accelerated(true);
  b.repeat_field_ids();
  for (unsigned f = 1; f <= files; ++f) {
    FileBuilder& fb = b.file(numbered("File ", f, 5), numbered("F", f, 5) + ".DAT");
    for (unsigned i = 1; i <= fields; ++i) {
      const Shape& s = kShapes[(i - 1) % (sizeof kShapes / sizeof kShapes[0])];
      fb.field(numbered("Field ", i, 2), s.type, s.size, s.decimals);
    }
    fb.index({"Field 01"});
    if (fields >= 2) fb.index({"Field 02"}, flags::duplicates | flags::case_insensitive);
    fb.attribute("Field 01", AttributeKind::heading, "Number");
  }
  for (unsigned n = 1; n <= views; ++n) add_view(b, n, std::min(fields, 9u));
  if (!b.build().ok()) {
    std::fprintf(stderr, "make_bench_dictionary: %s\n", b.failure().c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%u file definitions of %u fields and %u views written to %s in %.2f s\n", files,
              fields, views, argv[1], seconds);
  std::printf("files with field ids of their own: File 00001 to %s\n",
              numbered("File ", std::min(files, 65535u / fields), 5).c_str());
  return 0;
}
