#include "mervane/request_block.h"

#include "platform/bytes.h"

namespace lorvik::mervane {

namespace {

platform::FarAddress address_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return platform::FarAddress{platform::get_u16(bytes, at), platform::get_u16(bytes, at + 2)};
}

// The largest span a far address can reach in one segment window.
constexpr std::size_t kWindow = 0x10000;

}  // namespace

std::optional<RequestBlockView> read_request_block(const platform::FarMemory& memory,
                                                   platform::FarAddress at,
                                                   std::uint16_t process_id) {
  const std::span<const std::uint8_t> block = memory.reach(at, kRequestBlockSize);
  if (block.size() < kRequestBlockSize || platform::get_u16(block, 26) != kInterfaceId) {
    return std::nullopt;
  }
  RequestBlockView view;
  view.block = at;
  view.status_word = address_at(block, 22);
  Request& r = view.request;
  r.data = memory.reach(address_at(block, 0), kWindow);
  r.data_length = platform::get_u16(block, 4);
  r.position = memory.reach(address_at(block, 10), kPositionBlockSize);
  r.operation = static_cast<std::int16_t>(platform::get_u16(block, 14));
  r.key = memory.reach(address_at(block, 16), block[20]);
  r.key_number = static_cast<std::int8_t>(block[21]);
  r.process_id = process_id;
  return view;
}

void write_reply(platform::FarMemory& memory, const RequestBlockView& view, const Reply& reply) {
  memory.write_word(view.status_word, static_cast<std::uint16_t>(reply.status));
  memory.write_word(platform::FarAddress{static_cast<std::uint16_t>(view.block.offset + 4),
                                         view.block.segment},
                    reply.data_length);
}

}  // namespace lorvik::mervane
