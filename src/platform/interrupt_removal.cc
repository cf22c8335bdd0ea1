/*
 * Resolves a DOS name to a host path and registers it for removal; an unresolved name leaves
 * nothing armed.
 */
#include "platform/interrupt_removal.h"

#include <string>

namespace lorvik::platform {

RemoveOnInterrupt::RemoveOnInterrupt(Env& env, std::string_view dos_name) {
  std::string host_path;
  if (!env.resolve_for_create(dos_name, &host_path).is_ok()) return;
  registration_ = SignalCleanup::removal(host_path);
}

}  // namespace lorvik::platform
