// Builds a release 4 dictionary in a directory, through the record manager,
// from a short description (test fixtures, the sample installation, the
// benchmark dictionary).  Not linked into the programs (library
// lorvik_dictionary_builder).
//
//   DictionaryBuilder b(dir);
//   b.file("Customers", "CUST.DAT")
//       .field("Number", Type::integer, 4)
//       .field("Name", Type::string, 30)
//       .index({"Number"})
//       .index({"Name"}, flags::duplicates | flags::case_insensitive)
//       .supplemental_index("By City", {"City"}, flags::duplicates)
//       .attribute("Name", AttributeKind::heading, "Customer name");
//   b.view(ViewRecord::make("Sales", 2, 0, payload));
//   ASSERT_EQ(b.build(), recman::status::ok);
//
// What build() writes, in the directory given:
//   FILE.DDF, FIELD.DDF, INDEX.DDF, and ATTRIB.DDF unless
//   without_attribute_table() (created even with no attributes), and
//   VIEW.DDF when a view record was given or with_view_table(); names in
//   upper case, as DOS keeps them.  Each table through write_table
//   (dictionary/table_writer.h): created from its file_specification, opened
//   accelerated with no owner, its owner set (access mode 1 for the default
//   owner name, 2 for any other; none when the owner is empty), the records
//   in declaration order, closed.
//
// A description the record manager would refuse (an index segment or an
// attribute naming no field of the file, an attribute value over 255 bytes,
// field 65536 without repeat_field_ids()) is kept as the status the record
// manager would answer (bad_key_length, key_not_found, bad_data_length,
// duplicate_key); build() then answers it and writes nothing.
//   File ids are 1, 2, ... in declaration order; field ids 1, 2, ... over the
//   whole dictionary in declaration order (supplemental index entries
//   included); index numbers 0, 1, ... per file in declaration order
//   (supplemental indexes included).  The ids are known as soon as declared.
//
// Damaged dictionaries: raw_* records are inserted as given after the
// declared ones of their table; record_length() creates a table with another
// record length (every record cut or zero-filled to it); not_keyed() writes a
// plain file in a table's place.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/records.h"
#include "dictionary/tables.h"
#include "recman/recman.h"

namespace lorvik::dictionary {

// One segment of an index: a field by name, with flags of its own
// (case_insensitive, descending) on top of the index's.
struct Segment {
  std::string field;
  std::uint16_t flags = 0;
  Segment(const char* f) : field(f) {}                         // NOLINT
  Segment(std::string f) : field(std::move(f)) {}              // NOLINT
  Segment(std::string f, std::uint16_t fl) : field(std::move(f)), flags(fl) {}
};

class DictionaryBuilder;

// The file definition being declared; its calls chain.
class FileBuilder {
 public:
  FileBuilder& field(std::string_view name, Type type, std::uint16_t size,
                     std::uint8_t decimals = 0);
  // An index of the fields named (of this file).  `index_flags`:
  // flags::duplicates goes on the first segment only; case_insensitive,
  // descending and typed go on every segment; next_segment is set on all
  // but the last segment.
  FileBuilder& index(const std::vector<Segment>& segments, std::uint16_t index_flags = 0);
  // A supplemental index: a field record of type 255 named `name` with the
  // index number as offset, and index rows carrying flags::supplemental.
  FileBuilder& supplemental_index(std::string_view name, const std::vector<Segment>& segments,
                                  std::uint16_t index_flags = 0);
  // An attribute of a field of this file; the value as stored (see
  // encode_value_list and the others for the list kinds).
  FileBuilder& attribute(std::string_view field, AttributeKind kind, std::string_view value);

  // Back to the dictionary, to declare the next file.
  FileBuilder& file(std::string_view name, std::string_view location, std::uint8_t flags = 0);
  DictionaryBuilder& done() { return owner_; }

  std::uint16_t id() const { return id_; }
  // The id of a field declared in this file; 0 when there is none.
  std::uint16_t field_id(std::string_view name) const;

 private:
  friend class DictionaryBuilder;
  FileBuilder(DictionaryBuilder& owner, std::uint16_t id) : owner_(owner), id_(id) {}
  FileBuilder& add_index(const std::vector<Segment>& segments, std::uint16_t flags);
  // Adds a field record of this file with the next field id; answers the id.
  std::uint16_t add_field_record(FieldRecord record);
  const FieldRecord* find_field(std::string_view name) const;

