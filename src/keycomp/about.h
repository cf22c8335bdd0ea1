// What keycomp answers to --help and --version.
#pragma once

#include "platform/self_request.h"

namespace lorvik::keycomp {

// Defines the program's name and usage text as one compile-time constant; inline lets several
// source files include it and share a single object, and the adjacent literals join into one
// string.
inline constexpr platform::ProgramAbout kAbout{
    "keycomp",
    "Usage: keycomp <input file> [<output file>]\n"
    "Compiles a text command file (NAME.LKA) into a compiled command file\n"
    "(NAME.LKC), or lists a compiled command file back as text; the input's\n"
    "extension chooses which.  An output name gets the other extension.\n"
    "Exit status 0 on success (notices included), 1 on every failure.\n"
    "  keycomp --help | -h | --version | /?\n"
    "See keycomp(1).\n"};

}  // namespace lorvik::keycomp
