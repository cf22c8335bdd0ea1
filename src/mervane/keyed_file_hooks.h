// What the engine's file layer asks before it touches the host files of a
// keyed file (its database, and the journal and write-ahead log beside it),
// which SQLite reaches by host path, not through the Env.  The host's hooks
// let every step go ahead; a test puts in FaultKeyedFileHooks to fail the
// n-th write of a keyed file in process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace lorvik::mervane {

enum class KeyedFileStep { open, write, sync, truncate };

class KeyedFileHooks {
 public:
  virtual ~KeyedFileHooks() = default;
  // Asked before each step (`bytes`: the length of a write, the new size of
  // a truncate, else 0).  A failure makes the step fail as the host's would:
  // no_space as a full disk, anything else as an I/O error.
  virtual platform::Status before_step(KeyedFileStep step, std::string_view host_path,
                                       std::uint64_t bytes) = 0;

  // The hooks of a host run: every step goes ahead.
  static KeyedFileHooks& none();
};

// Hooks that fail the steps a test asks for.
class FaultKeyedFileHooks final : public KeyedFileHooks {
 public:
  // The `nth` step of this kind from now on (1: the next one) fails, and
  // every later one too unless `once`.  An open and a write fail as on a
  // full disk, a sync and a truncate as an I/O error.
  void fail_step(KeyedFileStep step, std::uint64_t nth, bool once = false);
  void clear_faults();
  // How many steps of this kind the keyed files have taken so far.
  std::uint64_t steps(KeyedFileStep step) const {
    return faults_[static_cast<std::size_t>(step)].seen;
  }

  platform::Status before_step(KeyedFileStep step, std::string_view host_path,
                               std::uint64_t bytes) override;

 private:
  struct Fault {
    std::uint64_t seen = 0;
    bool armed = false;
    bool once = false;
    std::uint64_t fail_at = 0;
  };
  std::array<Fault, 4> faults_{};
};

}  // namespace lorvik::mervane
