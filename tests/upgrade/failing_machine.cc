/*
 * Recognises record manager requests among the interrupts, decodes each from memory and notes it
 * before deciding who answers. The list therefore holds the failed request too, while the callback
 * runs only after requests that the inner machine has handled. Position block addresses link later
 * requests to the path given at open.
 */
#include "failing_machine.h"

#include <algorithm>

#include "mervane/request_block.h"
#include "platform/bytes.h"
#include "recman/interface.h"
#include "recman/recman.h"

namespace lorvik::upgrade::testing {

bool FailingMachine::interrupt(std::uint8_t number, platform::Registers& regs) {
  namespace iface = recman::interface;
  const bool request = number == iface::kRequestVector ||
                       (number == iface::kMultiplexVector &&
                        (regs.ax == iface::kFirstRequest || regs.ax == iface::kLaterRequest));
  if (!request) return inner_.interrupt(number, regs);
  const auto view = mervane::read_request_block(memory(), platform::FarAddress{regs.dx, regs.ds});
  // A block that cannot be read is passed on uncounted, so it does not shift the number of the
  // request to fail.
  if (!view) return inner_.interrupt(number, regs);
  const mervane::Request& r = view->request;
  ++count_;
  std::string path;
  if (r.operation == recman::op::open || r.operation == recman::op::create ||
      r.operation == recman::op::rename_file || r.operation == recman::op::remove_file ||
      r.operation == recman::op::copy_file) {
    path = std::string(platform::until_nul(r.key));
    // Noted before the outcome is known; a later open on the same block replaces the path.
    if (r.operation == recman::op::open) opened_[r.position.data()] = path;
  } else if (const auto it = opened_.find(r.position.data()); it != opened_.end()) {
    path = it->second;
  }
  // The stated length may exceed the buffer, so the smaller one bounds the copy, taken before a
  // reply can overwrite the data.
  const std::size_t length = std::min<std::size_t>(r.data_length, r.data.size());
  seen_.push_back({r.operation, r.key_number, path,
                   std::vector<std::uint8_t>(r.data.begin(), r.data.begin() + length)});
  if (count_ != fail_at_) {
    const bool handled = inner_.interrupt(number, regs);
    if (after_request_) after_request_(seen_);
    return handled;
  }
  // A close that fails still ends the open (its handle does not outlive the
  // run); every other failing request changes nothing.
  if (r.operation == recman::op::close) inner_.interrupt(number, regs);
  mervane::Reply reply;
  reply.status = status_;
  reply.data_length = 0;
  mervane::write_reply(memory(), *view, reply);
  if (number == iface::kMultiplexVector) {
    regs.set_al(0);  // taken
    if (regs.ax == iface::kFirstRequest) regs.bx = 0x7777;  // a process id of its own
  }
  return true;
}

}  // namespace lorvik::upgrade::testing
