// How mvutil names a record manager status in its messages.
#pragma once

#include <cstdint>
#include <string>

#include "mervane/status_codes.h"

namespace lorvik::mvutil {

// "status 12 (the file does not exist)"
inline std::string status_text(std::int16_t status) {
  std::string text = "status " + std::to_string(status);
  if (const mervane::StatusInfo* info = mervane::find_status(status)) {
    text += " (" + std::string(info->meaning) + ")";
  }
  return text;
}

}  // namespace lorvik::mvutil
