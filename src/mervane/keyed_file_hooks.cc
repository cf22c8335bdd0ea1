/*
 * Answers the check made before a file step in two ways: one lets every step go on, the other
 * counts the steps of each kind and fails those it was armed for. That count runs on whether or
 * not a fault is armed.
 */
#include "mervane/keyed_file_hooks.h"

#include <string>

namespace lorvik::mervane {

namespace {

class HostHooks final : public KeyedFileHooks {
 public:
  platform::Status before_step(KeyedFileStep, std::string_view, std::uint64_t) override {
    return platform::Status::ok();
  }
};

}  // namespace

KeyedFileHooks& KeyedFileHooks::none() {
  static HostHooks hooks;
  return hooks;
}

void FaultKeyedFileHooks::fail_step(KeyedFileStep step, std::uint64_t nth, bool once) {
  Fault& f = faults_[static_cast<std::size_t>(step)];
  f.armed = true;
  // Counted from now: with 3 steps seen, an nth of 2 fails the fifth.
  f.fail_at = f.seen + nth;
  f.once = once;
}

void FaultKeyedFileHooks::clear_faults() {
  for (Fault& f : faults_) f.armed = false;
}

platform::Status FaultKeyedFileHooks::before_step(KeyedFileStep step, std::string_view host_path,
                                                  std::uint64_t) {
  Fault& f = faults_[static_cast<std::size_t>(step)];
  ++f.seen;
  // With once, only that step fails; otherwise it and each later one do, until clear_faults.
  if (!f.armed || (f.once ? f.seen != f.fail_at : f.seen < f.fail_at)) {
    return platform::Status::ok();
  }
  const std::string what = std::string(host_path) + " (injected)";
  const bool room = step == KeyedFileStep::write || step == KeyedFileStep::open;
  return room ? platform::Status::no_space(what) : platform::Status::io_error(what);
}

}  // namespace lorvik::mervane
