/*
 * Builds the diagnostic text of a Status: a prefix for the kind of failure followed by the stored
 * message, or fixed words for success and no_more_files.
 */
#include "platform/status.h"

namespace lorvik::platform {

std::string Status::to_string() const {
  switch (code_) {
    case Code::ok: return "OK";
    case Code::not_found: return "not found: " + message_;
    case Code::io_error: return "I/O error: " + message_;
    case Code::invalid_argument: return "invalid argument: " + message_;
    case Code::no_more_files: return "no more files";
    case Code::no_space: return "no space: " + message_;
    case Code::already_exists: return "already exists: " + message_;
  }
  return message_;
}

}  // namespace lorvik::platform
