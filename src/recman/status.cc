/*
 * Prints a status for diagnostics, as a bare number when the table lacks it.
 */
#include "recman/status.h"

#include <ostream>

namespace lorvik::recman {

std::ostream& operator<<(std::ostream& out, Status status) {
  out << status.code();
  if (!status.name().empty()) out << " (" << status.name() << ")";
  return out;
}

}  // namespace lorvik::recman
