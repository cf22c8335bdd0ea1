#include "upgrade/view_conversion.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "dictionary/dictionary.h"
#include "dictionary/view_writer.h"
#include "upgrade/failure_reason.h"
#include "upgrade/line_editor.h"
#include "upgrade/new_tables.h"

namespace lorvik::upgrade {

namespace {

namespace op = recman::op;
namespace st = recman::status;
namespace view = dictionary::view;
using dictionary::FieldRecord;
using dictionary::FileRecord;
using dictionary::Name;

// A record of the names file is this many key bytes followed by the full name.
constexpr std::size_t kNamesKeyLength = 8;
// Less than a whole record is enough here, because the lookup asks just whether the name is taken;
// data_buffer_short therefore counts as found.
constexpr std::uint16_t kNameLookupLength = 22;

// The directory part of a found file's path, as the directory loop joined
// it: up to the last backslash, or the drive and its colon.
std::string directory_part(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return {};
}

std::string file_part(const std::string& path) {
  return path.substr(directory_part(path).size());
}

std::string quoted_name(const Name& name) {
  return "\"" + shown(std::string_view(name.data(), name.size())) + "\"";
}

// The name from the view names file of the directory, when it has one and
// a record for the first 8 characters of the name.
void name_from_names_file(Session& s, const std::string& directory, Name* name) {
  KeyedFile names(s.caller());
  if (!names.open(directory + "vtb.men", "", recman::open_mode::normal).ok()) return;
  // The key is the name as name_view has cased it, so CUSTOMER.V is looked up as Customer.
  std::array<std::uint8_t, kNamesKeyLength> key{};
  std::copy_n(name->begin(), kNamesKeyLength, key.begin());
  std::array<std::uint8_t, kNamesKeyLength + dictionary::kNameLength> record{};
  std::uint16_t length = record.size();
  if (s.call(names, op::get_equal, record, length, 0, key).ok()) {
    Name found = dictionary::make_name({});
    // Copying stops at the end of the name, at the length returned or at a zero byte, whichever
    // comes first. A record of 18 bytes gives at most 10 characters, and the rest keeps the
    // padding of the empty name.
    for (std::size_t i = 0; i < found.size() && kNamesKeyLength + i < length; ++i) {
      const auto c = static_cast<char>(record[kNamesKeyLength + i]);
      if (c == '\0') break;
      found[i] = c;
    }
    *name = found;
  }
  names.close();
}

dictionary::TableProtection view_table_protection() {
  dictionary::TableProtection protection;
  protection.owner = dictionary::default_owner_name();
  protection.access_mode = 1;
  protection.open_mode = recman::open_mode::normal;
  return protection;
}

void open_or_create_view_table(Session& s, const std::string& directory) {
  KeyedFile& held = s.file(Slot::view);
  if (held.is_open()) return;
  const recman::Status opened =
      held.open(directory + "view.ddf", dictionary::default_owner_name(),
                recman::open_mode::normal);
  if (opened.ok()) {
    if (complete_protection(s, Slot::view, directory + "view.ddf", view_table_protection()) != 0) {
      s.step_failed = true;
    }
    return;
  }
  UpgradeConsole& console = s.console();
  std::int16_t status = opened.code();
  // Only a directory without VIEW.DDF gets a new one: a file that is there
  // but does not open (in use, damaged, another owner name) is not replaced.
  if (opened == st::file_not_found) {
    console.report("\r\n");
    console.report("Creating View Definition File . . .");
    dictionary::DefinitionRecords rows =
        dictionary::definition_records(dictionary::table_definition(dictionary::Table::view));
    // Q$View is registered unless the dictionary describes it; a
    // description that a cut left in part is completed, one that is not
    // the table's own is taken as it stands.
    using State = TableDescription::State;
    const TableDescription description = describe_table(s, rows);
    const bool registering = description.state == State::no || description.state == State::in_part;
    const dictionary::TableProtection protection = view_table_protection();
    bool created = false;
    status = registering ? register_table(s, rows, description) : 0;
    if (status == 0) {
      status = create_table_file(s, rows, directory, protection, Slot::view, &created);
    }
    if (status != 0) {
      // The file first, then the rows this run (or a cut one) registered.
      if (created) recman::remove_keyed_file(s.caller(), directory + "view.ddf");
      if (registering && rows.file.id != 0) remove_dictionary_rows(s, rows.file.id);
    }
    console.report("\r\n");
  }
  if (status != 0) {
    console.report("Error creating view file, status = " + std::to_string(status) + "\r\n");
    s.close_and_exit(true);
  }
}

// Every record stored under the name (in either letter case) deleted: true
// when none is left.
bool delete_view(Session& s, const Name& name) {
  KeyedFile& table = s.file(Slot::view);
  const auto key = dictionary::name_key(dictionary::view_of(name));
  for (;;) {
    std::array<std::uint8_t, dictionary::ViewRecord::kMaxSize> record{};
    std::uint16_t length = record.size();
    const recman::Status found = s.call(table, op::get_equal, record, length, 0, key);
    if (found != st::ok && found != st::data_buffer_short) return found == st::key_not_found;
    std::uint16_t none = 0;
    if (!s.call(table, op::erase, {}, none, 0).ok()) return false;
  }
}

// A view is stored with the version byte of its first record (the file
// section, which every reader reads first) zero, a version no reader takes,
// and that byte is set last, once every record is in: a run cut in between
// leaves a view that nothing reads as whole, and that the next run knows as
// its own to take away.
constexpr std::size_t kVersionAt = 20;
constexpr std::size_t kSectionAt = 21;
constexpr std::uint8_t kBeingStored = 0;

bool left_in_part(std::span<const std::uint8_t> first_record) {
  return first_record[kVersionAt] == kBeingStored &&
         first_record[kSectionAt] == static_cast<std::uint8_t>(view::Section::files);
}

recman::Status store_records(Session& s, const std::vector<dictionary::ViewRecord>& records,
                             const Name& name) {
  KeyedFile& table = s.file(Slot::view);
  for (std::size_t i = 0; i < records.size(); ++i) {
    dictionary::Bytes bytes = records[i].encode();
    if (i == 0) bytes[kVersionAt] = kBeingStored;
    std::uint16_t length = static_cast<std::uint16_t>(bytes.size());
    const recman::Status inserted = s.call(table, op::insert, bytes, length, 0);
    if (!inserted.ok()) return inserted;
  }
  if (records.empty()) return st::ok;
  std::array<std::uint8_t, dictionary::ViewRecord::kMaxSize> first{};
  std::uint16_t length = first.size();
  const auto key = dictionary::name_key(dictionary::view_of(name));
  if (recman::Status found = s.call(table, op::get_equal, first, length, 0, key); !found.ok()) {
    return found;
  }
  dictionary::Bytes whole = records[0].encode();
  if (length != whole.size() || !left_in_part(first)) return st::key_not_found;
  length = static_cast<std::uint16_t>(whole.size());
  return s.call(table, op::update, whole, length, 0);
}

// Why an old view file was not read.
std::string recall_reason(std::int16_t status) {
  switch (status) {
    case kOldViewFileNotFound: return "a file of the view is not in the dictionary";
    case kOldViewFieldNotFound: return "a field of the view is not in the dictionary";
    case kOldViewTypeDiffers: return "the view does not agree with the dictionary";
    case kOldViewNoRoom: return "the view has more fields than the stored form holds";
    case kOldViewSignature: return "not an old view file";
    case kOldViewDamaged: return "damaged";
    case 2: return "not found";          // the DOS errors of the open
    case 5: return "permission denied";
    default: return "damaged (status " + std::to_string(status) + ")";
  }
}

}  // namespace

int name_view(Session& s, const std::string& path, Name* name) {
  const std::string directory = directory_part(path);
  Name n = dictionary::make_name(file_part(path));
  const auto dot = std::find(n.begin(), n.end(), '.');
  std::fill(dot, n.end(), ' ');
  for (char& c : n) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (n[0] >= 'a' && n[0] <= 'z') n[0] = static_cast<char>(n[0] - 'a' + 'A');
  name_from_names_file(s, directory, &n);
  open_or_create_view_table(s, directory);

  UpgradeConsole& console = s.console();
  for (;;) {
    std::replace(n.begin(), n.end(), '^', ' ');
    std::array<std::uint8_t, kNameLookupLength> record{};
    std::uint16_t length = record.size();
    const auto key = dictionary::name_key(dictionary::view_of(n));
    const recman::Status found = s.call(s.file(Slot::view), op::get_equal, record, length, 0, key);
    if (found != st::ok && found != st::data_buffer_short) break;
    if (left_in_part(record) && delete_view(s, n)) {
      console.report(">> " + quoted_name(n) +
                     " was left in part by an interrupted run and has been taken away\r\n");
      continue;
    }
    if (!console.log_is_screen()) console.screen("\r\n");
    console.screen(quoted_name(n) + " already exists in VIEW.DDF, please type in another name\r\n=> ");
    const std::uint8_t ending = console.edit_field(n);
    console.screen("\r\n");
    if (ending != kEnter) return kViewSkipped;
  }
  *name = n;
  return 0;
}

bool convert_view(Session& s, const ReplacementTable& table, const std::string& path,
                  const Name& name) {
  UpgradeConsole& console = s.console();
  console.report("Recalling \"" + shown(s.real_path(path)) + "\" . . .");
  OldView v;
  const std::int16_t read = read_old_view(s, table, path, &v);
  console.report("\r\n");
  if (read != 0) {
    console.report("Error recalling view definition\r\n");
    console.report(reason_line(recall_reason(read)));
    s.step_failed = true;
    return false;
  }
  if (v.carried_comparisons > 0) {
    s.warning("*** WARNING *** View " + quoted_name(name) +
              ": a comparison of an unknown kind was carried over as it stood\r\n");
  }
  std::vector<dictionary::ViewRecord> records;
  view::ViewStatus status = view_records(s, v, name, &records);
  console.report("Storing view definition in dictionary as " + quoted_name(name) + " . . .");
  if (status.ok()) {
    delete_view(s, name);
    if (recman::Status stored = store_records(s, records, name); !stored.ok()) status = stored;
  }
  console.report("\r\n");
  if (!status.ok()) {
    delete_view(s, name);
    console.report("Error storing view definition in dictionary\r\n");
    console.report(reason_line(status.kind() == view::ViewStatus::Kind::does_not_fit
                                   ? std::string("the view does not fit the stored form")
                                   : failure_reason(recman::Status{status.code()})));
    s.step_failed = true;
  }
  return status.ok();
}

}  // namespace lorvik::upgrade
