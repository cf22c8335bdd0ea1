// The one reader of stored views: the section reads of a view's records, the
// read position in the record at hand, the continuation rule of operand
// lists, and the typed items of every section (view_definition.h).
//
//   DictionaryViewRecords source(dict);           // VIEW.DDF through the record manager
//   ViewReader in(source, "Sales");
//   if (in.read_section(Section::files, true) == 0) {
//     FileEntry f;
//     in.read_file_entry(f, true);
//   }
//
// Section reads: the first with get equal (key 0, the blank-filled name),
// the others with get next (key 0); a record of another section read by get
// next is stepped back over with get previous, so that the next section read
// reads it again.  Names are compared without regard to letter case.
//
// Statuses: 0; 9 (no such record: the end of the view, another view's
// record, another section); kBadVersion (253); kDamaged (an item runs past
// the bytes of its record, a continuation record is missing); or the record
// manager's own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "dictionary/view_definition.h"

namespace lorvik::dictionary::view {

inline constexpr std::int16_t kBadVersion = 253;
inline constexpr std::int16_t kDamaged = 251;
inline constexpr std::uint16_t kRecordBufferSize = ViewRecord::kMaxSize;

// Where view records come from: VIEW.DDF through the record manager, or
// records in memory (tests, fuzzing).
class ViewRecordSource {
 public:
  virtual ~ViewRecordSource() = default;
  // get_equal (with the name key), get_next, get_previous along key 0; the
  // record's bytes (at most kRecordBufferSize) into `record`.
  virtual std::int16_t get(std::int16_t operation, const NameKey& key, Bytes& record) = 0;
};

class DictionaryViewRecords final : public ViewRecordSource {
 public:
  explicit DictionaryViewRecords(Dictionary& dict) : dict_(dict) {}
  std::int16_t get(std::int16_t operation, const NameKey& key, Bytes& record) override;

 private:
  Dictionary& dict_;
};

// Records in the order a key-0 read would give them (all of one view).
class MemoryViewRecords final : public ViewRecordSource {
 public:
  explicit MemoryViewRecords(std::vector<Bytes> records) : records_(std::move(records)) {}
  std::int16_t get(std::int16_t operation, const NameKey& key, Bytes& record) override;

 private:
  std::vector<Bytes> records_;
  std::size_t at_ = 0;
  bool positioned_ = false;
};

class ViewReader {
 public:
  ViewReader(ViewRecordSource& source, std::string_view view_name);

  std::int16_t read_section(Section wanted, bool first);
  // The version byte and the name of the last record read.
  std::uint8_t version() const { return version_; }
  Name record_name() const;
  // The payload of the record at hand (as much as was read).
  std::span<const std::uint8_t> payload() const;

  // Items at the read position, which moves past them; false (and nothing
  // moved) when the item runs past the bytes of the record.
  bool take(std::size_t n, std::span<const std::uint8_t>& item);
  bool byte(std::uint8_t& b);
  bool word(std::uint16_t& w);
  bool name(Name& n);
  bool skip(std::size_t n);
  // The continuation rule, before each item of an operand list: the item is
  // taken from this record when its end lies before the record's end;
  // otherwise the next record must be a continuation (section 4) and the item
  // is taken from the start of its payload.
  std::int16_t fit(std::size_t n);

  // Typed items.  0, kDamaged, or a status of fit().
  // One file list entry; file_id 0: the end of the list (nothing else read).
  std::int16_t read_file_entry(FileEntry& entry, bool first);
  // The word after 8 entries, the two sort bytes; then read_sort_entry.
  std::int16_t read_sort_head(SortDefinition& sort);
  // One sort entry; field_id -1: the end of the list.
  std::int16_t read_sort_entry(SortEntry& entry);
  // One field entry; file_id 0xFFFF: the end of the list.
  std::int16_t read_field_entry(FieldEntry& entry);
  // The node array up to its -1 word, codes as absolute values.
  std::int16_t read_nodes(std::vector<Node>& nodes);
  // One operand under the continuation rule; file_id -1: the end of the list.
  std::int16_t read_operand(Operand& operand);

 private:
  ViewRecordSource& source_;
  NameKey key_;
  Bytes record_;
  std::size_t at_ = 0;
  std::uint8_t version_ = 0;
};

// A whole view read from its records (no dictionary lookups): the round trip
// of encode_view, and the reader the fuzz target drives.  0 or the first
// failing status.
std::int16_t read_view(ViewReader& in, ViewDefinition& definition);

}  // namespace lorvik::dictionary::view
