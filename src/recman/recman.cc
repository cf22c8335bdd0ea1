/*
 * Carries one record manager request from C++ spans to a software interrupt and back. The buffers
 * are mapped into far memory, their addresses are packed into a request block, and the block's own
 * address travels in DS:DX. A Caller finds out once whether multi-user mode is active, then keeps
 * that answer and its process identifier for later requests. The status and data length are read
 * from the mapped memory after the interrupt returns.
 */
#include "recman/recman.h"

#include <algorithm>
#include <array>

#include "platform/bytes.h"
#include "platform/dos_machine.h"
#include "recman/interface.h"

namespace lorvik::recman {

namespace {

using namespace interface;

using RequestBlock = std::array<std::uint8_t, kRequestBlockSize>;
namespace block = interface::block;

void put_address(RequestBlock& block, std::size_t at, platform::FarAddress address) {
  platform::put_u16(block, at, address.offset);
  platform::put_u16(block, at + 2, address.segment);
}

}  // namespace

Caller::Caller(const CallPolicy& policy, platform::DosMachine& machine)
    : policy_(policy), machine_(machine) {}

Status Caller::record_manager_call(std::int16_t operation, PositionBlock& position,
                                         std::span<std::uint8_t> data,
                                         std::uint16_t& data_length,
                                         std::span<std::uint8_t> key, std::int8_t key_number) {
  // Only the offset of the vector is compared, not its segment. A policy that skips this test
  // relies on the check for an unanswered interrupt further down.
  if (policy_.resident_test_every_call &&
      machine_.get_vector(kRequestVector).offset != kResidentEntryOffset) {
    return status::not_resident;
  }

  if (!multi_user_checked_) {
    // Set before the test, so the question is asked once per Caller whatever the outcome. Below
    // DOS 3 the interrupt is not issued and single-user mode stays.
    multi_user_checked_ = true;
    if (machine_.get_version().major >= 3) {
      platform::Registers regs;
      regs.ax = kPresenceTest;
      machine_.interrupt(kMultiplexVector, regs);
      multi_user_ = regs.al() == kPresenceAnswer;
    }
  }

  // The request block and the status word live here for this one call; the
  // caller's buffers are lent to far memory for as long.
  RequestBlock block{};
  std::array<std::uint8_t, 2> status_word{};
  // The scope must outlive the interrupt and the reads of the results, since the block refers to
  // the buffers by these far addresses.
  platform::FarMemory::Scope scope(machine_.memory());
  const platform::FarAddress data_at = scope.map(data);
  const platform::FarAddress position_at = scope.map(position);
  const platform::FarAddress key_at = scope.map(key);
  const platform::FarAddress status_at = scope.map(status_word);
  const platform::FarAddress block_at = scope.map(block);

  put_address(block, block::data_address, data_at);
  platform::put_u16(block, block::data_length, data_length);
  // With the position block at offset 0x0100, this address has offset 0x0126 in the same segment.
  put_address(block, block::position_extra_address,
              platform::FarAddress{static_cast<std::uint16_t>(position_at.offset + kPositionExtraOffset),
                                   position_at.segment});
  put_address(block, block::position_address, position_at);
  platform::put_u16(block, block::operation, static_cast<std::uint16_t>(operation));
  put_address(block, block::key_address, key_at);
  block[block::key_length] = kKeyBufferLength;
  // The cast keeps the bit pattern of negative numbers: -1 is stored as 0xFF.
  block[block::key_number] = static_cast<std::uint8_t>(key_number);
  put_address(block, block::status_address, status_at);
  platform::put_u16(block, block::interface_id, kInterfaceId);

  bool answered = false;
  if (!multi_user_) {
    platform::Registers regs;
    regs.ds = block_at.segment;
    regs.dx = block_at.offset;
    answered = machine_.interrupt(kRequestVector, regs);
  } else {
    // The same block is sent again until AL comes back 0. Registers are built afresh each round,
    // because the interrupt may have changed them.
    for (;;) {
      platform::Registers regs;
      regs.ax = process_id_ == 0 ? kFirstRequest : kLaterRequest;
      regs.bx = process_id_;
      regs.ds = block_at.segment;
      regs.dx = block_at.offset;
      answered = machine_.interrupt(kMultiplexVector, regs);
      if (answered && regs.al() == 0) {
        // The first accepted request returns the identifier in BX; later requests send it back.
        // Until then every retry remains a first request with BX 0.
        if (process_id_ == 0) process_id_ = regs.bx;
        break;
      }
      if (!answered) break;
      platform::Registers wait;
      wait.ax = kWait;
      machine_.interrupt(kWaitVector, wait);
    }
  }
  // Without a routine on the vector nothing performed the request (a caller
  // that skips the vector test may get here): it must not look like success.
  if (!answered) return status::not_resident;

  const Status result{static_cast<std::int16_t>(platform::get_u16(status_word, 0))};
  // Under the DEFTRANS policy an end_of_file leaves the caller's length as passed, while
  // data_buffer_short still updates it. The other two policies copy it after any answered request.
  if (policy_.copy_length_always || result == status::ok ||
      result == status::data_buffer_short) {
    data_length = platform::get_u16(block, block::data_length);
  }
  return result;
}

// With the DEFTRANS policy 4090 is passed whatever the span's size; with the MSGBANK policy a
// 512-byte span passes 512.
Status Caller::record_manager_call_fixed(std::int16_t operation, PositionBlock& position,
                                               std::span<std::uint8_t> data,
                                               std::span<std::uint8_t> key,
                                               std::int8_t key_number) {
  // A program without a fixed length of its own passes its buffer's size.
  std::uint16_t length = policy_.fixed_length != 0
                             ? policy_.fixed_length
                             : static_cast<std::uint16_t>(std::min<std::size_t>(data.size(), 0xFFFF));
  return record_manager_call(operation, position, data, length, key, key_number);
}

}  // namespace lorvik::recman
