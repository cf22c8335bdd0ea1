// A DOS machine that hands every interrupt on to another one and writes down
// each record manager request on its way: operation, table, key number, data
// length and key, so that tests can compare the calls a run makes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_machine.h"

namespace lorvik::translator::testing {

struct RecordedCall {
  std::int16_t operation = 0;
  std::string table;  // "FILE", "FIELD", ... by the path its position block was opened with
  std::int8_t key_number = 0;
  std::uint16_t data_length = 0;
  std::vector<std::uint8_t> key;   // the key buffer as passed
  std::vector<std::uint8_t> data;  // the data buffer as passed
};

class RecordingMachine final : public platform::DosMachine {
 public:
  explicit RecordingMachine(platform::DosMachine& inner) : inner_(inner) {}

  platform::FarAddress get_vector(std::uint8_t number) override {
    return inner_.get_vector(number);
  }
  platform::InterruptHandler hook(std::uint8_t number, platform::FarAddress entry,
                                  platform::InterruptHandler handler) override {
    return inner_.hook(number, entry, std::move(handler));
  }
  platform::DosVersion get_version() override { return inner_.get_version(); }
  bool interrupt(std::uint8_t number, platform::Registers& regs) override;
  platform::FarMemory& memory() override { return inner_.memory(); }

  const std::vector<RecordedCall>& calls() const { return calls_; }
  // One line per call, e.g. "open FIELD dict\field.ddf owner=Tz9.w#Pk",
  // "get_equal FILE k1 len=97 Customers", "get_next FIELD k1", "close INDEX".
  std::vector<std::string> summary() const;

 private:
  platform::DosMachine& inner_;
  std::vector<RecordedCall> calls_;
  std::map<const std::uint8_t*, std::string> tables_;  // position block -> table
};

}  // namespace lorvik::translator::testing
