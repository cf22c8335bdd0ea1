/*
 * Turns a request block in far memory into a Request whose spans point straight at the caller's
 * mapped memory, and later carries a Reply back. The view remembers where the block and status
 * word lie, so write_reply needs no second decoding of the block.
 */
#include "mervane/request_block.h"

#include "platform/bytes.h"

namespace lorvik::mervane {

namespace {

// A far address is stored as its offset word, then its segment word two bytes on.
platform::FarAddress address_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return platform::FarAddress{platform::get_u16(bytes, at), platform::get_u16(bytes, at + 2)};
}

// The largest span a far address can reach in one segment window.
constexpr std::size_t kWindow = 0x10000;

namespace block = recman::interface::block;

}  // namespace

std::optional<RequestBlockView> read_request_block(const platform::FarMemory& memory,
                                                   platform::FarAddress at,
                                                   std::uint16_t process_id) {
  const std::span<const std::uint8_t> b = memory.reach(at, kRequestBlockSize);
  // The size test must come first: a short span has no identifier to read.
  if (b.size() < kRequestBlockSize || platform::get_u16(b, block::interface_id) != kInterfaceId) {
    return std::nullopt;
  }
  RequestBlockView view;
  view.block = at;
  view.status_word = address_at(b, block::status_address);
  Request& r = view.request;
  // Asks for the whole window, not data_length, so the span may be longer or shorter than the
  // length passed.
  r.data = memory.reach(address_at(b, block::data_address), kWindow);
  r.data_length = platform::get_u16(b, block::data_length);
  r.position = memory.reach(address_at(b, block::position_address), kPositionBlockSize);
  r.operation = static_cast<std::int16_t>(platform::get_u16(b, block::operation));
  r.key = memory.reach(address_at(b, block::key_address), b[block::key_length]);
  r.key_number = static_cast<std::int8_t>(b[block::key_number]);
  r.process_id = process_id;
  return view;
}

void write_reply(platform::FarMemory& memory, const RequestBlockView& view, const Reply& reply) {
  memory.write_word(view.status_word, static_cast<std::uint16_t>(reply.status));
  // The sum is cut to 16 bits, so it wraps inside the block's segment.
  memory.write_word(platform::FarAddress{static_cast<std::uint16_t>(view.block.offset +
                                                                    block::data_length),
                                         view.block.segment},
                    reply.data_length);
}

}  // namespace lorvik::mervane
