// One help record file reached through the record manager (a
// recman::KeyedFile): create and open by its name, and the operations loading
// and export use, all with key number 0 unless an open mode is given.  Every
// answer is the record manager's status.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/env.h"
#include "recman/keyed_file.h"
#include "recman/recman.h"
#include "recman/status.h"

namespace lorvik::msgbank {

// The longest file name the key buffer carries (without its zero byte).
inline constexpr std::size_t kMaxNameLength = recman::kMaxPathLength;

class HelpFile {
 public:
  HelpFile(recman::Caller& record_manager, std::string_view name);

  recman::Status create();
  recman::Status open(std::int8_t mode);
  recman::Status close();
  bool is_open() const { return file_.is_open(); }

  // Reads into `buffer`; `length` is set to the length of the record read.
  recman::Status get_equal(std::int32_t number, std::span<std::uint8_t> buffer,
                           std::uint16_t& length);
  recman::Status get_first(std::span<std::uint8_t> buffer, std::uint16_t& length);
  recman::Status get_next(std::span<std::uint8_t> buffer, std::uint16_t& length);

  recman::Status insert(std::span<const std::uint8_t> record);
  recman::Status update(std::span<const std::uint8_t> record);  // the record last read

  // What stat says the file holds: its records, and the entries of its key
  // (one per record in a sound file: the key allows no duplicates).
  recman::Status count_records(std::uint32_t& records, std::uint32_t& key_entries);

 private:
  recman::Caller& record_manager_;
  std::string name_;
  recman::KeyedFile file_;
};

// " Error Opening HELP.HLP.  Mervane Status = 12": a record manager failure
// as both directions report it.  `operation` is "Opening ", "Closing ",
// "Reading " or "Creating ".
void report_record_manager_error(platform::Console& console, std::string_view operation,
                                 std::string_view name, recman::Status status);

}  // namespace lorvik::msgbank
