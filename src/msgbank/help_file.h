// One help record file reached through the record manager: its position
// block, its name as the key buffer of open and create, and the operations
// loading and export use, all with key number 0 unless an open mode is given.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "recman/recman.h"

namespace lorvik::msgbank {

// The longest file name the key buffer carries (with its zero byte).
inline constexpr std::size_t kMaxNameLength = 254;

class HelpFile {
 public:
  HelpFile(recman::Caller& record_manager, std::string_view name);

  std::int16_t create();
  std::int16_t open(std::int8_t mode);
  std::int16_t close();
  bool is_open() const { return open_; }

  // Reads into `buffer`; `length` is set to the length of the record read.
  std::int16_t get_equal(std::int32_t number, std::span<std::uint8_t> buffer,
                         std::uint16_t& length);
  std::int16_t get_first(std::span<std::uint8_t> buffer, std::uint16_t& length);
  std::int16_t get_next(std::span<std::uint8_t> buffer, std::uint16_t& length);

  std::int16_t insert(std::span<const std::uint8_t> record);
  std::int16_t update(std::span<const std::uint8_t> record);  // the record last read

 private:
  std::int16_t call(std::int16_t operation, std::span<std::uint8_t> data,
                    std::uint16_t& length, std::span<std::uint8_t> key, std::int8_t key_number);
  std::int16_t write(std::int16_t operation, std::span<const std::uint8_t> record);

  recman::Caller& record_manager_;
  recman::PositionBlock position_{};
  std::vector<std::uint8_t> name_;  // zero-terminated
  bool name_fits_;
  std::array<std::uint8_t, 255> key_{};
  std::vector<std::uint8_t> write_buffer_;
  bool open_ = false;
};

// " Error Opening HELP.HLP.  Mervane Status = 12": a record manager failure
// as both directions report it.  `operation` is "Opening ", "Closing ",
// "Reading " or "Creating ".
void report_record_manager_error(platform::Console& console, std::string_view operation,
                                 std::string_view name, std::int16_t status);

}  // namespace lorvik::msgbank
