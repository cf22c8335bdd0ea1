// The primary file and the joined files of a view, with their join fields
// and join indexes, written as soon as each file entry has been read.
#include "translator/view_steps.h"

namespace lorvik::translator {

namespace {

namespace op = recman::op;
namespace rm_status = recman::status;
using dictionary::Name;
using dictionary::view::FileEntry;
using dictionary::view::Section;
constexpr LineMode kSpace = LineMode::space_after;
constexpr LineMode kEnd = LineMode::end_line;

constexpr std::int8_t kFieldIdKey = 0;
constexpr std::int8_t kFieldFileKey = 1;
constexpr std::int8_t kIndexFileKey = 0;

// The join fields' names and the join index of file entry k (from 1).
std::int16_t write_join(ViewRun& run, const ViewFile& file) {
  ScriptWriter& out = run.out;
  if (const std::int16_t st = out.write_comment("Specify fields from existing view to join on")) {
    return run.dictionary_error(st);
  }
  // The count can come from four bits of the flags and be larger than the list, so both limits are
  // needed.
  for (std::size_t i = 0; i < file.join_count && i < file.joins.size(); ++i) {
    const JoinFieldRef& join = file.joins[i];
    // Positions on the first field of the file and reads on in key order until the offset matches.
    // The file id is tested at each step because the next record may belong to another file.
    auto field = run.dict.read_field(op::get_equal, kFieldFileKey, dictionary::id_key(join.file_id));
    while (field.ok() && field.record.file_id == join.file_id &&
           field.record.offset != join.offset) {
      field = run.dict.read_field(op::get_next, kFieldFileKey);
    }
    if (!field.ok()) return run.dictionary_error(field.status.code());
    // A walk that left the file found no field at that offset.
    if (field.record.file_id != join.file_id) return run.dictionary_error(rm_status::key_not_found.code());
    if (const std::int16_t st = out.write_choice(dictionary::view_of(field.record.name), kEnd)) {
      return run.dictionary_error(st);
    }
  }
  if (const std::int16_t st = out.write_esc(kEnd)) return run.dictionary_error(st);

  auto index = run.dict.read_index(op::get_equal, kIndexFileKey, dictionary::id_key(file.id));
  // An index has one record per segment, and segment 0 supplies the field that names it. The walk
  // is bounded by the file id like the one above.
  while (index.ok() && index.record.file_id == file.id &&
         (index.record.number != file.join_index || index.record.segment != 0)) {
    index = run.dict.read_index(op::get_next, kIndexFileKey);
  }
  if (!index.ok()) return run.dictionary_error(index.status.code());
  if (index.record.file_id != file.id) return run.dictionary_error(rm_status::key_not_found.code());
  if (const std::int16_t st = out.write_comment("Specify index, from new file, to join on.")) {
    return run.dictionary_error(st);
  }
  const auto field =
      run.dict.read_field(op::get_equal, kFieldIdKey, dictionary::id_key(index.record.field_id));
  if (!field.ok()) return run.dictionary_error(field.status.code());
  if (const std::int16_t st =
          out.write_choice(index_choice(file.join_index, field.record.name), kEnd)) {
    return run.dictionary_error(st);
  }
  return 0;
}

}  // namespace

// Types each file right after reading it, so the keystrokes of earlier files are already out when
// a later entry fails. It also sets the version and file list that the field lookups depend on,
// and therefore has to run before read_fields.
std::int16_t translate_files(ViewRun& run) {
  run.console.write("Extracting primary and secondary file definitions...\r\n");
  std::int16_t st = run.reader.read_section(Section::files, true);
  // Whatever the reader reports here, the caller gets bad_file_section.
  if (st != 0) return view_status::bad_file_section;
  run.version = run.reader.version();
  ScriptWriter& out = run.out;
  if ((st = out.write_comment("Add primary file to view")) != 0) return st;
  if ((st = out.write_keyword("VIEW", kSpace)) != 0) return st;
  if ((st = out.write_keyword("FILE", kSpace)) != 0) return st;

  // Entry 0 is the primary file and later ones are joined to it. A file id of zero ends the list
  // early.
  for (std::size_t k = 0; k < dictionary::view::kMaxFiles; ++k) {
    FileEntry entry;
    st = run.reader.read_file_entry(entry, k == 0);
    if (st == view_status::damaged) return run.damaged();
    if (st != 0) return st;
    if (entry.file_id == 0) break;

    const FileLookup file = find_file_by_name(run, entry.name);
    if (file.status != 0) return file.status;
    // The choice is the FILE.DDF record's name: a blank name reads none.
    if (file.id == -1) return view_status::file_not_found;
    ViewFile vf;
    vf.id = static_cast<std::uint16_t>(file.id);
    vf.join_index = entry.join_index;
    vf.join_flags = entry.join_flags;
    // The separate marker is folded into the flags, so the answer typed below needs to test only
    // one bit.
    if (entry.null_marker == 1) vf.join_flags |= dictionary::view::kIncludeNullRecords;
    vf.join_count = static_cast<std::uint8_t>(entry.joins.size());

    std::int16_t join_file_id = -1;
    // Version 1 names one file that holds all the join fields of an entry. In version 2 each join
    // field names its own, looked up in the loop below.
    if (run.version == 1) {
      const FileLookup join_file = find_file_by_name(run, entry.join_file);
      if (join_file.status != 0) return join_file.status;
      join_file_id = join_file.id;
    }
    for (const auto& join : entry.joins) {
      JoinFieldRef ref;
      if (run.version == 2) {
        const FileLookup holder = find_file_by_name(run, join.file);
        if (holder.status != 0) return holder.status;
        ref.file_id = static_cast<std::uint16_t>(holder.id);
      } else {
        ref.file_id = static_cast<std::uint16_t>(join_file_id);
      }
      // A join over a computed field stops the whole translation with a message, before this file
      // is typed.
      if (join.computed != 0) {
        run.console.write("Unable to recreate views which join over\r\ncomputed fields.\r\n");
        return view_status::failed;
      }
      ref.computed = join.computed;
      ref.offset = join.offset;
      ref.used = join.used;
      vf.joins.push_back(ref);
    }
    if (run.version == 1 && k > 0) {
      // Version 1 keeps the number of join fields in bits 2 to 5 of the flags, so 0x0C means 3.
      // When they are zero, the fields marked as used are counted instead. write_join then takes
      // that many from the front of the list.
      vf.join_count = static_cast<std::uint8_t>((vf.join_flags >> 2) & 0x0F);
      if (vf.join_count == 0) {
        for (const JoinFieldRef& j : vf.joins) {
          if (j.used != 0) ++vf.join_count;
        }
      }
    }
    run.files.push_back(vf);

    // Written once, before the first join.
    if (k == 1 && (st = out.write_comment("Join additional files to view")) != 0) return st;
    if (k > 0 && (st = out.write_keyword("JOIN", kSpace)) != 0) return st;
    if ((st = out.write_choice(dictionary::view_of(file.record.name), kEnd)) != 0) return st;
    if (k > 0) {
      if ((st = out.write_comment("Set \"Include Null Records\" flag")) != 0) return st;
      if ((st = out.write_yes_no((vf.join_flags & dictionary::view::kIncludeNullRecords) != 0,
                                 kEnd)) != 0) {
        return st;
      }
      if ((st = write_join(run, vf)) != 0) return st;
    }
  }
  // Set only after the loop. Until then the version 1 search in find_field_by_name sees no files
  // and finds no field.
  run.file_count = run.files.size();
  // A full list ends without an entry of file id zero having been read, so two bytes are stepped
  // over here to reach what follows.
  if (run.file_count == dictionary::view::kMaxFiles && !run.reader.skip(2)) return run.damaged();
  return 0;
}

}  // namespace lorvik::translator
