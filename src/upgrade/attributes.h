// The attribute table from the DEFAULTS table of older dictionaries: called
// by the dictionary phase when FILE.DDF describes "Q$Defaults".
//
//   attribute_setup: opens DEFAULTS ("defaults" in the dictionary
//     directory), then ATTRIB when FILE.DDF describes "Q$Attrib", or creates
//     it ("Creating ATTRIBUTES File . . .": registered, created, opened in
//     open mode 1, its owner the run's, access mode 1 for the default owner
//     name and 2 for another).  A failed creation takes its rows (and a file
//     it made) away again, prints "Error creating attributes file, status = "
//     and ends the run.
//   convert_field_defaults: the "H" and "M" defaults of one field (the
//     FIELD.DDF record just read) as ATTRIB records: H without leading and
//     trailing blanks, M without trailing ones.  Into a new ATTRIB file each
//     is inserted; into an existing one it updates the record of the same
//     key, or is inserted.  A write answering other than 0 (or 5 on an
//     insert: the field's second visit) is reported ("Error writing
//     attribute for field NAME, status = N"); the DEFAULTS file then stays
//     and the run ends with exit code 1.
//   remove_defaults_file: "Removing DEFAULTS file...", the rows of
//     Q$Defaults out of the dictionary and defaults.ddf deleted.
#pragma once

#include <cstdint>
#include <span>

#include "upgrade/session.h"

namespace lorvik::upgrade {

void attribute_setup(Session& session);
void convert_field_defaults(Session& session, std::span<const std::uint8_t> field_record);
void remove_defaults_file(Session& session);

}  // namespace lorvik::upgrade
