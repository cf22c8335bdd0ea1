// Why a file or a view was not converted, as the report's line of its own
// after the outcome: "Reason: disk full\r\n".  Taken from the host's error
// (a file service's) or from the record manager's status.
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"
#include "recman/status.h"

namespace lorvik::upgrade {

// "disk full", "not found", or the host's own words for the failure
// (with the file it names).
std::string failure_reason(const platform::Status& status);
// "disk full", "permission denied", "not found", "damaged", or the
// record manager's meaning of the status; with the status number.
std::string failure_reason(recman::Status status);

// The report line: "Reason: " + reason + "\r\n".
std::string reason_line(const std::string& reason);

}  // namespace lorvik::upgrade
