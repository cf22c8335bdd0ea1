#include "translator/layout_constant.h"

namespace lorvik::translator {

// Until the value formatter is part of the translator, no constant can be
// typed: a layout with one is not converted.
std::optional<std::string> summary_constant_text(const std::array<std::uint8_t, 8>&) {
  return std::nullopt;
}

}  // namespace lorvik::translator
