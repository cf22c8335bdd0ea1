// The primary file and the joined files of a view, with their join fields
// and join indexes: the file list read by the view reader, then each entry
// resolved through the dictionary and written before the next is resolved,
// so that the lookups come in the order of the entries.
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
Status write_join(ViewRun& run, const ViewFile& file) {
  ScriptWriter& out = run.out;
  if (const Status st = out.write_comment("Specify fields from existing view to join on");
      !st.ok()) {
    return run.dictionary_error(st);
  }
  for (std::size_t i = 0; i < file.join_count && i < file.joins.size(); ++i) {
    const JoinFieldRef& join = file.joins[i];
    auto field = run.dict.read_field(op::get_equal, kFieldFileKey, dictionary::id_key(join.file_id));
    while (field.ok() && field.record.file_id == join.file_id &&
           field.record.offset != join.offset) {
      field = run.dict.read_field(op::get_next, kFieldFileKey);
    }
    if (!field.ok()) return run.dictionary_error(field.status);
    // A walk that left the file found no field at that offset.
    if (field.record.file_id != join.file_id) return run.dictionary_error(rm_status::key_not_found);
    if (const Status st = out.write_choice(dictionary::view_of(field.record.name), kEnd);
        !st.ok()) {
      return run.dictionary_error(st);
    }
  }
  if (const Status st = out.write_esc(kEnd); !st.ok()) return run.dictionary_error(st);

  auto index = run.dict.read_index(op::get_equal, kIndexFileKey, dictionary::id_key(file.id));
  while (index.ok() && index.record.file_id == file.id &&
         (index.record.number != file.join_index || index.record.segment != 0)) {
    index = run.dict.read_index(op::get_next, kIndexFileKey);
  }
  if (!index.ok()) return run.dictionary_error(index.status);
  if (index.record.file_id != file.id) return run.dictionary_error(rm_status::key_not_found);
  if (const Status st = out.write_comment("Specify index, from new file, to join on."); !st.ok()) {
    return run.dictionary_error(st);
  }
  const auto field =
      run.dict.read_field(op::get_equal, kFieldIdKey, dictionary::id_key(index.record.field_id));
  if (!field.ok()) return run.dictionary_error(field.status);
  if (const Status st = out.write_choice(index_choice(file.join_index, field.record.name), kEnd);
      !st.ok()) {
    return run.dictionary_error(st);
  }
  return {};
}

// Entry k of the file list with its names resolved: the file, and the file
// of each join field.  The FILE.DDF record's name is the choice written.
Status resolve_file(ViewRun& run, const FileEntry& entry, std::size_t k, ViewFile& vf,
                    dictionary::Name& choice) {
  const FileLookup file = find_file_by_name(run, entry.name);
  if (!file.status.ok()) return file.status;
  // A blank name reads none.
  if (!file.id) return ViewCode::file_not_found;
  choice = file.record.name;
  vf.id = *file.id;
  vf.join_index = entry.join_index;
  vf.join_flags = entry.join_flags;
  if (entry.null_marker == 1) vf.join_flags |= dictionary::view::kIncludeNullRecords;
  vf.join_count = static_cast<std::uint8_t>(entry.joins.size());

  std::uint16_t join_file_id = kNoFile;
  if (run.version == 1) {
    const FileLookup join_file = find_file_by_name(run, entry.join_file);
    if (!join_file.status.ok()) return join_file.status;
    join_file_id = join_file.id.value_or(kNoFile);
  }
  for (const auto& join : entry.joins) {
    JoinFieldRef ref;
    if (run.version == 2) {
      const FileLookup holder = find_file_by_name(run, join.file);
      if (!holder.status.ok()) return holder.status;
      ref.file_id = holder.id.value_or(kNoFile);
    } else {
      ref.file_id = join_file_id;
    }
    if (join.computed != 0) {
      run.console.write("Unable to recreate views which join over\r\ncomputed fields.\r\n");
      return Status::reported();
    }
    ref.computed = join.computed;
    ref.offset = join.offset;
    ref.used = join.used;
    vf.joins.push_back(ref);
  }
  if (run.version == 1 && k > 0) {
    vf.join_count = static_cast<std::uint8_t>((vf.join_flags >> 2) & 0x0F);
    if (vf.join_count == 0) {
      for (const JoinFieldRef& j : vf.joins) {
        if (j.used != 0) ++vf.join_count;
      }
    }
  }
  return {};
}

Status write_file(ViewRun& run, const ViewFile& vf, std::size_t k, const dictionary::Name& name) {
  ScriptWriter& out = run.out;
  Status st;
  if (k == 1 && !(st = out.write_comment("Join additional files to view")).ok()) return st;
  if (k > 0 && !(st = out.write_keyword("JOIN", kSpace)).ok()) return st;
  if (!(st = out.write_choice(dictionary::view_of(name), kEnd)).ok()) return st;
  if (k == 0) return {};
  if (!(st = out.write_comment("Set \"Include Null Records\" flag")).ok()) return st;
  const bool null_records = (vf.join_flags & dictionary::view::kIncludeNullRecords) != 0;
  if (!(st = out.write_yes_no(null_records, kEnd)).ok()) return st;
  return write_join(run, vf);
}

}  // namespace

Status translate_files(ViewRun& run) {
  run.console.write("Extracting primary and secondary file definitions...\r\n");
  if (!run.reader.read_section(Section::files, true).ok()) return ViewCode::bad_file_section;
  run.version = run.reader.version();
  ScriptWriter& out = run.out;
  Status st;
  if (!(st = out.write_comment("Add primary file to view")).ok()) return st;
  if (!(st = out.write_keyword("VIEW", kSpace)).ok()) return st;
  if (!(st = out.write_keyword("FILE", kSpace)).ok()) return st;

  // The entries read whole come first; a failure of the list is met after
  // them, where the reading of the next entry would have met it.
  std::vector<FileEntry> entries;
  const dictionary::view::ViewStatus read = dictionary::view::read_file_list(run.reader, entries);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    ViewFile vf;
    dictionary::Name name = dictionary::make_name({});
    if (!(st = resolve_file(run, entries[k], k, vf, name)).ok()) return st;
    run.files.push_back(vf);
    if (!(st = write_file(run, vf, k, name)).ok()) return st;
  }
  run.file_count = run.files.size();
  if (read.is_damaged()) return run.damaged();
  return read;
}

}  // namespace lorvik::translator
