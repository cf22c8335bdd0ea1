// The record manager's side of the 28-byte request block: reading a request
// out of far memory, and writing the status word and the data length back.
//
// The block's layout is recman::interface::block (docs/request-block.md).
//
// Every buffer of the decoded request is only what is really mapped at its
// address, so the engine cannot reach past a caller's buffer whatever the
// block says.
#pragma once

#include <cstdint>
#include <optional>

#include "mervane/request.h"
#include "platform/dos_machine.h"
#include "recman/interface.h"

namespace lorvik::mervane {

using recman::interface::kInterfaceId;
using recman::interface::kRequestBlockSize;
inline constexpr std::size_t kPositionBlockSize = recman::interface::kPositionBlockLength;

// A request block found in far memory.
struct RequestBlockView {
  platform::FarAddress block;        // where the block itself lies
  platform::FarAddress status_word;  // where the status goes
  Request request;
};

// Reads the block at `at`.  nullopt when the 28 bytes are not all mapped
// there or the interface identifier is not 0x6176: such a block cannot be
// answered.  The spans of the request are cut to what is mapped: the data
// buffer as far as it is mapped at its address, the position block to at most
// 128 bytes, the key buffer to at most its length byte.  data_length is the
// length the caller passed, even when it is more than the data span holds.
std::optional<RequestBlockView> read_request_block(const platform::FarMemory& memory,
                                                   platform::FarAddress at,
                                                   std::uint16_t process_id = 0);

// Writes the reply: the status into the caller's status word (when it is
// mapped) and the data length into the block.
void write_reply(platform::FarMemory& memory, const RequestBlockView& view, const Reply& reply);

}  // namespace lorvik::mervane
