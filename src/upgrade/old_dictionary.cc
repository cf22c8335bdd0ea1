#include "upgrade/old_dictionary.h"

#include <functional>
#include <memory>

#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "platform/bytes.h"
#include "platform/dos_name.h"

namespace lorvik::upgrade {

namespace {

namespace op = recman::op;
namespace st = recman::status;
using dictionary::FieldRecord;
using dictionary::IndexRecord;
using platform::get_u16;
using platform::put_u16;

constexpr std::size_t kSpecificationSize = 665;
constexpr std::uint16_t kNewFieldLength = 32;
constexpr std::uint16_t kNewUserLength = 43;
constexpr std::size_t kRecordBuffer = 43;
constexpr std::size_t kHeader = 16;
constexpr std::size_t kSegment = 16;
constexpr std::size_t kUserFlagsOffset = 41;
constexpr std::int8_t kCreateKeyNumber = 1;
constexpr std::int8_t kOwnerAccessMode = 1;

enum Action { stats = 0, cannot_create, cannot_open, cannot_set_owner, reading, inserting,
              modifying };
constexpr std::string_view kActionTexts[] = {
    "Unable to retrieve stats for", "Unable to create", "Unable to open",
    "Unable to set owner for",      "Error reading",    "Error inserting into",
    "Error modifying"};

// Position, length and flags of one key segment of a specification buffer.
void put_segment(std::span<std::uint8_t> spec, std::size_t segment, std::uint16_t position,
                 std::uint16_t length, std::uint16_t flags) {
  const std::size_t base = kHeader + segment * kSegment;
  put_u16(spec, base, position);
  put_u16(spec, base + 2, length);
  put_u16(spec, base + 4, flags);
}

// One dictionary table moved aside to ".old" by this run.  `live` and `old`
// are the names as the directory holds them (the case of the stored name is
// kept, so that a restored file has its old name again).
struct Aside {
  std::string message_path;  // "dir\field.ddf", as the messages name it
  std::string message_old;   // "dir\field.old"
  std::string live;
  std::string old;
  bool moved = false;
};

class Converter {
 public:
  explicit Converter(Session& session)
      : s_(session), old_(session.caller()), new_(session.caller()) {}
  void run();

 private:
  Aside aside_for(std::string_view base);
  bool convert_field();
  void convert_user();
  void copy_old_records(std::uint16_t record_length,
                        const std::function<void(std::span<std::uint8_t>)>& fix_up);
  [[noreturn]] void abort_conversion();
  void report_status(Action action, std::string_view path, Status status, bool abort);
  bool rename_file(std::string_view to, std::string_view from, std::string_view message_to,
                   std::string_view message_from, bool report);
  void delete_file(std::string_view path, std::string_view message_path, bool report);
  void restore_old_file(Aside& aside);
  // A ".old" file that stays once the conversion stands.
  void left_converted(std::string_view old_path);
  void move_index_aside();
  void stop_on_leftovers();
  void report_and_show(std::string_view text);
  // get equal by name (key 2) on a FIELD file; the record read.
  Status field_by_name(KeyedFile& file, std::string_view name, FieldRecord* record);
  Status index_by_field(std::uint16_t field_id, IndexRecord* row);
  Status update_index(const IndexRecord& row);
  Status insert_index(const IndexRecord& row);
  void open_work_files(Aside& aside);

