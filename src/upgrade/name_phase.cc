#include "upgrade/name_phase.h"

#include <algorithm>
#include <array>
#include <string>

#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "dictionary/table_writer.h"
#include "platform/bytes.h"
#include "upgrade/attributes.h"
#include "upgrade/field_names.h"
#include "upgrade/line_editor.h"
#include "upgrade/old_dictionary.h"

namespace lorvik::upgrade {

namespace {

namespace op = recman::op;
namespace st = recman::status;
using dictionary::FieldRecord;
using dictionary::FileRecord;
using dictionary::IndexRecord;

constexpr std::size_t kFileNameOffset = 2;
constexpr std::size_t kFieldNameOffset = 4;
constexpr std::int8_t kWalkKey = 1;
constexpr std::uint8_t kOwnTable = dictionary::file_flags::relative_location;

using Kind = RenameKind;
enum class Change { none, by_rule, typed };

// For a type not listed, check_data_types() passes over the index segment without a warning.
bool collation_sensitive(std::uint8_t type) {
  switch (type) {
    case 1: case 2: case 5: case 6: case 8: case 9: case 10: case 11: return true;
    default: return false;
  }
}

std::string quoted(std::string_view name) {
  return "\"" + shown(dictionary::trim_blanks(name)) + "\"";
}

std::string_view name_text(std::span<const char, kNameWidth> name) {
  return {name.data(), name.size()};
}

// One read of a walk over the records of one file: get equal on the file's
// identifier to begin (and to begin again), get next from there.
template <std::size_t N>
Status walk_read(Session& s, KeyedFile& table, std::int16_t operation,
                       std::uint16_t file_id, std::array<std::uint8_t, N>& bytes,
                       std::int8_t key_number) {
  const auto key = dictionary::id_key(file_id);
  std::uint16_t length = N;
  // Get equal is given the key; get next goes by the table's position and gets an empty span.
  return s.call(table, operation, bytes, length, key_number,
                operation == op::get_equal ? std::span<const std::uint8_t>(key)
                                           : std::span<const std::uint8_t>());
}

class NamePhase {
 public:
  NamePhase(Session& session, ReplacementTable& table) : s_(session), table_(table) {}
  int run();

 private:
  bool ask_replacements();
  void create_rename_map();
  void walk_files();
  void walk_fields(const FileRecord& file, bool own);
  void check_data_types(const FileRecord& file);
  // `owner`: the name of the field's file (nothing for a file).
  Status confirm_new_name(Kind kind, std::span<std::uint8_t> record, std::string_view owner = {});
  void keep_answer(Kind kind, std::span<const char, kNameWidth> old_name,
                   std::span<const char, kNameWidth> new_name);