  DictionaryBuilder& owner_;
  std::uint16_t id_;
  std::uint16_t next_index_ = 0;
  std::uint16_t next_offset_ = 0;    // running offset of the data fields
  std::vector<std::size_t> fields_;  // positions in the builder's field list
};

class DictionaryBuilder {
 public:
  // directory: where the tables go (a host or DOS path; empty: the current
  // directory).  The builder makes its own record manager caller on the
  // process's resident machine unless one is given.
  explicit DictionaryBuilder(std::string directory);
  DictionaryBuilder(std::string directory, recman::Caller& caller);
  ~DictionaryBuilder();
  DictionaryBuilder(const DictionaryBuilder&) = delete;
  DictionaryBuilder& operator=(const DictionaryBuilder&) = delete;

  // The owner name set on every table; default_owner_name() unless changed,
  // empty for none.
  DictionaryBuilder& owner(std::string name);
  // The directory VIEW.DDF goes to (default: the dictionary directory).
  DictionaryBuilder& view_directory(std::string directory);
  DictionaryBuilder& without_attribute_table();
  DictionaryBuilder& with_view_table();
  // Describes the dictionary's own tables in it ("Q$File", "Q$Field",
  // "Q$Index", "Q$Attrib" unless without_attribute_table() came first, and
  // "Q$View" when with_view_table() came first), as files of their own with
  // their fields and index rows; call before the first file, so that they
  // get the first ids.
  DictionaryBuilder& describe_own_tables();

  FileBuilder& file(std::string_view name, std::string_view location, std::uint8_t flags = 0);
  // The file declared under that name; nullptr when there is none.
  FileBuilder* find_file(std::string_view name);

  // A stored view record, in the order given.
  DictionaryBuilder& view(const ViewRecord& record);

  // Damage and special cases: records inserted as given, after the declared
  // records of their table.
  DictionaryBuilder& raw_file(const FileRecord& record);
  DictionaryBuilder& raw_field(const FieldRecord& record);
  DictionaryBuilder& raw_index(const IndexRecord& record);
  DictionaryBuilder& raw_attribute(const AttributeRecord& record);
  DictionaryBuilder& raw(Table table, Bytes record);
  // The table is created with this record length instead of its own.
  DictionaryBuilder& record_length(Table table, std::uint16_t length);
  // A plain file with these bytes in the table's place.
  DictionaryBuilder& not_keyed(Table table, std::string bytes = "not a keyed file\r\n");

  // Accelerated opens (writes batched until the close); default on.
  DictionaryBuilder& accelerated(bool on);
  // Field ids are 16-bit: past 65535 fields they start again at 1 and the
  // field table's key 0 is created with duplicates allowed (large benchmark
  // dictionaries only; a lookup by id then finds the first field of that
  // id).  Without this, declaring field 65536 makes build() answer
  // duplicate_key.
  DictionaryBuilder& repeat_field_ids();

  // Writes the tables, replacing any there; ok, or the first failing status.
  recman::Status build();
  // After a failed build: what failed ("create FIELD.DDF", "insert INDEX.DDF").
  const std::string& failure() const { return failure_; }

  // The declared records, in order (for tests that compare with what a
  // program shows).
  const std::vector<FileRecord>& files() const { return file_records_; }
  const std::vector<FieldRecord>& fields() const { return field_records_; }
  const std::vector<IndexRecord>& indexes() const { return index_records_; }
  const std::vector<AttributeRecord>& attributes() const { return attribute_records_; }

 private:
  friend class FileBuilder;
  recman::Status build_table(Table table, std::vector<Bytes> records);
  recman::Status fail(recman::Status status, std::string what);
  // Keeps the first refused declaration for build().
  void refuse(recman::Status status, std::string what);
  void declare_own_table(Table table);

  std::string directory_;
  std::optional<std::string> view_directory_;
  std::unique_ptr<recman::Caller> own_caller_;
  recman::Caller& caller_;
  std::string owner_;
  bool attribute_table_ = true;
  bool view_table_ = false;

  std::vector<std::unique_ptr<FileBuilder>> file_builders_;
  std::vector<FileRecord> file_records_;
  std::vector<FieldRecord> field_records_;
  std::vector<IndexRecord> index_records_;
  std::vector<AttributeRecord> attribute_records_;
  std::vector<ViewRecord> view_records_;
  std::map<Table, std::vector<Bytes>> raw_records_;
  std::map<Table, std::uint16_t> record_lengths_;
  std::map<Table, std::string> not_keyed_;
  std::uint16_t take_field_id();

  std::uint16_t next_field_id_ = 1;
  bool field_ids_repeat_ = false;
  bool field_ids_wrapped_ = false;
  std::string failure_;
  recman::Status refused_;
  std::string refused_what_;
  std::int8_t open_mode_ = recman::open_mode::accelerated;
};

}  // namespace lorvik::dictionary
