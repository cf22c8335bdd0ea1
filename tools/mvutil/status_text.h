// How mvutil names a record manager status in its messages.
#pragma once

#include <string>

#include "recman/status.h"

namespace lorvik::mvutil {

// "status 12 (the file does not exist)"; a number the table lacks goes
// without its meaning.
inline std::string status_text(recman::Status status) {
  std::string text = "status " + std::to_string(status.code());
  if (!status.meaning().empty()) text += " (" + std::string(status.meaning()) + ")";
  return text;
}

}  // namespace lorvik::mvutil
