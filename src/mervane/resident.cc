#include "mervane/resident.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "mervane/engine.h"
#include "mervane/request_block.h"
#include "platform/env.h"
#include "recman/interface.h"

namespace lorvik::mervane {

namespace {

using namespace recman::interface;

using Clock = std::chrono::steady_clock;

// The notices of a wait for another process's lock: the first when the
// request has waited kFirstLockNotice, then one every kLockNoticeEvery.  A
// machine is one program's, which waits for one request at a time (and
// asks with a new process identifier until its first request is taken).
class LockWait {
 public:
  // The name with its control bytes as '.', so that a name on the disk never
  // acts as a terminal command.
  static std::string shown(std::string name) {
    for (char& c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '.';
    }
    return name;
  }

  void met(const std::string& file, Clock::time_point now, platform::Console& notices) {
    if (!waiting_ || file != file_) {
      waiting_ = true;
      noticed_ = false;
      file_ = file;
      since_ = now;
      return;
    }
    if (now < (noticed_ ? last_notice_ + kLockNoticeEvery : since_ + kFirstLockNotice)) return;
    noticed_ = true;
    last_notice_ = now;
    notices.write("waiting for " + shown(file_) + ", which another program holds\n");
  }
  void ended() { waiting_ = false; }

 private:
  bool waiting_ = false;
  bool noticed_ = false;
  std::string file_;
  Clock::time_point since_;
  Clock::time_point last_notice_;
};

// The state of one loaded record manager, shared by its entry routines.
struct ResidentState {
  platform::DosMachine* machine;
  RequestExecutor execute;
  ResidentOptions options;
  platform::InterruptHandler previous_multiplex;
  std::uint16_t last_process_id = 0;
  LockWait lock_wait;

  // Performs the request at DS:DX; false when it met another process's lock
  // and nothing was done.
  bool perform(const platform::Registers& regs, std::uint16_t process_id) {
    platform::FarMemory& memory = machine->memory();
    const std::optional<RequestBlockView> view =
        read_request_block(memory, platform::FarAddress{regs.dx, regs.ds}, process_id);
    if (!view) return true;  // no block there to answer
    const Reply reply = execute(view->request);
    if (reply.not_taken) {
      lock_wait.met(reply.locked_file, options.clock ? options.clock() : Clock::now(),
                    options.notices ? *options.notices : platform::Console::standard_error());
      return false;
    }
    lock_wait.ended();
    write_reply(memory, *view, reply);
    return true;
  }

  // Identifiers run from 1 to 0xFFFF; the next increment wraps to 0, which marks single-user
  // requests, so it becomes 1 instead.
  std::uint16_t new_process_id() {
    if (++last_process_id == 0) last_process_id = 1;
    return last_process_id;
  }

  void multiplex(platform::Registers& regs) {
    if (regs.ax == kLoadedTest && regs.bx == 0) {
      regs.set_al(0xFF);
      regs.bx = kResidentFlags;
      return;
    }
    if (options.multi_user) {
      switch (regs.ax) {
        case kPresenceTest:
          regs.set_al(kPresenceAnswer);
          return;
        case kFirstRequest:
        case kLaterRequest: {
          const std::uint16_t id = regs.ax == kFirstRequest ? new_process_id() : regs.bx;
          if (perform(regs, id)) {
            regs.set_al(0);
            regs.bx = id;
          } else {
            // BX stays as the caller set it; only a taken request reports its identifier.
            regs.set_al(1);
          }
          return;
        }
        default:
          break;
      }
    }
    // Without the multi-user option, its functions are handed on too.
    if (previous_multiplex) previous_multiplex(regs);
  }
};

}  // namespace

void install_resident(platform::DosMachine& machine, RequestExecutor execute,
                      ResidentOptions options) {
  // Every handler holds a share of the state, so it outlives this call for as long as one of them
  // stays hooked.
  auto state = std::make_shared<ResidentState>();
  state->machine = &machine;
  state->execute = std::move(execute);
  state->options = options;

  const std::span<std::uint8_t> resident =
      machine.memory().allocate_permanent(kResidentSegment, 0x40);
  // The signature word needs 0x20 + 2 = 0x22 bytes; with fewer it is left out, but the vectors are
  // still hooked.
  if (resident.size() >= kSignatureOffset + 2u) {
    const std::uint16_t signature =
        options.multi_user ? kMultiUserSignature : kSingleUserSignature;
    resident[kSignatureOffset] = static_cast<std::uint8_t>(signature & 0xFF);
    resident[kSignatureOffset + 1] = static_cast<std::uint8_t>(signature >> 8);
  }

  const platform::FarAddress entry{kResidentEntryOffset, kResidentSegment};
  machine.hook(kRequestVector, entry, [state](platform::Registers& regs) {
    // A single-user request is always taken: a lock held elsewhere is waited
    // out here rather than handed back.
    while (!state->perform(regs, 0)) std::this_thread::sleep_for(state->options.wait);
  });
  state->previous_multiplex =
      machine.hook(kMultiplexVector, platform::FarAddress{0x0100, kResidentSegment},
                   [state](platform::Registers& regs) { state->multiplex(regs); });
  if (options.multi_user) {
    machine.hook(kWaitVector, platform::FarAddress{0x0180, kResidentSegment},
                 [state](platform::Registers&) {
                   std::this_thread::sleep_for(state->options.wait);
                 });
  }
}

namespace {

struct Resident {
  platform::HostDosMachine machine;
  // Declared after machine, so it is destroyed first, and built before the constructor body hands
  // out a handler that uses it.
  Engine engine{platform::Env::host()};

  Resident() {
    install_resident(machine, [this](const Request& request) { return engine.execute(request); });
  }
};

}  // namespace

platform::DosMachine& resident_machine() {
  static Resident resident;
  return resident.machine;
}

}  // namespace lorvik::mervane