  Session& s_;
  ReplacementTable& table_;
};

// Fills the table with one answer per invalid character. ESC at any question gives false; answers
// already given stay in the table, but run() then returns before any record is walked.
bool NamePhase::ask_replacements() {
  UpgradeConsole& console = s_.console();
  bool escaped = false;
  for (char c : kInvalidNameCharacters) {
    console.screen(std::string("Replace '") + c + "' with ");
    std::array<char, 1> answer = {' '};
    std::uint8_t ending;
    // An answer that is itself an invalid character would put back into names what the replacement
    // takes out, so the field is edited again. ESC gets through whatever the field holds.
    do {
      ending = console.edit_field(answer);
    } while (ending == kEnter && is_invalid_name_character(answer[0]));
    if (ending == kEscape) {
      escaped = true;
      break;
    }
    table_.set(c, answer[0]);
    console.screen("\r\n");
  }
  console.screen("\r\n");
  return !escaped;
}

void NamePhase::create_rename_map() {
  UpgradeConsole& console = s_.console();
  console.screen("Converting dictionary names. . .\r\n");
  console.screen("Creating Temporary Storage File. . .");
  // Created with no owner name, and opened in the normal mode, so that an
  // insert answered ok is on disk (a batched one is only written at a
  // commit, whose failure would come too late to be reported against it).
  const dictionary::TableProtection unprotected{"", 1, recman::open_mode::normal};
  const Status status = dictionary::create_table(s_.file(Slot::rename_map), s_.rename_map_path(),
                                                 rename_map_specification(), unprotected);
  if (!status.ok()) {
    console.screen("Error creating temporary storage file, status = " +
                   std::to_string(status.code()) + "\r\n");
    s_.close_and_exit(true);
  }
  s_.remove_rename_map_on_signal();
  console.screen("\r\n");
}

void NamePhase::keep_answer(Kind kind, std::span<const char, kNameWidth> old_name,
                            std::span<const char, kNameWidth> new_name) {
  KeyedFile& map = s_.file(Slot::rename_map);
  if (!map.is_open()) return;
  auto entry = rename_entry(kind, old_name, new_name);
  std::uint16_t length = kRenameEntryLength;
  const Status inserted = s_.call(map, op::insert, entry, length, 0);
  // A second answer for the same old name of the same kind (another file's
  // field of that name, or a name asked again on a walk started anew) keeps
  // the first one.
  if (inserted.ok() || inserted == st::duplicate_key) return;
  s_.console().report("Error writing temporary storage file, status = " +
                      std::to_string(inserted.code()) + "\r\n");
  s_.step_failed = true;
}

Status NamePhase::confirm_new_name(Kind kind, std::span<std::uint8_t> record,
                                   std::string_view owner) {
  const bool is_file = kind == Kind::file;
  KeyedFile& table = s_.file(is_file ? Slot::file : Slot::field);
  const std::size_t name_at = is_file ? kFileNameOffset : kFieldNameOffset;
  const auto length = static_cast<std::uint16_t>(record.size());
  UpgradeConsole& console = s_.console();

  // Where the walk stands: the record before this one, read into a buffer
  // of its own.
  std::array<std::uint8_t, FileRecord::kSize> scratch{};
  std::uint16_t scratch_length = length;
  const Status result =
      s_.call(table, op::get_previous, std::span(scratch).first(length), scratch_length, kWalkKey);
  std::array<std::uint8_t, 4> noted{};
  std::uint16_t noted_length = noted.size();
  s_.call(table, op::get_position, noted, noted_length, kWalkKey);
  // Back to the record.  When it is the first along the key, the record
  // manager stands before the first record after the get previous, and
  // the get next finds it again there.
  if (result == st::ok || result == st::end_of_file) {
    scratch_length = length;
    s_.call(table, op::get_next, std::span(scratch).first(length), scratch_length, kWalkKey);
  }

  const std::span<char, kNameWidth> name(reinterpret_cast<char*>(record.data() + name_at),
                                         kNameWidth);
  std::array<char, kNameWidth> old_name;
  std::copy(name.begin(), name.end(), old_name.begin());
  bool invalid = table_.fix_name(name);
  std::string display(dictionary::trim_blanks(name_text(name)));
  const std::uint8_t global = s_.settings().global_replacement;
  if (global != kNoGlobalReplacement && invalid) {
    prefix_global_character(name, static_cast<char>(global));
    invalid = name_is_invalid(name);
    display = std::string(dictionary::trim_blanks(name_text(name)));
  }

  Change change = Change::by_rule;
  for (;;) {
    std::string why = why_invalid(name);
    if (!invalid) {
      std::uint16_t update_length = length;
      const Status updated = s_.call(table, op::update, record, update_length, kWalkKey);
      if (updated == st::ok) break;
      why = updated == st::duplicate_key
                ? (is_file ? "another file has that name" : "another field of that file has that name")
                : "the dictionary refused it, status = " + std::to_string(updated.code());
    }
    // Whose name, and why it is asked for, on the screen also when the
    // warnings go to the log file.
    const std::string whose = is_file ? "File " + quoted(display)
                                      : "Field " + quoted(display) + " of file " + quoted(owner);
    console.screen(whose + ": " + why + "\r\n");
    console.screen("\"" + shown(display) + "\" not valid:\r\nEnter new name (ESC to leave unchanged) : ");
    std::array<char, kNameWidth> field;
    field.fill(' ');
    std::copy_n(display.begin(), std::min(display.size(), kNameWidth), field.begin());
    const std::uint8_t ending = console.edit_field(field);
    console.screen("\r\n");
    if (ending == kEscape) {
      std::copy(old_name.begin(), old_name.end(), name.begin());
      change = Change::none;
      break;
    }
    std::copy(field.begin(), field.end(), name.begin());
    display = std::string(dictionary::trim_blanks(name_text(name)));
    change = Change::typed;
    invalid = name_is_invalid(name);
  }

  switch (change) {
    case Change::by_rule: ++s_.summary.by_table; break;
    case Change::typed: ++s_.summary.by_operator; break;
    case Change::none: ++s_.summary.left_invalid; break;
  }
  if (change != Change::none) {
    console.report_name_line("                       Name changed to - ",
                             dictionary::trim_blanks(name_text(name)), true);
    std::array<std::uint8_t, FileRecord::kSize> direct{};
    std::copy(noted.begin(), noted.end(), direct.begin());
    std::uint16_t direct_length = length;
    s_.call(table, op::get_direct, std::span(direct).first(length), direct_length, kWalkKey);
  }
  // The names the operator typed, and those kept with ESC, go into the
  // rename map: the later phases take them as they stand.
  if (change != Change::by_rule) keep_answer(kind, old_name, name);
  // A name left as it was needs no new start of the walk: the walk stands on
  // the record again, and starting it anew would only ask for the same name
  // once more, without end, when it is the first along the key.
  return change == Change::none ? st::ok : result;
}

void NamePhase::walk_fields(const FileRecord& file, bool own) {
  KeyedFile& fields = s_.file(Slot::field);
  std::int16_t operation = op::get_equal;
  for (;;) {
    std::array<std::uint8_t, FieldRecord::kSize> bytes{};
    if (walk_read(s_, fields, operation, file.id, bytes, kWalkKey) != st::ok) return;
    const FieldRecord field = FieldRecord::decode(bytes);
    if (field.file_id != file.id) return;
    operation = op::get_next;
    if (!own && name_is_invalid(field.name)) {
      UpgradeConsole& console = s_.console();
      s_.warning("*** WARNING *** Invalid ZEM field name - File  = " +
                 quoted(dictionary::view_of(file.name)) + "\r\n");
      console.report("                                         Field = " +
                     quoted(dictionary::view_of(field.name)) + "\r\n");
      if (confirm_new_name(Kind::field, bytes, dictionary::view_of(file.name)) != st::ok) {
        operation = op::get_equal;
      }
    }
    if (s_.defaults_flag) convert_field_defaults(s_, bytes);
  }
}

void NamePhase::check_data_types(const FileRecord& file) {
  KeyedFile& index = s_.file(Slot::index);
  std::int16_t operation = op::get_equal;
  for (;;) {
    std::array<std::uint8_t, IndexRecord::kSize> bytes{};
    if (walk_read(s_, index, operation, file.id, bytes, 0) != st::ok) return;
    const IndexRecord row = IndexRecord::decode(bytes);
    if (row.file_id != file.id) return;
    operation = op::get_next;
    std::array<std::uint8_t, FieldRecord::kSize> field_bytes{};
    std::uint16_t field_length = FieldRecord::kSize;
    const auto field_key = dictionary::id_key(row.field_id);
    if (s_.call(s_.file(Slot::field), op::get_equal, field_bytes, field_length, 0, field_key) !=
        st::ok) {
      return;
    }
    const FieldRecord field = FieldRecord::decode(field_bytes);
    if (!collation_sensitive(field.type)) continue;
    UpgradeConsole& console = s_.console();
    s_.warning("*** WARNING *** Possible data type conflict in index definition\r\n");
    console.report("                      File      = " + quoted(dictionary::view_of(file.name)) +
                   "\r\n");
    console.report("                      Field     = " + quoted(dictionary::view_of(field.name)) +
                   "\r\n");
    console.report("                      Data Type = " +
                   std::string(dictionary::type_text(field.type)) + "\r\n");
    console.report("               Index#, Segment# = " + std::to_string(row.number) + ", " +
                   std::to_string(row.segment) + "\r\n");
  }
}

void NamePhase::walk_files() {
  KeyedFile& files = s_.file(Slot::file);
  const dictionary::Name defaults_name = dictionary::make_name("Q$Defaults");
  std::int16_t operation = op::get_first;
  for (;;) {
    std::array<std::uint8_t, FileRecord::kSize> bytes{};
    std::uint16_t length = FileRecord::kSize;
    if (s_.call(files, operation, bytes, length, kWalkKey) != st::ok) return;
    operation = op::get_next;
    const FileRecord file = FileRecord::decode(bytes);
    if (file.name == defaults_name) continue;
    const bool own = (file.flags & kOwnTable) != 0;
    if (!own && name_is_invalid(file.name)) {
      s_.warning("*** WARNING *** Invalid ZEM file name  - " +
                 quoted(dictionary::view_of(file.name)) + "\r\n");
      if (confirm_new_name(Kind::file, bytes) != st::ok) operation = op::get_first;
    }
    // The walks below go by the name as it is now stored.
    walk_fields(FileRecord::decode(bytes), own);
    if (!own) check_data_types(FileRecord::decode(bytes));
  }
}

int NamePhase::run() {
  s_.at_step("while converting the dictionary files");
  convert_dictionary_files(s_);
  // From here on the run ends with its summary.
  s_.summary.started = true;
  s_.at_step("at the replacement table");
  if (!ask_replacements()) {
    s_.console().screen("Operator ABORT... No dictionary name conversion taking place\r\n");
    s_.console().screen(s_.summary.escaped_text());
    return kPhaseEscaped;
  }
  if (s_.defaults_flag) attribute_setup(s_);
  s_.at_step("while checking the dictionary names");
  create_rename_map();
  walk_files();
  if (s_.defaults_flag) remove_defaults_file(s_);
  return kPhaseDone;
}

}  // namespace

recman::FileSpecification rename_map_specification() {
  recman::FileSpecification spec;
  spec.record_length = kRenameEntryLength;
  spec.page_size = 512;
  spec.segments = {recman::KeySegment{1, 2, 0x14}, recman::KeySegment{3, 20, 0}};
  return spec;
}

int dictionary_phase(Session& session, ReplacementTable& table) {
  return NamePhase(session, table).run();
}

}  // namespace lorvik::upgrade
