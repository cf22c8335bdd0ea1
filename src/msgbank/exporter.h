// Export: the messages of a help record file written back as a help text file
// that loads again to the same records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/console.h"
#include "platform/env.h"
#include "recman/recman.h"

namespace lorvik::msgbank {

// The text lines of one help record, each `number,"line"` and CR LF, exactly
// as stored: nothing is escaped.  A record with no line bytes gives one empty
// line; a last line without its zero byte ends with the record.  A record too
// short to hold a whole number is read as if zeros followed it.
void write_help_record(std::span<const std::uint8_t> record, platform::ByteWriter& out);

// Exports the help record file `input_name` (upper case, as shown in
// messages) as the parameters ask: the output name and /S:start,count come
// from them.  Returns the exit status: 0 when every message asked for was
// written, 1 after any failure.
int export_help_records(const std::vector<std::string>& parameters,
                        const std::string& input_name, platform::Env& env,
                        platform::Console& console, recman::Caller& record_manager);

}  // namespace lorvik::msgbank
