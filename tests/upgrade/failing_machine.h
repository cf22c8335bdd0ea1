// A DOS machine that hands every interrupt on to another one, counts the
// record manager requests on their way, writes down each one's operation,
// and answers the k-th request itself with a failing status instead of
// handing it on (a close is carried out and then answered as failed).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_machine.h"

namespace lorvik::upgrade::testing {

struct SeenRequest {
  std::int16_t operation;
  std::int8_t key_number;
  std::string path;                // the file the position block was opened with (create,
                                   // rename, remove, copy: its name)
  std::vector<std::uint8_t> data;  // the data buffer up to the data length
};

class FailingMachine final : public platform::DosMachine {
 public:
  // fail_at: the number of the request to fail, from 1 (0: none).
  FailingMachine(platform::DosMachine& inner, int fail_at, std::int16_t status)
      : inner_(inner), fail_at_(fail_at), status_(status) {}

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

  // Called after each request handed on, with every request seen so far.
  void after_request(std::function<void(const std::vector<SeenRequest>&)> call) {
    after_request_ = std::move(call);
  }

  int requests() const { return count_; }
  const std::vector<SeenRequest>& seen() const { return seen_; }

 private:
  platform::DosMachine& inner_;
  int fail_at_;
  std::int16_t status_;
  int count_ = 0;
  std::vector<SeenRequest> seen_;
  std::map<const std::uint8_t*, std::string> opened_;  // position block -> path
  std::function<void(const std::vector<SeenRequest>&)> after_request_;
};

}  // namespace lorvik::upgrade::testing
