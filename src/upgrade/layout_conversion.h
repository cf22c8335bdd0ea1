// The layout phase's work on one file: a report layout of the release 2
// form ("lyt2.0") copied into the release 4.2 form ("lyt4.2"), its field
// names brought up to date with the dictionary phase, the date part byte of
// each group taken from FIELD.DDF, the page heading and footer values
// mended.  The copy is written beside the layout and takes its place by one
// rename only when whole and on the disk; after any failure the layout is as
// it was and the copy is gone.  The outcome goes to the report:
//
//   \r\n Converting layout file "PATH" . . . \r\n File converted successfully \r\n
//
// or "Layout has already been converted" or "Layout file not converted".
#pragma once

#include <string>

#include "upgrade/conversion_outcome.h"
#include "upgrade/names.h"
#include "upgrade/session.h"

namespace lorvik::upgrade {

Outcome convert_layout(Session& session, const ReplacementTable& table, const std::string& path);

}  // namespace lorvik::upgrade
