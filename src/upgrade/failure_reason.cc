/*
 * Turns a host status or a record manager status into short words for the report; the two
 * overloads differ in that only the record manager's adds the status number.
 */
#include "upgrade/failure_reason.h"

#include "upgrade/console.h"

namespace lorvik::upgrade {

namespace st = recman::status;

std::string failure_reason(const platform::Status& status) {
  switch (status.code()) {
    case platform::Status::Code::no_space: return "disk full";
    case platform::Status::Code::not_found: return "not found";
    default: break;
  }
  // The text may hold a file name, so it passes through shown() to keep control bytes out of the
  // report. An empty message falls back to the status's general text.
  return shown(status.message().empty() ? status.to_string() : status.message());
}

std::string failure_reason(recman::Status status) {
  std::string text;
  if (status == st::disk_full) {
    text = "disk full";
  } else if (status == st::no_write_permission || status == st::read_only_medium ||
             status == st::bad_owner) {
    text = "permission denied";
  } else if (status == st::file_not_found || status == st::key_not_found) {
    text = "not found";
  } else if (status == st::not_a_keyed_file || status == st::io_error) {
    text = "damaged or unreadable";
  } else if (!status.meaning().empty()) {
    // Reached only by statuses not grouped above.
    text = std::string(status.meaning());
  } else {
    text = "refused";
  }
  return text + " (status " + std::to_string(status.code()) + ")";
}

std::string reason_line(const std::string& reason) { return "Reason: " + reason + "\r\n"; }

}  // namespace lorvik::upgrade
