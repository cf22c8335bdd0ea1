// Writes COUNT release 2 report layouts and COUNT release 2 compiled command
// files into a directory for UPGRADE's layout and command file benchmark.
// Each layout holds a group on a field and 40 field items, a third of whose
// names the replacement table mends ("AMT(n)"); each command file holds 400
// typed keystrokes and 40 selections of names, a third of them mended.
//
//   make_old_bench_reports DIRECTORY [COUNT]   (default 1000)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "layoutfile/layout.h"
#include "layoutfile/layout_builder.h"
#include "layoutfile/layout_writer.h"
#include "platform/env.h"

namespace {

using namespace lorvik::layoutfile;

std::string field_name(long n) {
  char name[24];
  std::snprintf(name, sizeof name, n % 3 == 0 ? "AMT(%ld)" : "FIELD%ld", n);
  return name;
}

Layout layout(long number) {
  Layout l;
  l.frame.form = Form::release_2;
  l.frame.dimension1 = 66;
  l.frame.dimension2 = 132;
  append_item(l, kNone, text_item(code::page_heading_text, "Report " + std::to_string(number), 1, 1));
  Item group = group_item(field_name(number), 0, 2, 1);
  group.spare = 1;
  const Index g = append_item(l, kNone, group);
  for (long i = 0; i < 40; ++i) {
    Item field = field_item(i < 20 ? code::group_field : code::report_field, field_name(i), 3,
                            static_cast<std::int16_t>(i * 3));
    field.spare = 1;
    append_item(l, i < 20 ? g : kNone, field);
  }
  return l;
}

std::string command_file() {
  std::string keys = "lkc2.0\r\n";
  for (long i = 0; i < 40; ++i) {
    for (int k = 0; k < 10; ++k) keys += std::string("a\x1E", 2);
    std::string name = field_name(i);
    name.resize(20, ' ');
    keys += std::string("\x0D\xFF", 2) + name + std::string(1, '\0');
  }
  return keys;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::unique_ptr<lorvik::platform::WritableFile> file;
  if (!lorvik::platform::Env::host().create(path, &file).is_ok()) return false;
  const bool written = file->write(bytes).is_ok();
  return file->close().is_ok() && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_old_bench_reports DIRECTORY [COUNT]\n");
    return 2;
  }
  const long count = argc > 2 ? std::atol(argv[2]) : 1000;
  if (count < 1 || count > 100000) {
    std::fprintf(stderr, "make_old_bench_reports: count out of range\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const std::string keys = command_file();
  for (long n = 0; n < count; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "R%05ld", n);
    if (!write_file(dir + name + ".LYT", encode_layout(layout(n), Release2Reading::upgrade)) ||
        !write_file(dir + name + ".LKC", keys)) {
      std::fprintf(stderr, "make_old_bench_reports: cannot write into %s\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
