// The sort definition of a view (read from the file section) and the
// restriction and sort commands written after the fields.
#include <map>
#include <utility>

#include "recman/keyed_file.h"
#include "translator/view_steps.h"

namespace lorvik::translator {

namespace {

namespace op = recman::op;
namespace rm_status = recman::status;
using dictionary::Table;
using dictionary::view::SortEntry;
constexpr LineMode kSpace = LineMode::space_after;
constexpr LineMode kEnd = LineMode::end_line;
constexpr std::int8_t kFieldNameKey = 2;
constexpr std::int8_t kIndexFieldKey = 1;
constexpr int kNone = -1;

// A place in an open table: its position block and key buffer.
struct Place {
  recman::PositionBlock position;
  recman::KeyedFile::KeyBuffer key;
};
Place place_of(recman::KeyedFile& file) { return {file.position(), file.key()}; }
void go_back(recman::KeyedFile& file, const Place& place) {
  file.position() = place.position;
  file.key() = place.key;
}

// The search for an index whose segments hold the sort fields in order.
// It reads FIELD.DDF and INDEX.DDF on positions of its own; each level of
// the search keeps its own place in the index records of its field.
//
// The answer for a level and a number of index records skipped depends on
// the dictionary alone, so each is worked out once: without that, a sort of
// many fields with a few indexes each, none of which fits, would take time
// growing as the product of their index counts.
class IndexSearch {
 public:
  explicit IndexSearch(ViewRun& run) : run_(run) {}

  int find(std::size_t k, int skip) {
    const auto [known, fresh] = answers_.try_emplace({k, skip}, kNone);
    if (fresh) known->second = search(k, skip);
    return known->second;
  }

 private:
  int search(std::size_t k, int skip) {
    auto& entries = run_.sort.entries;
    if (k >= dictionary::view::kMaxSortEntries || k >= entries.size()) return kNone;
    SortEntry& entry = entries[k];
    const auto field = run_.dict.read_field(op::get_equal, kFieldNameKey,
                                            dictionary::name_key(dictionary::view_of(entry.field)));
    if (field.status.code() == rm_status::key_not_found.code()) {
      run_.console.write("Error - could not find \"" + std::string(dictionary::view_of(entry.field)) +
                         "\" in the dictionary specified.\r\n");
      return kNone;
    }
    if (!field.ok()) return kNone;
    entry.field_id = static_cast<std::int16_t>(field.record.id);
    const std::uint16_t field_id = field.record.id;

    auto index = run_.dict.read_index(op::get_equal, kIndexFieldKey, dictionary::id_key(field_id));
    for (int i = 0; i < skip && index.ok(); ++i) index = run_.dict.read_index(op::get_next, kIndexFieldKey);
    auto next_segment = [&]() {
      // Records of this field only: a segment k of another field is no match.
      while (index.ok() && index.record.field_id == field_id && index.record.segment != k) {
        index = run_.dict.read_index(op::get_next, kIndexFieldKey);
      }
      return index.ok() && index.record.field_id == field_id;
    };
    if (!next_segment()) return kNone;
    int s = 0;
    int n = index.record.number;
    Place here = place_of(run_.dict.table(Table::index));
    int d = find(k + 1, s);
    for (;;) {
      if (d == kNone || d == n) return n;
      if (d < n) {
        ++s;
        d = find(k + 1, s);
        continue;
      }
      go_back(run_.dict.table(Table::index), here);
      index = run_.dict.read_index(op::get_next, kIndexFieldKey);
      if (!next_segment()) return kNone;
      n = index.record.number;
      here = place_of(run_.dict.table(Table::index));
    }
  }

