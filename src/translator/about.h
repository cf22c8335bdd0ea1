// What deftrans answers to --help and --version.
#pragma once

#include "platform/self_request.h"

namespace lorvik::translator {

// The name and usage text that deftrans gives for its help and version options, kept as one
// constant with no code of its own. The text ends its lines with a bare \n, not the \r\n of the
// translator's console messages. Backslashes are doubled for C++: the four in the C: example print
// as two, which the command line rule described beside it reads as one.
inline constexpr platform::ProgramAbout kAbout{
    "deftrans",
    "Usage: deftrans /F:name | /V:name | /L:name [/D:directory] [/O:output] [/P:owner]\n"
    "       deftrans /A:directory [/D:directory] [/P:owner]\n"
    "Translates a file definition (/F:) or a view (/V:) of the dictionary, or a\n"
    "report layout file (/L:), into a text command file; the name * lists what\n"
    "is stored instead.  /A: writes every definition of the installation into\n"
    "the directory, a command file each, and ALL.LKA with them all.\n"
    "  /D:directory  the directory of FILE.DDF, FIELD.DDF, INDEX.DDF and ATTRIB.DDF;\n"
    "                VIEW.DDF is always read in the current directory\n"
    "  /O:output     the output file, given the extension .lka (default Deftrans.lka)\n"
    "  /P:owner      the owner name the dictionary files are opened with\n"
    "                (the usage text calls it the password)\n"
    "A backslash takes the next character literally: type C:\\\\LORVIK or C:/LORVIK.\n"
    "Exit status 0 after a translation or a listing, 1 otherwise.\n"
    "  deftrans --help | -h | --version | /?\n"
    "See deftrans(1).\n"};

}  // namespace lorvik::translator
