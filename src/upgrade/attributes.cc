#include "upgrade/attributes.h"

#include <array>
#include <string>

#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "upgrade/new_tables.h"

namespace lorvik::upgrade {

namespace {

namespace op = recman::op;
namespace st = recman::status;
using dictionary::AttributeKind;

constexpr std::size_t kDefaultsRecordLength = 23;  // id, kind, value (20)
constexpr std::size_t kDefaultsValueOffset = 3;
constexpr std::size_t kDefaultsValueLength = 20;
// Room for the longest ATTRIB record, so that an existing record of any
// length is found as such (a shorter buffer would answer 22 and have it
// inserted again instead of updated).
constexpr std::size_t kAttributeLookupLength =
    dictionary::AttributeRecord::kHeaderSize + dictionary::AttributeRecord::kMaxValue;

std::uint16_t defaults_file_id(const Session& s) {
  return dictionary::get_word(s.defaults_record, 0);
}

// Registers what the dictionary lacks of Q$Attrib and creates attrib.ddf.
// A failure takes the new file away first and then the rows, unless the
// dictionary described the table wholly before: so that whatever a cut
// leaves, the file is there only with its whole description, and the next
// run completes a description it finds in part.
// How attrib.ddf is protected: the run's owner name, readable without it
// when that is the default one.
dictionary::TableProtection attribute_protection(const Session& s) {
  const std::string& owner = s.settings().owner;
  dictionary::TableProtection protection;
  protection.owner = owner;
  protection.access_mode = owner == dictionary::default_owner_name() ? 1 : 2;
  protection.open_mode = recman::open_mode::accelerated_alt;
  return protection;
}

std::int16_t create_attribute_file(Session& s, dictionary::DefinitionRecords& rows,
                                   const TableDescription& description) {
  const dictionary::TableProtection protection = attribute_protection(s);
  bool created = false;
  std::int16_t status = register_table(s, rows, description);
  if (status == 0) {
    status = create_table_file(s, rows, s.settings().directory, protection, Slot::attrib,
                               &created);
  }
  if (status == 0) return 0;
  if (created) remove_file(s, dictionary::table_file_name(dictionary::Table::attrib), Slot::attrib);
  if (description.state != TableDescription::State::wholly && rows.file.id != 0) {
    remove_dictionary_rows(s, rows.file.id);
  }
  return status;
}

void write_attribute(Session& s, std::span<const std::uint8_t> field_record,
                     const dictionary::AttributeRecord& record) {
  KeyedFile& attrib = s.file(Slot::attrib);
  dictionary::Bytes bytes = record.encode();
  std::uint16_t length = static_cast<std::uint16_t>(bytes.size());
  recman::Status status;
  bool inserting = true;
  if (!s.attrib_created) {
    std::array<std::uint8_t, kAttributeLookupLength> found{};
    std::uint16_t found_length = found.size();
    const auto key = dictionary::attribute_key(record.field_id, AttributeKind{record.kind});
    inserting = !s.call(attrib, op::get_equal, found, found_length, 0, key).ok();
  }
  status = s.call(attrib, inserting ? op::insert : op::update, bytes, length, 0);
  if (status.ok()) s.summary.attribute_written(record.field_id, record.kind);
  if (status.ok() || (inserting && status == st::duplicate_key)) return;
  const dictionary::FieldRecord field = dictionary::FieldRecord::decode(field_record);
  s.console().report("Error writing attribute for field " +
                     shown(dictionary::trim_blanks(dictionary::view_of(field.name))) +
                     ", status = " + std::to_string(status.code()) + "\r\n");
  s.step_failed = true;
}

}  // namespace

void attribute_setup(Session& s) {
  // A run cut while removing DEFAULTS leaves its FILE.DDF row alone, with
  // neither rows nor file: the removal is finished, and there is nothing
  // to convert.
  if (!recman::keyed_file_exists(s.caller(), s.dictionary_path("defaults.ddf")) &&
      describes_no_field(s, defaults_file_id(s))) {
    s.console().screen("Removing DEFAULTS file...");
    const bool removed = remove_file_row(s, defaults_file_id(s));
    s.console().screen("\r\n");
    if (!removed) {
      s.console().report("Error removing DEFAULTS file: its FILE.DDF row could not be deleted\r\n");
      s.step_failed = true;
    }
    s.defaults_flag = false;
    return;
  }
  s.open_dictionary_file(Slot::defaults, "defaults", true);
  dictionary::DefinitionRecords rows =
      dictionary::definition_records(dictionary::table_definition(dictionary::Table::attrib));
  const TableDescription description = describe_table(s, rows);
  using State = TableDescription::State;
  const bool file_there = recman::keyed_file_exists(
      s.caller(), s.dictionary_path(dictionary::table_file_name(dictionary::Table::attrib)));
  if (file_there && description.state != State::no) {
    // A description a cut left in part is completed; one that is not the
    // table's own is left as it stands.
    if (description.state == State::in_part) {
      if (const std::int16_t status = register_table(s, rows, description); status != 0) {
        s.console().screen("Error completing the description of attrib.ddf, status = " +
                           std::to_string(status) + "\r\n");
        s.close_and_exit(true);
      }
    }
    s.open_dictionary_file(Slot::attrib, "attrib", true);
    if (description.state != State::otherwise &&
        complete_protection(s, Slot::attrib, s.dictionary_path("attrib.ddf"),
                            attribute_protection(s)) != 0) {
      s.step_failed = true;
    }
    return;
  }
  if (description.state == State::otherwise) {
    s.open_dictionary_file(Slot::attrib, "attrib", true);  // its message, and the end
    return;
  }
  // A file of that name that the dictionary does not describe is not this
  // run's to replace (nor, when the creation fails, to delete).
  if (file_there) {
    s.console().screen(
        "Error creating attributes file: attrib.ddf is there but is not described in the "
        "dictionary, and is left as it is\r\n");
    s.step_failed = true;
    s.close_and_exit(true);
  }
  s.console().screen("Creating ATTRIBUTES File . . .");
  const std::int16_t status = create_attribute_file(s, rows, description);
  s.console().screen("\r\n");
  if (status != 0) {
    s.console().screen("Error creating attributes file, status = " + std::to_string(status) +
                       "\r\n");
    s.close_and_exit(true);
  }
  s.attrib_created = true;
}

void convert_field_defaults(Session& s, std::span<const std::uint8_t> field_record) {
  const std::uint16_t field_id = dictionary::get_word(field_record, 0);
  for (AttributeKind kind : {AttributeKind::heading, AttributeKind::mask}) {
    std::array<std::uint8_t, kDefaultsRecordLength> found{};
    std::uint16_t length = found.size();
    const auto key = dictionary::attribute_key(field_id, kind);
    if (!s.call(s.file(Slot::defaults), op::get_equal, found, length, 0, key).ok()) continue;
    const std::string_view stored(reinterpret_cast<const char*>(found.data()) +
                                      kDefaultsValueOffset,
                                  kDefaultsValueLength);
    const std::string_view value = kind == AttributeKind::heading
                                       ? dictionary::trim_blanks(stored)
                                       : dictionary::trim_trailing_blanks(stored);
    write_attribute(s, field_record, dictionary::AttributeRecord::make(field_id, kind, value));
  }
}

void remove_defaults_file(Session& s) {
  // The attribute records are committed (a batched insert answers before it
  // is written, so only the close tells whether they are on disk) before the
  // DEFAULTS file, which holds the only other copy, goes.  The table is
  // opened again for the phases that read masks from it.
  KeyedFile& attrib = s.file(Slot::attrib);
  if (attrib.is_open()) {
    if (const Status status = attrib.close(); !status.ok()) {
      s.console().report("Error closing attrib.ddf, status = " + std::to_string(status.code()) +
                         "\r\n");
      s.step_failed = true;
      s.summary.attributes_not_kept();
    } else if (!s.open_dictionary_file(Slot::attrib, "attrib", false).ok()) {
      s.step_failed = true;
    }
  }
  // With an attribute record not written the DEFAULTS file still holds the
  // only copy of that value: it stays, so that the run can be repeated.
  if (s.step_failed) return;
  s.console().screen("Removing DEFAULTS file...");
  // Its rows go first, then the file, its FILE.DDF row last: a run cut on
  // the way finds Q$Defaults still described and finishes the removal (see
  // attribute_setup).  Rows the record manager refused to delete keep the
  // file, and a file not deleted keeps its FILE.DDF row.
  bool removed = remove_described_rows(s, defaults_file_id(s));
  if (removed) {
    s.file(Slot::defaults).close();
    const std::string path = s.dictionary_path("defaults.ddf");
    removed = recman::remove_keyed_file(s.caller(), path).ok();
  }
  if (removed) removed = remove_file_row(s, defaults_file_id(s));
  s.console().screen("\r\n");
  if (!removed) {
    s.console().report("Error removing DEFAULTS file: its rows could not all be deleted; it is "
                       "left for the next run\r\n");
    s.step_failed = true;
  }
}

}  // namespace lorvik::upgrade