  Session& s_;
  KeyedFile old_;
  KeyedFile new_;
  int stage_ = 0;
  Aside field_;
  Aside user_;
  Aside index_;
  std::string new_path_;  // the new file of the copy, for its messages
};

Aside Converter::aside_for(std::string_view base) {
  Aside a;
  a.live = s_.dictionary_path(std::string(base) + ".ddf");
  a.old = s_.dictionary_path(std::string(base) + ".old");
  a.message_path = s_.real_path(a.live);
  a.message_old = s_.real_path(a.old);
  const std::string stored = s_.stored_keyed_name(a.live);
  if (!stored.empty()) {
    const auto dot = stored.find('.');
    const std::string stem = stored.substr(0, dot);
    const bool upper = dot != std::string::npos && stored.substr(dot) == ".DDF";
    a.live = s_.dictionary_path(stored);
    a.old = s_.dictionary_path(stem + (upper ? ".OLD" : ".old"));
  }
  return a;
}

void Converter::report_and_show(std::string_view text) {
  s_.console().report(text);
  if (!s_.console().log_is_screen()) s_.console().screen(text);
}

void Converter::report_status(Action action, std::string_view path, Status status,
                              bool abort) {
  s_.console().screen(">> " + std::string(kActionTexts[action]) + " \"" + std::string(path) +
                      "\", status = " + std::to_string(status.code()) + "\r\n");
  if (abort) abort_conversion();
}

bool Converter::rename_file(std::string_view to, std::string_view from,
                            std::string_view message_to, std::string_view message_from,
                            bool report) {
  // A file of the new name is never replaced: the record manager refuses
  // such a rename, as DOS did.
  const bool ok = recman::rename_keyed_file(s_.caller(), from, to).ok();
  if (!ok && report) {
    s_.console().screen(">> Unable to rename \"" + std::string(message_from) + "\" to \"" +
                        std::string(message_to) + "\".\r\n");
  }
  return ok;
}

void Converter::delete_file(std::string_view path, std::string_view message_path, bool report) {
  if (recman::remove_keyed_file(s_.caller(), path).ok() || !report) return;
  s_.console().screen(">> Unable to delete \"" + std::string(message_path) + "\"\r\n");
  abort_conversion();
}

void Converter::left_converted(std::string_view old_path) {
  s_.console().screen(">> Unable to delete \"" + std::string(old_path) +
                      "\"; the dictionary is converted, the file may be deleted.\r\n");
}

void Converter::restore_old_file(Aside& aside) {
  if (!aside.moved) return;  // never a ".old" file this run did not make
  KeyedFile probe(s_.caller());
  Status status =
      probe.open(aside.old, dictionary::default_owner_name(), recman::open_mode::accelerated_alt);
  if (status != st::ok && s_.settings().owner != dictionary::default_owner_name()) {
    // Protected with the owner of this run: the file is still the one moved aside.
    status = probe.open(aside.old, s_.settings().owner, recman::open_mode::accelerated_alt);
  }
  // The operator is told of a file left aside, to put it back by hand.
  const std::string unable = ">> Unable to put back \"" + aside.old + "\"";  // as it stands
  const std::string recovery = "; see the README to recover the dictionary.\r\n";
  if (status != st::ok) {
    report_and_show(unable + ", status = " + std::to_string(status.code()) + recovery);
    return;
  }
  probe.close();
  // The record manager's rename takes along what SQLite keeps beside the
  // file, and drops what a file once at the live name left there.
  recman::remove_keyed_file(s_.caller(), aside.live);
  if (rename_file(aside.live, aside.old, aside.message_path, aside.message_old, false)) {
    aside.moved = false;
  } else {
    report_and_show(unable + recovery);
  }
}

void Converter::abort_conversion() {
  old_.close();
  new_.close();
  // The dictionary's own opens of the files about to be replaced go first.
  if (s_.file(Slot::field).is_open()) s_.file(Slot::field).close();
  if (s_.file(Slot::index).is_open()) s_.file(Slot::index).close();
  // field.old goes back last: while it is there, every ".old" file is one to
  // put back (see the README).
  restore_old_file(index_);
  if (stage_ == 2) restore_old_file(user_);
  if (stage_ == 1 || stage_ == 2) restore_old_file(field_);
  s_.close_and_exit(true);
  throw RunEnded{1};  // not reached: close_and_exit with the flag ends the run
}

void Converter::stop_on_leftovers() { stop_on_interrupted_conversion(s_); }

Status Converter::field_by_name(KeyedFile& file, std::string_view name,
                                      FieldRecord* record) {
  std::array<std::uint8_t, kRecordBuffer> data{};
  std::uint16_t length = kNewFieldLength;
  const auto key = dictionary::name_key(name);
  const Status status = s_.call(file, op::get_equal, data, length, 2, key);
  *record = FieldRecord::decode(std::span<const std::uint8_t>(data).first(
      std::min<std::size_t>(length, kNewFieldLength)));
  return status;
}

Status Converter::index_by_field(std::uint16_t field_id, IndexRecord* row) {
  std::array<std::uint8_t, IndexRecord::kSize> data{};
  std::uint16_t length = IndexRecord::kSize;
  const auto key = dictionary::id_key(field_id);
  const Status status = s_.call(s_.file(Slot::index), op::get_equal, data, length, 1, key);
  *row = IndexRecord::decode(data);
  return status;
}

Status Converter::update_index(const IndexRecord& row) {
  auto data = row.encode();
  std::uint16_t length = IndexRecord::kSize;
  return s_.call(s_.file(Slot::index), op::update, data, length, 1);
}

Status Converter::insert_index(const IndexRecord& row) {
  auto data = row.encode();
  std::uint16_t length = IndexRecord::kSize;
  return s_.call(s_.file(Slot::index), op::insert, data, length, 1);
}

// The old file read-only on the old-file block, the new one accelerated on
// the new-file block, then the new one's owner.
void Converter::open_work_files(Aside& aside) {
  const std::string& owner = s_.settings().owner;
  if (Status status = old_.open(aside.old, owner, recman::open_mode::read_only); !status.ok()) {
    report_status(cannot_open, aside.message_old, status, true);
  }
  if (Status status = new_.open(aside.live, owner, recman::open_mode::accelerated); !status.ok()) {
    report_status(cannot_open, aside.message_path, status, true);
  }
  if (Status status = new_.set_owner(owner, kOwnerAccessMode); !status.ok()) {
    report_status(cannot_set_owner, aside.message_path, status, true);
  }
}

void Converter::copy_old_records(std::uint16_t record_length,
                                 const std::function<void(std::span<std::uint8_t>)>& fix_up) {
  std::array<std::uint8_t, kRecordBuffer> record{};
  std::int16_t operation = op::get_first;
  for (;;) {
    // A shorter record leaves zeros, not the bytes of the one before, in
    // the rest of the buffer.
    record.fill(0);
    std::uint16_t length = record_length;
    const Status status = s_.call(old_, operation, record, length, 0);
    operation = op::get_next;
    if (status == st::end_of_file) return;
    if (status != st::ok) {
      s_.console().screen(">> Error reading old dictionary, status = " + std::to_string(status.code()) +
                          "\r\n");
      abort_conversion();
    }
    const std::span<std::uint8_t> bytes = std::span<std::uint8_t>(record).first(record_length);
    fix_up(bytes);
    std::uint16_t insert_length = record_length;
    if (Status insert = s_.call(new_, op::insert, bytes, insert_length, 0); !insert.ok()) {
      report_status(inserting, new_path_, insert, true);
    }
  }
}

// INDEX.DDF is moved to index.old and the conversion works on a copy of it,
// so that a failure can put the rows it changed back as they were.
void Converter::move_index_aside() {
  index_ = aside_for("index");
  KeyedFile& index = s_.file(Slot::index);
  if (index.is_open()) index.close();
  if (!rename_file(index_.old, index_.live, index_.message_old, index_.message_path, true)) {
    abort_conversion();
  }
  index_.moved = true;
  if (!recman::copy_keyed_file(s_.caller(), index_.old, index_.live).ok()) {
    s_.console().screen(">> Unable to copy \"" + index_.message_old + "\" to \"" +
                        index_.message_path + "\"\r\n");
    abort_conversion();
  }
  if (s_.open_dictionary_file(Slot::index, "index", false) != st::ok) abort_conversion();
}

bool Converter::convert_field() {
  stage_ = 1;
  field_ = aside_for("field");
  new_path_ = field_.message_path;
  std::array<std::uint8_t, kSpecificationSize> spec{};
  new_.open(field_.live, s_.settings().owner, recman::open_mode::normal);
  std::uint16_t length = kSpecificationSize;
  if (Status status = s_.call(new_, op::stat, spec, length, 0); !status.ok()) {
    new_.close();
    report_status(stats, field_.message_path, status, false);
    return false;
  }
  new_.close();
  if (get_u16(spec, 0) == kNewFieldLength) {
    s_.console().report(">> Dictionary has already been converted\r\n");
    return false;
  }
  if (!rename_file(field_.old, field_.live, field_.message_old, field_.message_path, true)) {
    // Nothing was moved: the dictionary stays as it is, and the run ends.
    s_.close_and_exit(true);
  }
  field_.moved = true;
  move_index_aside();

  change_field_specification(spec);
  if (Status status = KeyedFile::create(s_.caller(), field_.live, spec, kCreateKeyNumber); !status.ok()) {
    report_status(cannot_create, field_.message_path, status, true);
  }
  open_work_files(field_);
  copy_old_records(kNewFieldLength, [](std::span<std::uint8_t> r) {
    r[30] = 0;
    r[31] = 0;
  });

  // The row that describes Qe$Flags.
  std::array<std::uint8_t, kRecordBuffer> last{};
  length = kNewFieldLength;
  if (Status status = s_.call(old_, op::get_last, last, length, 0); !status.ok()) {
    report_status(reading, field_.message_old, status, true);
  }
  const std::uint16_t highest = get_u16(last, 0);
  FieldRecord flags_row;
  if (Status status = field_by_name(old_, "Qe$Dec", &flags_row); !status.ok()) {
    report_status(reading, field_.message_old, status, true);
  }
  flags_row.id = static_cast<std::uint16_t>(highest + 1);
  flags_row.name = dictionary::make_name("Qe$Flags");
  flags_row.type = 1;
  flags_row.offset = static_cast<std::uint16_t>(flags_row.offset + flags_row.size);
  flags_row.size = 2;
  flags_row.decimals = 0;
  flags_row.flags = 0;
  auto row_bytes = flags_row.encode();
  std::uint16_t row_length = kNewFieldLength;
  const Status inserted = s_.call(new_, op::insert, row_bytes, row_length, 0);
  if (inserted != st::ok && inserted != st::duplicate_key) {
    report_status(inserting, field_.message_path, inserted, true);
  }

  // The name index is case-folded and allows duplicates.
  FieldRecord name_field;
  if (Status status = field_by_name(old_, "Qe$Name", &name_field); !status.ok()) {
    report_status(reading, field_.message_old, status, true);
  }
  IndexRecord name_row;
  if (Status status = index_by_field(name_field.id, &name_row); !status.ok()) {
    report_status(reading, "index.ddf", status, true);
  }
  name_row.flags = 0x23;
  if (Status status = update_index(name_row);
      status != st::ok && status != st::duplicate_key) {
    report_status(modifying, "index.ddf", status, true);
  }

  // Index 3: file identifier and name.
  struct Part {
    std::string_view field;
    std::uint16_t segment;
    std::uint16_t flags;
  };
  for (const Part& part : {Part{"Qe$Id", 0, 0x16}, Part{"Qe$Name", 1, 0x22}}) {
    FieldRecord row_field;
    if (Status status = field_by_name(old_, part.field, &row_field); !status.ok()) {
      report_status(reading, field_.message_old, status, true);
    }
    IndexRecord row{row_field.file_id, row_field.id, 3, part.segment, part.flags};
    if (Status status = insert_index(row); !status.ok() && status != st::duplicate_key) {
      report_status(inserting, "index.ddf", status, true);
    }
  }

  old_.close();
  // The new file's writes are committed by its close: a failed close means
  // the copy did not reach the disk.
  if (Status status = new_.close(); !status.ok()) {
    report_status(inserting, field_.message_path, status, true);
  }
  return true;
}

void Converter::convert_user() {
  KeyedFile& field = s_.file(Slot::field);
  FieldRecord flags_field;
  // Without a Qu$Flags row, or without USER.DDF, there is no user table.
  // Any other failure must not pass for that: FIELD.DDF would stand
  // converted beside an old USER.DDF.
  if (Status status = field_by_name(field, "Qu$Flags", &flags_field); !status.ok()) {
    if (status == st::key_not_found) return;
    report_status(reading, "field.ddf", status, true);
  }
  stage_ = 2;
  user_ = aside_for("user");
  new_path_ = user_.message_path;
  if (Status status =
          new_.open(user_.live, s_.settings().owner, recman::open_mode::normal); !status.ok()) {
    if (status == st::file_not_found) return;
    report_status(cannot_open, user_.message_path, status, true);
  }
  std::array<std::uint8_t, kSpecificationSize> spec{};
  std::uint16_t length = kSpecificationSize;
  if (Status status = s_.call(new_, op::stat, spec, length, 0); !status.ok()) {
    report_status(stats, user_.message_path, status, true);
  }
  new_.close();
  if (!rename_file(user_.old, user_.live, user_.message_old, user_.message_path, true)) {
    abort_conversion();  // FIELD.DDF goes back as well
  }
  user_.moved = true;
  change_user_specification(spec);
  if (Status status = KeyedFile::create(s_.caller(), user_.live, spec, kCreateKeyNumber); !status.ok()) {
    report_status(cannot_create, user_.message_path, status, true);
  }
  open_work_files(user_);
  copy_old_records(kNewUserLength, [](std::span<std::uint8_t> r) {
    put_u16(r, kUserFlagsOffset, converted_user_flags(get_u16(r, kUserFlagsOffset)));
  });

  if (Status status = field_by_name(field, "Qu$Flags", &flags_field); !status.ok()) {
    report_status(reading, "field.ddf", status, true);
  }
  flags_field.size = 2;
  auto bytes = flags_field.encode();
  std::uint16_t field_length = kNewFieldLength;
  if (Status status = s_.call(field, op::update, bytes, field_length, 2); !status.ok()) {
    report_status(modifying, "field.ddf", status, true);
  }
  FieldRecord id_field;
  if (Status status = field_by_name(field, "Qu$ID", &id_field); !status.ok()) {
    report_status(reading, "field.ddf", status, true);
  }
  IndexRecord id_row;
  if (Status status = index_by_field(id_field.id, &id_row); !status.ok()) {
    report_status(reading, "index.ddf", status, true);
  }
  id_row.flags = static_cast<std::uint16_t>(id_row.flags | 0x01);
  if (Status status = update_index(id_row);
      status != st::ok && status != st::duplicate_key) {
    report_status(modifying, "index.ddf", status, true);
  }
  old_.close();
  if (Status status = new_.close(); !status.ok()) {
    report_status(inserting, user_.message_path, status, true);
  }
}

void Converter::run() {
  stop_on_leftovers();
  if (s_.file(Slot::field).is_open()) s_.file(Slot::field).close();
  report_and_show("Converting dictionary files . . .\r\n");
  if (convert_field()) {
    if (s_.open_dictionary_file(Slot::field, "field", false) != st::ok) abort_conversion();
    convert_user();
    s_.file(Slot::field).close();
    // field.old goes first: once it is gone the conversion stands.
    delete_file(field_.old, field_.message_old, true);
    field_.moved = false;
    // user.old need not be there; one this run made and could not delete is
    // named as index.old is, or the next run would take it for a leftover
    // of a cut conversion without a word.
    const std::string user_old = user_.old.empty() ? s_.dictionary_path("user.old") : user_.old;
    if (!recman::remove_keyed_file(s_.caller(), user_old).ok() && user_.moved) {
      left_converted(user_old);
    }
    user_.moved = false;
    if (!recman::remove_keyed_file(s_.caller(), index_.old).ok()) left_converted(index_.old);
    index_.moved = false;
    report_and_show(">> Dictionary has been converted to new format.\r\n");
    s_.summary.dictionary_converted = true;
  }
  s_.console().report("\r\n");
  s_.open_dictionary_file(Slot::field, "field", true);
}

}  // namespace

void change_field_specification(std::span<std::uint8_t, 665> spec) {
  put_u16(spec, 0, kNewFieldLength);
  put_u16(spec, 4, 4);
  put_u16(spec, kHeader + 2 * kSegment + 4, 0x23);
  put_segment(spec, 3, 3, 2, 0x16);
  put_segment(spec, 4, 5, 20, 0x22);
  const std::size_t sequence = kHeader + 5 * kSegment;
  spec[sequence] = 0xAC;
  const std::string_view name = "UPPER   ";
  std::copy(name.begin(), name.end(), spec.begin() + static_cast<std::ptrdiff_t>(sequence) + 1);
  for (std::size_t i = sequence + 9; i < sequence + 9 + 256; ++i) {
    if (spec[i] >= 'a' && spec[i] <= 'z') spec[i] = static_cast<std::uint8_t>(spec[i] - 32);
  }
}

void change_user_specification(std::span<std::uint8_t, 665> spec) {
  put_u16(spec, 0, kNewUserLength);
  put_u16(spec, kHeader + 4, 0x05);
}

std::uint16_t converted_user_flags(std::uint16_t word) {
  if ((word & 0x40) != 0) return static_cast<std::uint16_t>((word & 0xBF) | 0x100);
  return static_cast<std::uint16_t>(word & 0xFF);
}

void convert_dictionary_files(Session& session) { Converter(session).run(); }

void stop_on_interrupted_conversion(Session& session) {
  std::string left;
  for (std::string_view base : {"field", "user", "index"}) {
    const std::string path = session.dictionary_path(std::string(base) + ".old");
    // Named as the directory holds it (FIELD.OLD or field.old).
    const std::string name = session.stored_keyed_name(path);
    if (name.empty()) continue;
    const std::string stored = session.dictionary_path(name);
    left += ">> \"" + shown(session.real_path(stored)) + "\" is left from an interrupted conversion.\r\n";
  }
  if (left.empty()) return;
  session.console().screen(left +
                           ">> Put the \".old\" files back as the README says, then run again.\r\n");
  session.close_and_exit(true);
}

}  // namespace lorvik::upgrade
