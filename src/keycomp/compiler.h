// The compiler: text command file in, compiled command file out.  It reads the
// text character by character, encodes each item as soon as it is read, and
// keeps nothing of earlier items but the line number and two counts, so any
// length of input compiles in fixed memory.
#pragma once

#include "cmdfile/input_buffer.h"
#include "cmdfile/text_writer.h"
#include "keycomp/conversion.h"
#include "platform/byte_io.h"
#include "platform/console.h"

namespace lorvik::keycomp {

// The most characters an item holds between its delimiters.
inline constexpr std::size_t kItemLimit = cmdfile::kItemContentLimit;

// Writes the header and the entries of every item up to the end of the input
// or the first unknown command; notices and warnings go to the console.
// Stops at the first write failure.
Conversion compile_command_file(cmdfile::InputBuffer& in, platform::ByteWriter& out,
                                platform::Console& console);

}  // namespace lorvik::keycomp
