// One request to the record manager, as decoded from the caller's 28-byte
// request block.  The buffers are exactly the bytes the caller mapped at the
// addresses in the block (never more), so the engine cannot reach past them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "recman/status.h"

namespace lorvik::mervane {

struct Request {
  std::int16_t operation = 0;
  std::span<std::uint8_t> position;  // the 128-byte position block
  std::span<std::uint8_t> data;      // the data buffer, as far as it is mapped
  std::uint16_t data_length = 0;     // the length the caller passed
  std::span<std::uint8_t> key;       // the key buffer, as far as it is mapped (at most 255)
  std::int8_t key_number = 0;
  std::uint16_t process_id = 0;      // the multi-user identifier; 0 for a single-user request
};

struct Reply {
  std::int16_t status = 0;
  std::uint16_t data_length = 0;  // the length to write back into the request block
  // The request met a lock held by another process and changed nothing: the
  // multi-user entry answers "not taken" and the caller waits and tries again.
  bool not_taken = false;
  std::string locked_file{};  // with not_taken: the host path of the file whose lock it met
};

// Puts `answer` into the caller's data buffer, cut to the data length the
// caller passed (which the buffer is known to hold), and sets the reply's
// length: answers ok, or data_buffer_short when some of it was cut.
inline recman::Status put_answer(std::span<const std::uint8_t> answer, const Request& request,
                                 Reply& reply) {
  const std::size_t n = std::min<std::size_t>(request.data_length, answer.size());
  if (n) std::memcpy(request.data.data(), answer.data(), n);
  reply.data_length = static_cast<std::uint16_t>(n);
  return n < answer.size() ? recman::status::data_buffer_short : recman::status::ok;
}

}  // namespace lorvik::mervane
