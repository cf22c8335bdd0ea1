// The command file phase's work on one file: a compiled command file of
// release 2 ("lkc2.0") copied into the release 4 form ("lkc4.0").  Every
// pair and every string operand is copied as it is; a menu selection whose
// text is 20 characters long is taken for a dictionary name and brought up
// to date with the dictionary phase (a wildcard suffix such as the ".*" of
// "ORDERS.*" kept after the new name).  The copy takes the file's place by
// one rename only when whole and on the disk; after any failure the file is
// as it was.  The outcome goes to the report:
//
//   \r\n Converting command file "PATH" . . . \r\n File converted successfully \r\n
//
// or "Command file already converted" or "Command file not converted".
#pragma once

#include <string>

#include "upgrade/conversion_outcome.h"
#include "upgrade/names.h"
#include "upgrade/session.h"

namespace lorvik::upgrade {

// The most characters of a selection text that is converted or copied by
// the rule; a longer one is copied unchanged, with a report line.
inline constexpr std::size_t kSelectionTextLimit = 80;

Outcome convert_command_file(Session& session, const ReplacementTable& table,
                             const std::string& path);

}  // namespace lorvik::upgrade
