// The record manager as a resident program of the host machine.
//
// Installing it hooks:
//   0x7B  the single-user request entry, at offset 0x33 of the resident
//         segment (DS:DX = request block);
//   0x2F  the multiplex entry, handing on every function that is not its own:
//         AX = 0x7B00, BX = 0: AL = 0xFF and BX = kResidentFlags (loaded);
//         with the multi-user variant also
//         AX = 0xAB00: AL = 0x4D ("M"), the variant is active;
//         AX = 0xAB01 (first request, BX = 0) or 0xAB02 (BX = process
//         identifier), DS:DX = request block: AL = 0 when the request was
//         taken, BX = the process identifier; AL = 1 when it met a lock held
//         by another process and changed nothing;
//   0x7F  the multi-user wait (AX = 0x0200): a short sleep.
// A request that has waited two seconds for another process's lock says so
// on the standard error ("waiting for FILE, which another program holds"),
// and again every ten seconds while the wait goes on; it waits as long as
// the lock is held.
// The word at offset 0x20 of the resident segment is the signature: "MM" for
// the multi-user variant, "PP" for the single-user one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "mervane/request.h"
#include "platform/console.h"
#include "platform/dos_machine.h"

namespace lorvik::mervane {

inline constexpr std::uint16_t kResidentSegment = 0x0C80;
inline constexpr std::uint16_t kSignatureOffset = 0x20;
inline constexpr std::uint16_t kMultiUserSignature = 0x4D4D;   // "MM"
inline constexpr std::uint16_t kSingleUserSignature = 0x5050;  // "PP"
inline constexpr std::uint16_t kResidentFlags = 0x0010;

// What performs a decoded request (the engine, or a test's stand-in).
using RequestExecutor = std::function<Reply(const Request&)>;

struct ResidentOptions {
  bool multi_user = true;
  std::chrono::microseconds wait{1000};  // the sleep of interrupt 0x7F
  platform::Console* notices = nullptr;  // the lock notices; null: the standard error
  std::function<std::chrono::steady_clock::time_point()> clock{};  // empty: the steady clock
};

inline constexpr std::chrono::seconds kFirstLockNotice{2};
inline constexpr std::chrono::seconds kLockNoticeEvery{10};

// Loads the record manager into `machine`: hooks its vectors and writes its
// signature.  `execute` must outlive the machine's use.
void install_resident(platform::DosMachine& machine, RequestExecutor execute,
                      ResidentOptions options = {});

// The process's host machine (DOS 6) with the multi-user record manager
// loaded; one engine for the whole process, closed at exit.
platform::DosMachine& resident_machine();

}  // namespace lorvik::mervane
