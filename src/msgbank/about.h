// What msgbank answers to --help and --version.
#pragma once

#include "platform/self_request.h"

namespace lorvik::msgbank {

// Holds the fixed text msgbank gives about itself: its name, then one usage string joined from
// adjacent literals, so each line needs its own newline. By the range stated there, /S:10,5 means
// messages 10 to 14.
inline constexpr platform::ProgramAbout kAbout{
    "msgbank",
    "Usage: msgbank <input file> [<output file>] [+C | -C | /S:<start>,<count>]\n"
    "Loads a help text file (NAME.TXT) into a help record file (NAME.HLP), or\n"
    "exports a help record file to text; the input's extension chooses which.\n"
    "  +C               create the help record file anew\n"
    "  -C               insert into, or replace in, an existing one\n"
    "                   (without either, msgbank asks before it replaces a file)\n"
    "  /S:start,count   export the messages start to start+count-1\n"
    "Exit status 0 when the run did what was asked, 1 otherwise.\n"
    "  msgbank --help | -h | --version | /?\n"
    "See msgbank(1).\n"};

}  // namespace lorvik::msgbank
