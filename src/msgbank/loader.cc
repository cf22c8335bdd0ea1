#include "msgbank/loader.h"

#include <array>
#include <memory>
#include <optional>

#include "msgbank/command_line.h"
#include "msgbank/help_file.h"
#include "msgbank/help_record.h"
#include "msgbank/help_text.h"
#include "platform/byte_io.h"
#include "platform/bytes.h"
#include "recman/file_specification.h"

namespace lorvik::msgbank {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

// Y or N from the console; anything else is passed over, and the end of the
// input counts as N.
bool operator_says_yes(platform::Console& console) {
  for (;;) {
    const int c = console.read_char();
    if (c < 0 || c == 'N' || c == 'n') return false;
    if (c == 'Y' || c == 'y') return true;
  }
}

// How many records the help record file holds, as stat answers it through
// an open of its own; nullopt when that cannot be had.  A load that met a
// record manager failure reports this rather than its own count: a failing
// commit of an accelerated batch takes acknowledged inserts with it.
std::optional<std::uint32_t> records_held(recman::Caller& record_manager, const std::string& name) {
  HelpFile help(record_manager, name);
  if (!help.open(recman::open_mode::read_only).ok()) return std::nullopt;
  std::uint32_t records = 0;
  std::uint32_t key_entries = 0;
  const recman::Status status = help.count_records(records, key_entries);
  help.close();
  if (!status.ok()) return std::nullopt;
  return records;
}

// Creates the help record file afresh and opens it for loading.
bool create_and_open(HelpFile& help, platform::Console& console, const std::string& name) {
  recman::Status status = help.create();
  if (status != recman::status::ok) {
    report_record_manager_error(console, "Creating ", name, status);
    return false;
  }
  status = help.open(recman::open_mode::accelerated);
  if (status != recman::status::ok) {
    report_record_manager_error(console, "Opening ", name, status);
    return false;
  }
  return true;
}

// Opens (and, as the mode says, creates) the help record file.  On success
// the mode is create or no_create.
bool prepare_help_file(HelpFile& help, LoadMode& mode, platform::Console& console,
                       const std::string& name) {
  if (mode == LoadMode::create) return create_and_open(help, console, name);

  recman::Status status = help.open(recman::open_mode::accelerated);
  if (mode == LoadMode::no_create) {
    if (status == recman::status::ok) return true;
    report_record_manager_error(console, "Opening ", name, status);
    return false;
  }
  if (status == recman::status::file_not_found) {
    mode = LoadMode::create;
    return create_and_open(help, console, name);
  }
  if (status != recman::status::ok) {
    report_record_manager_error(console, "Opening ", name, status);
    return false;
  }
  console.write(name + " already exists. Replace? (Y/N) ");
  const bool replace = operator_says_yes(console);
  console.write("\r\n");
  if (!replace) {
    mode = LoadMode::no_create;
    return true;
  }
  mode = LoadMode::create;
  status = help.close();
  if (status != recman::status::ok) {
    report_record_manager_error(console, "Closing ", name, status);
    return false;
  }
  return create_and_open(help, console, name);
}

// Stores each message: inserted into a new file; in an existing one inserted,
// or replacing the stored message of the same number.
class RecordStore final : public MessageStore {
 public:
  RecordStore(HelpFile& help, LoadMode mode, platform::Console& console)
      : help_(help), mode_(mode), console_(console) {}

  void begin_message(std::int32_t number) override {
    number_ = number;
    exists_ = false;
    if (mode_ == LoadMode::no_create) {
      std::uint16_t length = 0;
      exists_ = help_.get_equal(number, lookup_, length) == recman::status::ok;
    }
  }

  bool store_message(std::span<const std::uint8_t> record) override {
    // The record found by the look-up is still the current one: no other
    // operation came between.
    const bool replace = exists_;
    const recman::Status status = replace ? help_.update(record) : help_.insert(record);
    if (status == recman::status::ok) return true;
    failed_ = true;
    console_.write(std::string(replace ? " Error:   Couldn't update message "
                                       : " Error:   Couldn't insert message ") +
                   std::to_string(number_) + ".  Mervane Status = " + std::to_string(status.code()) +
                   "\r\n");
    return false;
  }

 private:
  HelpFile& help_;
  LoadMode mode_;
  platform::Console& console_;
  std::int32_t number_ = 0;
  bool exists_ = false;
  bool failed_ = false;

 public:
  bool failed() const { return failed_; }
  std::array<std::uint8_t, kMaxRecordLength> lookup_{};
};

}  // namespace

int load_help_text(const std::vector<std::string>& parameters, const std::string& input_name,
                   platform::Env& env, platform::Console& console,
                   recman::Caller& record_manager) {
  Naming naming = name_output(parameters, input_name, Direction::load);
  if (!naming.error.empty()) {
    console.write(naming.error);
    return kFailure;
  }
  const std::string& output_name = naming.output_name;

  std::unique_ptr<platform::ReadableFile> text_file;
  if (!env.open_read(input_name, &text_file).is_ok()) {
    console.write(" Error:   Couldn't open " + input_name + "\r\n");
    return kFailure;
  }
  if (platform::names_same_file(env, input_name, output_name)) {
    console.write(" Error:   Couldn't create " + output_name + "\r\n");
    return kFailure;
  }
  HelpFile help(record_manager, output_name);
  LoadMode mode = naming.mode;
  if (!prepare_help_file(help, mode, console, output_name)) {
    if (help.is_open()) help.close();
    return kFailure;
  }
  console.write("\r\n Converting " + input_name + " to " + output_name + "...\r\n");
  // What an existing file held before: after a failure, what it gained is
  // what this run can be sure it stored.
  const std::optional<std::uint32_t> held_before =
      mode == LoadMode::create ? std::optional<std::uint32_t>(0)
                               : records_held(record_manager, output_name);

  TextTotals totals;
  TextOutcome outcome;
  bool store_failed = false;
  {
    platform::ByteReader reader(*text_file);
    RecordStore store(help, mode, console);
    outcome = read_help_text(reader, console, store, totals);
    store_failed = store.failed();
  }
  text_file.reset();
  if (outcome == TextOutcome::read_failed) {
    console.write(" Error:   Couldn't read " + input_name + "\r\n");
  }
  if (outcome == TextOutcome::first_number_malformed) {
    console.write(" 0 record(s) inserted into " + output_name + "\r\n");
  }
  bool closed = true;
  const recman::Status status = help.close();
  if (status != recman::status::ok) {
    report_record_manager_error(console, "Closing ", output_name, status);
    closed = false;
  }
  if (outcome == TextOutcome::first_number_malformed) return kFailure;

  std::optional<std::uint64_t> stored = totals.stored;
  if (store_failed || !closed) {
    // Counted from the file: the new records it holds (an update that stayed
    // cannot be told from one that was lost, and is not claimed).
    const std::optional<std::uint32_t> held = records_held(record_manager, output_name);
    stored.reset();
    if (held && held_before && *held >= *held_before) {
      stored = std::min<std::uint64_t>(totals.stored, *held - *held_before);
    }
  }
  if (stored) {
    console.write("\r\n" + std::to_string(*stored) + " record(s) were inserted into " +
                  output_name + "\r\n");
  }
  if (totals.warnings > 0) console.write("Warnings: " + std::to_string(totals.warnings) + "\r\n");
  return outcome == TextOutcome::finished && closed ? kSuccess : kFailure;
}

}  // namespace lorvik::msgbank