  ViewRun& run_;
  std::map<std::pair<std::size_t, int>, int> answers_;
};

int sort_index(ViewRun& run) {
  const Place field = place_of(run.dict.table(Table::field));
  const Place index = place_of(run.dict.table(Table::index));
  const int found = IndexSearch(run).find(0, 0);
  go_back(run.dict.table(Table::field), field);
  go_back(run.dict.table(Table::index), index);
  return found;
}

Status write_sort_entry(ViewRun& run, const SortEntry& e) {
  ScriptWriter& out = run.out;
  Status st = out.write_choice(dictionary::view_of(e.field), kSpace);
  if (!st.ok()) return st;
  if (dictionary::is_text_type(static_cast<std::uint8_t>(e.flags & 0xFF))) {
    const bool case_sensitive = (e.flags & dictionary::view::kSortCaseSensitive) != 0;
    if (!(st = out.write_yes_no(case_sensitive, kSpace)).ok()) return st;
  }
  return out.write_yes_no((e.flags & dictionary::view::kSortDescending) == 0, kEnd);
}

}  // namespace

Status read_sort(ViewRun& run) {
  run.console.write("Reading view sort definition...\r\n");
  dictionary::view::SortDefinition stored;
  const dictionary::view::ViewStatus read =
      dictionary::view::read_sort_definition(run.reader, stored);
  run.sort.answer = stored.answer;
  run.sort.user_defined = stored.user_defined;
  // The entries read whole are resolved before a failure of the list counts.
  for (SortEntry e : stored.entries) {
    std::uint16_t file_id = kNoFile;
    if (run.version == 2 && e.field_id != 0) {
      const FileLookup file = find_file_by_name(run, e.file);
      if (!file.status.ok()) return file.status;
      file_id = file.id.value_or(kNoFile);
    }
    const FieldLookup field = find_field_by_name(run, file_id, e.field);
    if (!field.status.ok()) return field.status;
    e.field_id = static_cast<std::int16_t>(field.id);
    if (field.id != 0) e.field = field.record.name;
    run.sort.entries.push_back(e);
  }
  if (!read.ok()) return run.damaged();
  return {};
}

Status write_restriction(ViewRun& run) {
  if (!run.restriction) return {};
  ScriptWriter& out = run.out;
  run.mode = ExpressionMode::restriction;
  run.console.write("Defining restrict expression...\r\n");
  Status st;
  if (!(st = out.write_comment("Define restriction criteria")).ok()) return st;
  if (!(st = out.write_keyword("RESTRICT", kSpace)).ok() ||
      !(st = out.write_keyword("NEW", kEnd)).ok()) {
    return st;
  }
  run.field_mask = std::string(20, ' ');
  run.complete = true;
  if (!(st = write_expression(run, *run.restriction)).ok()) return st;
  if (run.complete && !(st = out.write_complete(kEnd)).ok()) return st;
  return out.write_esc(kEnd);
}

Status write_sort(ViewRun& run) {
  ScriptWriter& out = run.out;
  run.console.write("Defining view sort...\r\n");
  Status st;
  if (!(st = out.write_comment("Specify view sort definition")).ok()) return st;
  if (!(st = out.write_keyword("SORT", kSpace)).ok()) return st;
  // A missing entry 0 (an empty sort list) is written as a blank name.
  const SortEntry none;
  const auto& entries = run.sort.entries;
  const SortEntry& first = entries.empty() ? none : entries.front();
  if (run.sort.user_defined != 0) {
    if (!(st = out.write_keyword("USERDEF", kEnd)).ok()) return st;
    if (!(st = write_sort_entry(run, first)).ok()) return st;
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (!(st = out.write_keyword("CONTINUE", kEnd)).ok()) return st;
      if (!(st = write_sort_entry(run, entries[i])).ok()) return st;
    }
    if (!(st = out.write_complete(kEnd)).ok()) return st;
    if (!(st = out.write_yes_no(true, kSpace)).ok()) return st;
  } else {
    int index = sort_index(run);
    if (index == kNone) index = 0;
    const dictionary::Name name = entries.empty() ? none.field : entries.front().field;
    if (!(st = out.write_choice(index_choice(index, name), kEnd)).ok()) return st;
  }
  return out.write_yes_no(run.sort.answer != 1, kEnd);
}

}  // namespace lorvik::translator
