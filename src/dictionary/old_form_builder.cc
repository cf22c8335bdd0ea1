/*
 * Builds an old-form dictionary by letting DictionaryBuilder do the common work and then writing
 * the differing tables itself. The constructor declares the dictionary's own tables, callers add
 * theirs through dictionary(), and user() and default_value() collect finished records in memory.
 * build() runs the builder first, then takes its field records, shortens them and writes them with
 * the old keys, followed by the optional user and defaults tables. Descriptions given to the
 * builder and the static specifications state the same layouts twice, so they must be changed
 * together.
 */
#include "dictionary/old_form_builder.h"

#include <algorithm>

#include "dictionary/dictionary.h"
#include "dictionary/table_writer.h"
#include "mervane/resident.h"
#include "platform/dos_name.h"

namespace lorvik::dictionary {

namespace {

namespace fl = index_flags;
using recman::KeySegment;

constexpr std::uint16_t kInteger = fl::typed | fl::modifiable;

// Positions count from 1, so a field at offset 2 is given as position 3. The typed flag is added
// here because extended_type is set as well.
KeySegment integer_segment(std::uint16_t position, std::uint16_t flags) {
  KeySegment s{position, 2, static_cast<std::uint16_t>(flags | fl::typed)};
  s.extended_type = code_of(Type::integer);
  return s;
}

}  // namespace

// The directory is copied into directory_ before it is moved into builder_. Members initialize in
// declaration order, so directory_ must stay declared ahead of builder_.
OldFormBuilder::OldFormBuilder(std::string directory, bool user_security)
    : directory_(directory),
      user_security_(user_security),
      owner_(default_owner_name()),
      builder_(std::move(directory)) {
  builder_.without_attribute_table();
  const std::uint8_t own = file_flags::relative_location;
  builder_.file("Q$File", "file.ddf", own)
      .field("Qf$Id", Type::integer, 2)
      .field("Qf$Name", Type::string, 20)
      .field("Qf$Loc", Type::string, 64)
      .field("Qf$Flags", Type::integer, 1)
      .field("Qf$Resv", Type::string, 10)
      .index({"Qf$Id"}, kInteger)
      .index({"Qf$Name"}, fl::modifiable);
  // The sizes add up to 2 + 2 + 20 + 1 + 2 + 2 + 1 = 30, which is kOldFieldRecordLength. They put
  // the id at offset 0, the file id at 2 and the name at 4, matching segment positions 1, 3 and 5
  // in old_field_specification().
  builder_.file("Q$Field", "field.ddf", own)
      .field("Qe$Id", Type::integer, 2)
      .field("Qe$File", Type::integer, 2)
      .field("Qe$Name", Type::string, 20)
      .field("Qe$Type", Type::integer, 1)
      .field("Qe$Offset", Type::integer, 2)
      .field("Qe$Size", Type::integer, 2)
      .field("Qe$Dec", Type::integer, 1)
      .index({"Qe$Id"}, kInteger)
      .index({"Qe$File"}, kInteger | fl::duplicates)
      .index({Segment("Qe$Name", fl::case_insensitive)}, fl::modifiable);
  builder_.file("Q$Index", "index.ddf", own)
      .field("Qi$File", Type::integer, 2)
      .field("Qi$Field", Type::integer, 2)
      .field("Qi$Number", Type::integer, 2)
      .field("Qi$Part", Type::integer, 2)
      .field("Qi$Flags", Type::integer, 2)
      .index({"Qi$File"}, kInteger | fl::duplicates)
      .index({"Qi$Field"}, kInteger | fl::duplicates);
  if (user_security_) {
    // 20 + 20 + 1 + 1 gives the 42 bytes that user() fills and old_user_specification() declares.
    builder_.file("Q$User", "user.ddf", own)
        .field("Qu$ID", Type::string, 20)
        .field("Qu$Pass", Type::string, 20)
        .field("Qu$Level", Type::integer, 1)
        .field("Qu$Flags", Type::integer, 1)
        .index({"Qu$ID"}, fl::attribute_key);
  }
}

OldFormBuilder& OldFormBuilder::owner(std::string name) {
  // Both holders need the name: owner_ protects the tables written by write_old_table(), builder_
  // those it writes itself. The copy comes first because the next line moves from name.
  owner_ = name;
  builder_.owner(std::move(name));
  return *this;
}

OldFormBuilder& OldFormBuilder::user(std::string_view id, std::string_view password,
                                     std::uint8_t level, std::uint8_t flags) {
  // Offsets: id 0 to 19, password 20 to 39, level 40, flags 41. The record waits in users_ until
  // build(), which passes it on only with user security.
  Bytes record(kOldUserRecordLength, ' ');
  const Name id_name = make_name(id);
  const Name password_name = make_name(password);
  std::copy(id_name.begin(), id_name.end(), record.begin());
  std::copy(password_name.begin(), password_name.end(), record.begin() + 20);
  record[40] = level;
  record[41] = flags;
  users_.push_back(std::move(record));
  return *this;
}

recman::FileSpecification OldFormBuilder::old_field_specification() {
  recman::FileSpecification spec;
  spec.record_length = kOldFieldRecordLength;
  spec.page_size = 512;
  const std::uint16_t next = recman::FileSpecification::kSegmentContinues;
  spec.segments = {
      integer_segment(1, fl::modifiable),                   // key 0: field id
      integer_segment(3, fl::modifiable | fl::duplicates),  // key 1: file id
      KeySegment{5, 20, fl::case_insensitive | fl::modifiable},  // key 2: name
      integer_segment(3, next | fl::modifiable),            // key 3: file id
      KeySegment{5, 20, fl::modifiable},                    //   + name
  };
  spec.collating = recman::upper_collating_sequence();
  return spec;
}

recman::FileSpecification OldFormBuilder::old_user_specification() {
  recman::FileSpecification spec;
  spec.record_length = kOldUserRecordLength;
  spec.page_size = 512;
  spec.segments = {KeySegment{1, 20, fl::attribute_key}};
  return spec;
}

OldFormBuilder& OldFormBuilder::with_defaults() {
  // A second call must not declare the table twice.
  if (defaults_) return *this;
  defaults_ = true;
  builder_.file("Q$Defaults", "defaults.ddf", file_flags::relative_location)
      .field("Qd$ID", Type::integer, 2)
      .field("Qd$Kind", Type::string, 1)
      .field("Qd$Value", Type::string, 20)
      .index({"Qd$ID", "Qd$Kind"});
  return *this;
}

OldFormBuilder& OldFormBuilder::default_value(std::uint16_t field_id, char kind,
                                              std::string_view value) {
  Bytes record(kDefaultsRecordLength, ' ');
  // The id is stored low byte first: field 300 (0x012C) becomes 2C 01.
  record[0] = static_cast<std::uint8_t>(field_id);
  record[1] = static_cast<std::uint8_t>(field_id >> 8);
  record[2] = static_cast<std::uint8_t>(kind);
  // A longer value is cut at 20 bytes; a shorter one keeps the blanks the record was filled with.
  // These records are written only if with_defaults() is called before build().
  std::copy_n(value.begin(), std::min<std::size_t>(value.size(), 20), record.begin() + 3);
  defaults_records_.push_back(std::move(record));
  return *this;
}

recman::FileSpecification OldFormBuilder::defaults_specification() {
  recman::FileSpecification spec;
  spec.record_length = kDefaultsRecordLength;
  spec.page_size = 512;
  // The first segment continues into the second, giving one key of id and kind. Neither has the
  // duplicates flag, so a field can have one record per kind.
  spec.segments = {KeySegment{1, 2, fl::next_segment}, KeySegment{3, 1, 0}};
  return spec;
}

recman::Status OldFormBuilder::write_old_table(std::string_view file_name,
                                               const recman::FileSpecification& spec,
                                               const std::vector<Bytes>& records) {
  recman::Caller caller(recman::kUpgradePolicy, mervane::resident_machine());
  TableProtection protection;
  protection.owner = owner_;
  // The mode depends on comparing names, so passing the default name to owner() gives the same
  // mode as not calling it.
  protection.access_mode = owner_ == default_owner_name() ? 1 : 2;
  // Gives failed a defined value; write_table() receives its address so that the failure text can
  // name the step.
  TableStep failed = TableStep::create;
  const recman::Status st = write_table(caller, join_dictionary_path(directory_, file_name), spec,
                                        protection, records, &failed);
  if (!st.ok()) failure_ = std::string(step_name(failed)) + " " + std::string(file_name);
  return st;
}

recman::Status OldFormBuilder::build() {
  if (const recman::Status st = builder_.build(); !st.ok()) {
    failure_ = builder_.failure();
    return st;
  }
  std::vector<Bytes> fields;
  for (const FieldRecord& r : builder_.fields()) {
    const auto bytes = r.encode();
    // Keeps the first 30 bytes of the release 4 record and drops the rest, which works because the
    // old fields form its front part.
    fields.emplace_back(bytes.begin(), bytes.begin() + kOldFieldRecordLength);
  }
  if (const recman::Status st = write_old_table("FIELD.DDF", old_field_specification(), fields);
      !st.ok()) {
    return st;
  }
  // With no user() calls the table is still requested, with an empty record list.
  if (user_security_) {
    if (const recman::Status st = write_old_table("USER.DDF", old_user_specification(), users_);
        !st.ok()) {
      return st;
    }
  }
  if (defaults_) {
    return write_old_table("DEFAULTS.DDF", defaults_specification(), defaults_records_);
  }
  return recman::status::ok;
}

}  // namespace lorvik::dictionary
