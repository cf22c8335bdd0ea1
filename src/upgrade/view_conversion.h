// The view phase's work on one old view file: its name (from the file name
// or the view names file "vtb.men" of its directory, asked anew while
// VIEW.DDF holds a view of that name), VIEW.DDF opened or created in the
// view directory, and the view read (old_view.h) and stored as the records
// of a version 2 view through the shared view writer, with the view buffer
// built from the old field layout.
//
// Report lines of one file:
//   Recalling "PATH" . . .
//   Storing view definition in dictionary as "NAME" . . .
// or "Error recalling view definition" (nothing stored), or "Error storing
// view definition in dictionary" (the records of that name taken out again).
#pragma once

#include <cstdint>
#include <string>

#include "dictionary/records.h"
#include "dictionary/view_definition.h"
#include "dictionary/view_reader.h"
#include "upgrade/names.h"
#include "upgrade/old_view.h"
#include "upgrade/session.h"

namespace lorvik::upgrade {

// name_view's answer when the operator skips the file.
inline constexpr int kViewSkipped = 27;

// The view name for the file at `path` into `name`; VIEW.DDF of the file's
// directory opened (or created, when there is none) if it is not open yet.
// 0 to go on, kViewSkipped when the operator pressed ESC at a taken name.
// A VIEW.DDF neither opened nor created ends the run.
int name_view(Session& session, const std::string& path, dictionary::Name* name);

// Reads the file and stores the view under `name` in the open VIEW.DDF;
// true when it was stored.
bool convert_view(Session& session, const ReplacementTable& table, const std::string& path,
                  const dictionary::Name& name);

// The view buffer of an old view: "LK", the row width, the flag (bit 0x02 of
// the sort answer), the title fields' entries, 0, the others', 0.
dictionary::view::ViewBuffer old_view_buffer(const OldView& view);
// The format flags of a view buffer entry from an old field's flags byte.
std::uint16_t format_flags_of(std::uint8_t old_flags);

// The stored form (stored_view.cc).  The records of the view as stored, in
// insert order, its names looked up by
// identifier; ok, the record manager's status of a failed lookup, or the
// writer's does_not_fit.
dictionary::view::ViewStatus view_records(Session& session, const OldView& view, const dictionary::Name& name,
                          std::vector<dictionary::ViewRecord>* records);

}  // namespace lorvik::upgrade
