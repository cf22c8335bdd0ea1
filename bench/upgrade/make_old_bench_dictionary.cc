// Writes a large dictionary of a release before 4.00 for UPGRADE's benchmark:
// FILES files of FIELDS/FILES fields each, INVALID of whose names the
// replacement table mends (half of them file names with ":", half field
// names with "(" and ")"), every name otherwise valid and unique.
//
//   make_old_bench_dictionary DIRECTORY [FILES [FIELDS [INVALID]]]
//   (default 2000 files, 40000 fields, 500 invalid names)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dictionary/old_form_builder.h"

int main(int argc, char** argv) {
  using namespace lorvik::dictionary;
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: make_old_bench_dictionary DIRECTORY [FILES [FIELDS [INVALID]]]\n");
    return 2;
  }
  const long files = argc > 2 ? std::atol(argv[2]) : 2000;
  const long fields = argc > 3 ? std::atol(argv[3]) : 40000;
  const long invalid = argc > 4 ? std::atol(argv[4]) : 500;
  if (files < 1 || fields < files || fields > 60000 || invalid < 0 || invalid > 2 * files) {
    std::fprintf(stderr, "make_old_bench_dictionary: sizes out of range\n");
    return 2;
  }
  const long per_file = fields / files;
  const long invalid_files = invalid / 2;
  const long invalid_fields = invalid - invalid_files;
  OldFormBuilder b(argv[1], /*user_security=*/true);
  DictionaryBuilder& d = b.dictionary();
  long field_number = 0;
  for (long f = 0; f < files; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, f < invalid_files ? "FILE:%05ld" : "FILE%05ld", f);
    char location[32];
    std::snprintf(location, sizeof location, "F%05ld.DAT", f);
    FileBuilder& file = d.file(name, location);
    for (long i = 0; i < per_file; ++i, ++field_number) {
      char field[32];
      std::snprintf(field, sizeof field, f < invalid_fields && i == 0 ? "AMT(%05ld)" : "FLD%06ld",
                    field_number);
      file.field(field, i % 3 == 0 ? Type::integer : Type::string, i % 3 == 0 ? 2 : 10);
    }
    char first[32];
    std::snprintf(first, sizeof first, f < invalid_fields ? "AMT(%05ld)" : "FLD%06ld",
                  field_number - per_file);
    file.index({first});
  }
  for (int u = 0; u < 50; ++u) b.user("USER" + std::to_string(u), "PW", 1, u % 2 ? 0x41 : 0x03);
  const lorvik::recman::Status status = b.build();
  if (!status.ok()) {
    std::fprintf(stderr, "make_old_bench_dictionary: %s failed, status %d\n", b.failure().c_str(),
                 status.code());
    return 1;
  }
  return 0;
}
