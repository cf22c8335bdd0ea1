// The attribute table from the DEFAULTS table is a later step of UPGRADE.
// Until it is built, these stand in its place in the dictionary phase: the
// setup says in the report that the defaults are left as they are, and the
// per-field conversion and the removal of the DEFAULTS file do nothing.
#pragma once

#include <cstdint>
#include <span>

#include "upgrade/session.h"

namespace lorvik::upgrade {

inline void attribute_setup(Session& session) {
  session.console().report(">> Attribute/default conversion is not available in this build; "
                           "Q$Defaults is left as it is.\r\n");
}
inline void convert_field_defaults(Session&, std::span<const std::uint8_t>) {}
inline void remove_defaults_file(Session&) {}

}  // namespace lorvik::upgrade
