/*
 * Turns names stored in a view into dictionary records and builds the text and statuses the
 * translation steps share. A lookup returns its outcome in the result's status, so callers test
 * that before using the id or record. Field lookups depend on the run's version, and for versions
 * other than 2 also on the file table, which must be filled first.
 */
#include <algorithm>

#include "translator/view_run.h"

namespace lorvik::translator {

namespace {

namespace op = recman::op;
using dictionary::Name;

constexpr std::int8_t kFileNameKey = 1;
constexpr std::int8_t kFieldNameKey = 2;
constexpr std::int8_t kFieldFileNameKey = 3;
constexpr std::string_view kDamaged = "View definition damaged.\r\n";

bool blank(const Name& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

}  // namespace

// The code survives only in the console message; the caller passes up the reported status instead.
Status ViewRun::dictionary_error(Status status) {
  console.write("Mervane Error " + std::to_string(status.code()) +
                " accessing dictionary files.\r\n");
  return Status::reported();
}

Status ViewRun::damaged() {
  console.write(kDamaged);
  return ViewCode::damaged;
}

FileLookup find_file_by_name(ViewRun& run, const Name& name) {
  FileLookup found;
  if (blank(name)) return found;
  const auto read = run.dict.read_file(op::get_equal, kFileNameKey,
                                       dictionary::name_key(dictionary::view_of(name)));
  // Every failed read, not just a missing key, ends as file_not_found.
  if (!read.ok()) {
    found.status = ViewCode::file_not_found;
    return found;
  }
  found.record = read.record;
  found.id = read.record.id;
  return found;
}

FieldLookup find_field_by_name(ViewRun& run, std::uint16_t file_id, const Name& name) {
  FieldLookup found;
  if (blank(name)) return found;
  const std::string_view text = dictionary::view_of(name);
  auto usable = [&](const dictionary::Read<dictionary::FieldRecord>& r) {
    return r.ok() && r.record.name == name && !r.record.is_supplemental_index();
  };
  dictionary::Read<dictionary::FieldRecord> read;
  // Version 2 finds the field by file id and name in one read. Otherwise file_id is ignored and
  // the first field of that name in one of the view's files wins.
  if (run.version == 2) {
    read = run.dict.read_field(op::get_equal, kFieldFileNameKey,
                               dictionary::file_field_key(file_id, text));
  } else {
    auto in_view = [&](const dictionary::FieldRecord& f) {
      // file_count stays 0 until translate_files has finished its entries, so before that no field
      // matches here.
      for (std::size_t i = 0; i < run.file_count && i < run.files.size(); ++i) {
        if (run.files[i].id == f.file_id) return true;
      }
      return false;
    };
    read = run.dict.read_field(op::get_equal, kFieldNameKey, dictionary::name_key(text));
    // Read on while the field belongs to none of the view's files; a record
    // of another name ends the search (usable() below refuses it).
    while (read.ok() && read.record.name == name &&
           (!in_view(read.record) || read.record.is_supplemental_index())) {
      read = run.dict.read_field(op::get_next, kFieldNameKey);
    }
  }
  if (!usable(read)) {
    found.status = ViewCode::field_not_found;
    return found;
  }
  found.record = read.record;
  found.id = read.record.id;
  return found;
}

std::string index_choice(int number, const Name& name) {
  std::string text = "  " + std::to_string(number) + " " + std::string(dictionary::view_of(name));
  // Number 3 makes a prefix of 4 characters, leaving 16 for the name; number 12 leaves 15.
  text.resize(dictionary::kNameLength);
  return text;
}

}  // namespace lorvik::translator
