/*
 * Collects the description of a dictionary in memory and then writes it out as table files.
 * Declaration calls append records to lists in DictionaryBuilder and hand out ids at once; each
 * FileBuilder holds only its file id, its counters and the positions of its fields in the shared
 * list. A bad declaration does not interrupt the chain: the first one is remembered, and build()
 * returns it before writing. Otherwise build() encodes the lists, appends the raw records and
 * passes one table after another to build_table(). Options that change ids or the set of own
 * tables must be set before the declarations they affect.
 */
#include "dictionary/builder.h"

#include <algorithm>

#include "dictionary/dictionary.h"
#include "dictionary/table_writer.h"
#include "mervane/resident.h"
#include "platform/dos_name.h"
#include "platform/env.h"

namespace lorvik::dictionary {

namespace {

// File, field and index records encode to fixed arrays; this turns them into the Bytes that the
// table lists hold.
template <std::size_t N>
Bytes bytes_of(const std::array<std::uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

}  // namespace

// ---- FileBuilder ----

const FieldRecord* FileBuilder::find_field(std::string_view name) const {
  // fields_ holds positions because field_records_ moves its elements as it grows. For the same
  // reason the pointer returned is good only until the next field record is added.
  for (std::size_t at : fields_) {
    const FieldRecord& f = owner_.field_records_[at];
    // Supplemental index entries sit in the same list and are passed over, so their names cannot
    // serve as a segment or take an attribute. The stored name is compared without its trailing
    // blanks, and the first match wins.
    if (!f.is_supplemental_index() && trim_trailing_blanks(view_of(f.name)) == name) return &f;
  }
  return nullptr;
}

std::uint16_t FileBuilder::field_id(std::string_view name) const {
  const FieldRecord* f = find_field(name);
  // Zero is free to mean none, because take_field_id() starts at 1 and skips 0 when it wraps.
  return f != nullptr ? f->id : std::uint16_t{0};
}

FileBuilder& FileBuilder::field(std::string_view name, Type type, std::uint16_t size,
                                std::uint8_t decimals) {
  FieldRecord f;
  f.name = make_name(name);
  f.type = code_of(type);
  // Fields lie one after another: sizes 4 and 30 give offsets 0 and 4, and the next field starts
  // at 34.
  f.offset = next_offset_;
  f.size = size;
  f.decimals = decimals;
  next_offset_ = static_cast<std::uint16_t>(next_offset_ + size);
  add_field_record(f);
  return *this;
}

std::uint16_t FileBuilder::add_field_record(FieldRecord record) {
  record.id = owner_.take_field_id();
  record.file_id = id_;
  // The position is taken before the push, when size() is still the index the new record will get.
  fields_.push_back(owner_.field_records_.size());
  owner_.field_records_.push_back(record);
  return record.id;
}

FileBuilder& FileBuilder::add_index(const std::vector<Segment>& segments, std::uint16_t flags) {
  // The number is used up even if the segment list is empty or a segment is refused.
  const std::uint16_t number = next_index_++;
  // Duplicates and next_segment depend on a segment's place, so they are taken out here and set
  // again in the loop. With segments City and Name and the flags duplicates and case_insensitive,
  // row 0 gets both plus next_segment, and row 1 gets case_insensitive alone.
  const std::uint16_t every = flags & static_cast<std::uint16_t>(
                                          ~(index_flags::duplicates | index_flags::next_segment));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const FieldRecord* f = find_field(segments[i].field);
    if (f == nullptr) {
      // As the record manager refuses a segment outside the record.
      owner_.refuse(recman::status::bad_key_length,
                    "index segment names no field of the file: " + segments[i].field);
      return *this;
    }
    IndexRecord r;
    r.file_id = id_;
    r.field_id = f->id;
    r.number = number;
    r.segment = static_cast<std::uint16_t>(i);
    r.flags = static_cast<std::uint16_t>(every | segments[i].flags);
    if (i == 0) r.flags |= flags & index_flags::duplicates;
    if (i + 1 < segments.size()) r.flags |= index_flags::next_segment;
    owner_.index_records_.push_back(r);
  }
  return *this;
}

FileBuilder& FileBuilder::index(const std::vector<Segment>& segments, std::uint16_t index_flags) {
  return add_index(segments, index_flags);
}

FileBuilder& FileBuilder::supplemental_index(std::string_view name,
                                             const std::vector<Segment>& segments,
                                             std::uint16_t index_flags) {
  FieldRecord entry;
  entry.name = make_name(name);
  entry.type = kSupplementalIndexType;
  // Must be read before add_index() advances the counter: after two earlier indexes the entry
  // carries 2, the number its rows will get.
  entry.offset = next_index_;
  add_field_record(entry);
  // The parameter hides the namespace of the same name, but a name before :: is looked up only
  // among namespaces, types and templates, so both uses work.
  return add_index(segments, index_flags | index_flags::supplemental);
}

FileBuilder& FileBuilder::attribute(std::string_view field, AttributeKind kind,
                                    std::string_view value) {
  const FieldRecord* f = find_field(field);
  if (f == nullptr) {
    owner_.refuse(recman::status::key_not_found,
                  "attribute of no field of the file: " + std::string(field));
    return *this;
  }
  if (value.size() > AttributeRecord::kMaxValue) {
    owner_.refuse(recman::status::bad_data_length, "attribute value longer than 255 bytes");
    return *this;
  }
  owner_.attribute_records_.push_back(AttributeRecord::make(f->id, kind, value));
  return *this;
}

FileBuilder& FileBuilder::file(std::string_view name, std::string_view location,
                               std::uint8_t flags) {
  // The new file gets its own builder, and this one stays usable, since the dictionary owns each
  // through a unique_ptr.
  return owner_.file(name, location, flags);
}

// ---- DictionaryBuilder ----

DictionaryBuilder::DictionaryBuilder(std::string directory)
    : directory_(std::move(directory)),
      own_caller_(std::make_unique<recman::Caller>(recman::kUpgradePolicy,
                                                   mervane::resident_machine())),
      caller_(*own_caller_),
      owner_(default_owner_name()) {}

// The caller is held by reference and must outlive its use in build(); own_caller_ stays null. The
// other constructor depends on own_caller_ being declared before caller_, as members are
// initialised in declaration order.
DictionaryBuilder::DictionaryBuilder(std::string directory, recman::Caller& caller)
    : directory_(std::move(directory)), caller_(caller), owner_(default_owner_name()) {}

DictionaryBuilder::~DictionaryBuilder() = default;

DictionaryBuilder& DictionaryBuilder::owner(std::string name) {
  owner_ = std::move(name);
  return *this;
}

// Once set, even to an empty string, this replaces directory_ for the view table only.
DictionaryBuilder& DictionaryBuilder::view_directory(std::string directory) {
  view_directory_ = std::move(directory);
  return *this;
}

DictionaryBuilder& DictionaryBuilder::without_attribute_table() {
  attribute_table_ = false;
  return *this;
}

DictionaryBuilder& DictionaryBuilder::with_view_table() {
  view_table_ = true;
  return *this;
}

DictionaryBuilder& DictionaryBuilder::repeat_field_ids() {
  field_ids_repeat_ = true;
  return *this;
}

// Later refusals are dropped, so build() reports the earliest cause. Nothing clears the status, so
// every later build() of this builder fails as well.
void DictionaryBuilder::refuse(recman::Status status, std::string what) {
  if (refused_.ok()) {
    refused_ = status;
    refused_what_ = std::move(what);
  }
}

std::uint16_t DictionaryBuilder::take_field_id() {
  if (field_ids_wrapped_ && !field_ids_repeat_) {
    // Key 0 of FIELD.DDF allows no duplicates.
    refuse(recman::status::duplicate_key, "more than 65535 fields: field ids are 16-bit");
  }
  // The 65535th call returns 65535 and wraps the counter to 0, which is moved on to 1 and noted.
  // The next call finds the note set and is refused unless repeat_field_ids() was called before
  // it.
  const std::uint16_t id = next_field_id_++;
  if (next_field_id_ == 0) {
    next_field_id_ = 1;
    field_ids_wrapped_ = true;
  }
  return id;
}

DictionaryBuilder& DictionaryBuilder::accelerated(bool on) {
  open_mode_ = on ? recman::open_mode::accelerated : recman::open_mode::normal;
  return *this;
}

void DictionaryBuilder::declare_own_table(Table table) {
  const DefinitionRecords def = definition_records(table_definition(table));
  FileBuilder& fb = file(trim_blanks(view_of(def.file.name)),
                         trim_blanks(view_of(def.file.location)), def.file.flags);
  std::vector<std::uint16_t> ids;
  for (const FieldRecord& f : def.fields) ids.push_back(fb.add_field_record(f));
  for (IndexRecord row : def.index_rows) {
    row.file_id = fb.id();
    // In the definition's index rows field_id is a position in def.fields, counted from 0; here it
    // becomes the id just given to that field. at() throws if the position is out of range.
    row.field_id = ids.at(row.field_id);
    index_records_.push_back(row);
    // Leaves the counter after the last row's number, so an index added to this file later
    // continues from there.
    fb.next_index_ = static_cast<std::uint16_t>(row.number + 1);
  }
}

// Reads the two table flags as they stand now. Called first, it gives the file, field and index
// tables the file ids 1, 2 and 3; the view table gets 5, or 4 without the attribute table.
DictionaryBuilder& DictionaryBuilder::describe_own_tables() {
  declare_own_table(Table::file);
  declare_own_table(Table::field);
  declare_own_table(Table::index);
  if (attribute_table_) declare_own_table(Table::attrib);
  if (view_table_) declare_own_table(Table::view);
  return *this;
}

FileBuilder& DictionaryBuilder::file(std::string_view name, std::string_view location,
                                     std::uint8_t flags) {
  FileRecord r;
  r.id = static_cast<std::uint16_t>(file_records_.size() + 1);
  r.name = make_name(name);
  r.location = make_location(location);
  r.flags = flags;
  file_records_.push_back(r);
  // Grows in step with file_records_, so position i in both lists is the file with id i + 1, which
  // find_file() relies on. Plain new is used because make_unique cannot reach the private
  // constructor.
  file_builders_.push_back(std::unique_ptr<FileBuilder>(new FileBuilder(*this, r.id)));
  return *file_builders_.back();
}

FileBuilder* DictionaryBuilder::find_file(std::string_view name) {
  for (std::size_t i = 0; i < file_records_.size(); ++i) {
    if (trim_trailing_blanks(view_of(file_records_[i].name)) == name) {
      return file_builders_[i].get();
    }
  }
  return nullptr;
}

DictionaryBuilder& DictionaryBuilder::view(const ViewRecord& record) {
  view_records_.push_back(record);
  view_table_ = true;
  return *this;
}

DictionaryBuilder& DictionaryBuilder::raw_file(const FileRecord& record) {
  return raw(Table::file, bytes_of(record.encode()));
}
DictionaryBuilder& DictionaryBuilder::raw_field(const FieldRecord& record) {
  return raw(Table::field, bytes_of(record.encode()));
}
DictionaryBuilder& DictionaryBuilder::raw_index(const IndexRecord& record) {
  return raw(Table::index, bytes_of(record.encode()));
}
DictionaryBuilder& DictionaryBuilder::raw_attribute(const AttributeRecord& record) {
  return raw(Table::attrib, record.encode());
}

// Raw records are kept apart from the declared ones: they take no ids, and the find functions and
// record accessors do not see them.
DictionaryBuilder& DictionaryBuilder::raw(Table table, Bytes record) {
  raw_records_[table].push_back(std::move(record));
  if (table == Table::view) view_table_ = true;
  return *this;
}

DictionaryBuilder& DictionaryBuilder::record_length(Table table, std::uint16_t length) {
  record_lengths_[table] = length;
  return *this;
}

DictionaryBuilder& DictionaryBuilder::not_keyed(Table table, std::string bytes) {
  not_keyed_[table] = std::move(bytes);
  if (table == Table::view) view_table_ = true;
  return *this;
}

recman::Status DictionaryBuilder::fail(recman::Status status, std::string what) {
  failure_ = std::move(what) + ", status " + std::to_string(status.code());
  return status;
}

recman::Status DictionaryBuilder::build_table(Table table, std::vector<Bytes> records) {
  const std::string file_name = platform::to_upper_ascii(table_file_name(table));
  const std::string& dir =
      table == Table::view && view_directory_ ? *view_directory_ : directory_;
  const std::string path = join_dictionary_path(dir, file_name);

  // A plain file replaces the table entirely, so its records, record length and owner are ignored.
  // The tests run left to right, and out is used only after create() has succeeded.
  if (const auto it = not_keyed_.find(table); it != not_keyed_.end()) {
    std::unique_ptr<platform::WritableFile> out;
    platform::Env& env = platform::Env::host();
    if (!env.create(path, &out).is_ok() || !out->write(it->second).is_ok() ||
        !out->close().is_ok()) {
      return fail(recman::status::cannot_create, "write " + file_name);
    }
    return recman::status::ok;
  }

  FileSpecification spec = file_specification(table_definition(table));
  // Both conditions are needed: asking for repeated ids leaves key 0 unique until the ids have
  // really wrapped.
  if (table == Table::field && field_ids_repeat_ && field_ids_wrapped_) spec.segments[0].flags |= index_flags::duplicates;
  if (const auto it = record_lengths_.find(table); it != record_lengths_.end()) {
    spec.record_length = it->second;
    // File, field and index records are fitted to the new length: at 100, one of 120 bytes loses
    // 20 and one of 80 gains 20 zeros. Attribute and view records go on as they were encoded.
    if (table != Table::attrib && table != Table::view) {
      for (Bytes& r : records) r.resize(it->second, 0);
    }
  }

  TableProtection protection;
  protection.owner = owner_;
  // Decided by comparing names, so passing the default name to owner() still gives mode 1.
  protection.access_mode = owner_ == default_owner_name() ? 1 : 2;
  protection.open_mode = open_mode_;
  TableStep failed = TableStep::create;
  std::size_t record = 0;
  const recman::Status st = write_table(caller_, path, spec, protection, records, &failed, &record);
  if (st.ok()) return st;
  std::string what = std::string(step_name(failed)) + " " + file_name;
  // The record number is added only for a failed insert, the step that deals with single records.
  if (failed == TableStep::insert) what += " record " + std::to_string(record);
  return fail(st, std::move(what));
}

recman::Status DictionaryBuilder::build() {
  failure_.clear();
  // A description the record manager would refuse writes nothing.
  if (!refused_.ok()) return fail(refused_, refused_what_);
  // Copies the raw records and leaves the map as it was, so build() can be called again with the
  // same result lists.
  auto with_raw = [&](Table t, std::vector<Bytes> records) {
    if (const auto it = raw_records_.find(t); it != raw_records_.end()) {
      records.insert(records.end(), it->second.begin(), it->second.end());
    }
    return records;
  };
  std::vector<Bytes> files, fields, indexes, attributes, views;
  for (const FileRecord& r : file_records_) files.push_back(bytes_of(r.encode()));
  for (const FieldRecord& r : field_records_) fields.push_back(bytes_of(r.encode()));
  for (const IndexRecord& r : index_records_) indexes.push_back(bytes_of(r.encode()));
  for (const AttributeRecord& r : attribute_records_) attributes.push_back(r.encode());
  for (const ViewRecord& r : view_records_) views.push_back(r.encode());

  // The first failure ends the build, and nothing here removes the tables already written.
  if (auto st = build_table(Table::file, with_raw(Table::file, std::move(files))); !st.ok()) {
    return st;
  }
  if (auto st = build_table(Table::field, with_raw(Table::field, std::move(fields))); !st.ok()) {
    return st;
  }
  if (auto st = build_table(Table::index, with_raw(Table::index, std::move(indexes))); !st.ok()) {
    return st;
  }
  // A raw record or a plain file for this table brings it back even after
  // without_attribute_table().
  if (attribute_table_ || raw_records_.count(Table::attrib) != 0 ||
      not_keyed_.count(Table::attrib) != 0) {
    if (!attribute_records_.empty() && !attribute_table_) {
      return fail(recman::status::file_not_found, "attributes without ATTRIB.DDF");
    }
    auto st = build_table(Table::attrib, with_raw(Table::attrib, std::move(attributes)));
    if (!st.ok()) return st;
  }
  // The flag alone is enough here, because view(), raw() and not_keyed() set it when they are
  // given something for this table.
  if (view_table_) {
    auto st = build_table(Table::view, with_raw(Table::view, std::move(views)));
    if (!st.ok()) return st;
  }
  return recman::status::ok;
}

}  // namespace lorvik::dictionary
