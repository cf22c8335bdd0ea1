/*
 * Answers false for every name, with the reason in `report`, never null.
 */
#include "mvutil/verify.h"

namespace lorvik::mvutil {

bool verify_keyed_file(const std::string& name, const std::string&, std::string* report) {
  *report = "cannot verify " + name + ": the engine's check is not built yet";
  return false;
}

}  // namespace lorvik::mvutil
