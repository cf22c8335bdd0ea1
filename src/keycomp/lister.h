// The lister: compiled command file in, text command file out.  Typed
// keystrokes are gathered into text items, keys and known menu selections
// become command items, other selections become selection items and the
// operands of FCHAIN and FMENU string items.  Every item is written so that the
// compiler reads it back as the same entries.  Memory stays fixed: one run of
// typed keystrokes, one selection or string text and one output line.
#pragma once

#include "cmdfile/input_buffer.h"
#include "keycomp/conversion.h"
#include "platform/byte_io.h"
#include "platform/console.h"

namespace lorvik::keycomp {

// Checks the header line, then lists the body and ends the output with a
// Control-Z.  A first line not beginning "lkc" gets a message and an empty
// output; so does (without a message) a file that ends inside its first line.
Conversion list_command_file(cmdfile::InputBuffer& in, platform::ByteWriter& out,
                             platform::Console& console);

}  // namespace lorvik::keycomp
