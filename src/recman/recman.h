// The record manager call interface: the one routine through which DEFTRANS,
// UPGRADE and MSGBANK reach every keyed file.
//
//   Caller rm(kMsgbankPolicy, mervane::resident_machine());
//   PositionBlock pos{};                       // zeroed before the open
//   std::uint16_t len = ...;
//   Status st = rm.record_manager_call(op::open, pos, owner, len, path, 0);
//
// Programs reach a keyed file through KeyedFile (recman/keyed_file.h), which
// keeps the position block and key buffer and makes these calls.
//
// The buffers are spans so that the record manager knows their real sizes:
// a data length beyond the data buffer is refused with a status and nothing is
// read or written past the end of any buffer.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "recman/interface.h"
#include "recman/status.h"

namespace lorvik::platform {
class DosMachine;
}

namespace lorvik::recman {

using PositionBlock = std::array<std::uint8_t, interface::kPositionBlockLength>;

// Operation codes (recman::op) and open modes (recman::open_mode) are in
// interface.h, shared with the record manager's side.

// What differs between the three programs' copies of the call routine.
struct CallPolicy {
  bool resident_test_every_call;  // step 1 on every call (DEFTRANS, MSGBANK)
  bool copy_length_always;        // copy the length back after every call
  std::uint16_t fixed_length;     // data length of call_fixed; 0: no such form
};

inline constexpr CallPolicy kDeftransPolicy{true, false, 4090};
inline constexpr CallPolicy kUpgradePolicy{false, true, 4096};
inline constexpr CallPolicy kMsgbankPolicy{true, true, 0};

class Caller {
 public:
  Caller(const CallPolicy& policy, platform::DosMachine& machine);

  // One request; the status the record manager answered (20 when it is not
  // resident).  data_length: in, the length to pass; out, the length the
  // record manager reports (copied back as the policy says).
  Status record_manager_call(std::int16_t operation, PositionBlock& position,
                                   std::span<std::uint8_t> data, std::uint16_t& data_length,
                                   std::span<std::uint8_t> key, std::int8_t key_number);

  // The same with the policy's fixed data length; the returned length is
  // discarded.
  Status record_manager_call_fixed(std::int16_t operation, PositionBlock& position,
                                         std::span<std::uint8_t> data,
                                         std::span<std::uint8_t> key, std::int8_t key_number);

  // Program-wide state of the multi-user test (for tests and diagnostics).
  bool multi_user_checked() const { return multi_user_checked_; }
  bool multi_user() const { return multi_user_; }
  std::uint16_t process_id() const { return process_id_; }

 private:
  CallPolicy policy_;
  platform::DosMachine& machine_;
  bool multi_user_checked_ = false;
  bool multi_user_ = false;
  std::uint16_t process_id_ = 0;
};

}  // namespace lorvik::recman
