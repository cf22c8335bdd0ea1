// The one reader of stored views: the section reads of a view's records, the
// read position in the record at hand, the continuation rule of operand
// lists, the typed items of every section (view_definition.h), and the parts
// of a view a section holds.
//
//   DictionaryViewRecords source(dict);           // VIEW.DDF through the record manager
//   ViewReader in(source, "Sales");
//   ViewDefinition d;
//   ViewStatus st = read_view(in, d);             // or part by part, below
//
// Section reads: the first with get equal (key 0, the blank-filled name),
// the others with get next (key 0); a record of another section read by get
// next is stepped back over with get previous, so that the next section read
// reads it again.  Names are compared without regard to letter case.
//
// Every read answers a ViewStatus: done; the record manager's status of a
// record read (end_of_file: no such record, that is the end of the view,
// another view's record or another section); or the reader's own finding
// about the bytes: a version other than 1 or 2, or a damaged view (an item
// runs past the bytes of its record, a continuation record is missing).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "dictionary/view_definition.h"

namespace lorvik::dictionary::view {

inline constexpr std::uint16_t kRecordBufferSize = ViewRecord::kMaxSize;

class ViewStatus {
 public:
  // does_not_fit is the writer's: a definition the stored form cannot hold
  // (view_writer.h).
  enum class Kind { ok, record_read, damaged, does_not_fit, bad_version };
  // The numbers a damaged view, one that does not fit the stored form and a
  // version other than 1 or 2 are known by.
  static constexpr std::int16_t kDamagedCode = 251;
  static constexpr std::int16_t kDoesNotFitCode = 252;
  static constexpr std::int16_t kBadVersionCode = 253;

  constexpr ViewStatus() = default;
  // A record read's status: the record manager's, or the dictionary's 230
  // (ok stays ok).
  constexpr ViewStatus(ReadStatus read)  // NOLINT: every status of a read is one
      : kind_(read.ok() ? Kind::ok : Kind::record_read), read_(read) {}
  constexpr ViewStatus(recman::Status status) : ViewStatus(ReadStatus(status)) {}  // NOLINT
  static constexpr ViewStatus damaged() { return ViewStatus(Kind::damaged); }
  static constexpr ViewStatus does_not_fit() { return ViewStatus(Kind::does_not_fit); }
  static constexpr ViewStatus bad_version() { return ViewStatus(Kind::bad_version); }

  constexpr Kind kind() const { return kind_; }
  constexpr bool ok() const { return kind_ == Kind::ok; }
  constexpr bool is_damaged() const { return kind_ == Kind::damaged; }
  // No further record of the section asked for.
  constexpr bool is_end() const { return read_ == ReadStatus(recman::status::end_of_file); }
  // The status of the record read (ok unless the kind is record_read).
  constexpr ReadStatus read() const { return read_; }
  // The number of the status: the record read's, 251, 252 or 253.
  constexpr std::int16_t code() const {
    switch (kind_) {
      case Kind::damaged:
        return kDamagedCode;
      case Kind::does_not_fit:
        return kDoesNotFitCode;
      case Kind::bad_version:
        return kBadVersionCode;
      default:
        return read_.code();
    }
  }
  friend constexpr bool operator==(ViewStatus, ViewStatus) = default;

 private:
  constexpr explicit ViewStatus(Kind kind) : kind_(kind) {}
  Kind kind_ = Kind::ok;
  ReadStatus read_;
};

// "251 (damaged view)", "9", for diagnostics and test output.
std::ostream& operator<<(std::ostream& out, ViewStatus status);

// Where view records come from: VIEW.DDF through the record manager, or
// records in memory (tests, fuzzing).
class ViewRecordSource {
 public:
  virtual ~ViewRecordSource() = default;
  // get_equal (with the name key), get_next, get_previous along key 0; the
  // record's bytes (at most kRecordBufferSize) into `record`.
  virtual ReadStatus get(std::int16_t operation, const NameKey& key, Bytes& record) = 0;
};

class DictionaryViewRecords final : public ViewRecordSource {
 public:
  explicit DictionaryViewRecords(Dictionary& dict) : dict_(dict) {}
  ReadStatus get(std::int16_t operation, const NameKey& key, Bytes& record) override;

 private:
  Dictionary& dict_;
};

// Records in the order a key-0 read would give them (all of one view).
class MemoryViewRecords final : public ViewRecordSource {
 public:
  explicit MemoryViewRecords(std::vector<Bytes> records) : records_(std::move(records)) {}
  ReadStatus get(std::int16_t operation, const NameKey& key, Bytes& record) override;

 private:
  std::vector<Bytes> records_;
  std::size_t at_ = 0;
  bool positioned_ = false;
};

class ViewReader {
 public:
  ViewReader(ViewRecordSource& source, std::string_view view_name);

  ViewStatus read_section(Section wanted, bool first);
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
  ViewStatus fit(std::size_t n);

  // Typed items: ok, damaged, or a status of fit().
  // One file list entry; file_id 0: the end of the list (nothing else read).
  ViewStatus read_file_entry(FileEntry& entry, bool first);
  // The word after 8 entries, the two sort bytes; then read_sort_entry.
  ViewStatus read_sort_head(SortDefinition& sort);
  // One sort entry; field_id -1: the end of the list.
  ViewStatus read_sort_entry(SortEntry& entry);
  // One field entry; file_id 0xFFFF: the end of the list.
  ViewStatus read_field_entry(FieldEntry& entry);
  // The node array up to its -1 word, codes as absolute values.
  ViewStatus read_nodes(std::vector<Node>& nodes);
  // One operand under the continuation rule; file_id -1: the end of the list.
  ViewStatus read_operand(Operand& operand);

 private:
  ViewRecordSource& source_;
  NameKey key_;
  Bytes record_;
  std::size_t at_ = 0;
  std::uint8_t version_ = 0;
};

// The parts of a view, each read from the record at hand or from the next
// records of its section.  Each appends what it has read whole before it
// meets a failure, so that a caller can take those items before it sees the
// failure, in the order the records hold them.
//
// The file list, after read_section(Section::files, true): its entries up to
// the 0 that ends it, and the word after 8 entries.
ViewStatus read_file_list(ViewReader& in, std::vector<FileEntry>& files);
// The sort definition, after the file list.
ViewStatus read_sort_definition(ViewReader& in, SortDefinition& sort);
// The next record of the field section and its entries; `ended` is set at
// the entry that ends the list.  end_of_file when the section has no more
// records.
ViewStatus read_field_record(ViewReader& in, std::vector<FieldEntry>& fields, bool& ended);
// Looks at each operand as soon as it has been read (a field operand's names
// looked up, say) before the next is read; false stops the reading.
using OperandCheck = std::function<bool(Operand&)>;
// The next expression (a section 2 record and its continuations): absent,
// and ok, when the next record is of another section or the view has ended.
// A check that stops the reading leaves it absent.
ViewStatus read_expression(ViewReader& in, std::optional<Expression>& out,
                           const OperandCheck& check = {});
// The view buffer: the payloads of the buffer records in turn; damaged when
// it would grow past kMaxBufferSize.
ViewStatus read_view_buffer(ViewReader& in, Bytes& buffer);

// A whole view read from its records (no dictionary lookups): the round trip
// of encode_view, and what DEFTRANS reads part by part.
ViewStatus read_view(ViewReader& in, ViewDefinition& definition);

}  // namespace lorvik::dictionary::view
