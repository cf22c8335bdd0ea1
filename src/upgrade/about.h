// What upgrade answers to --help and --version.  It is installed as
// lorvik-upgrade (a name that claims no generic command); the build tree
// keeps upgrade.
#pragma once

#include "platform/self_request.h"

namespace lorvik::upgrade {

// Holds the program name and the usage text in one compile-time constant, which inline lets the
// source files that include it share. The adjacent literals join into a single string, so a line
// of the text ends only where a \n is written. Backslashes are halved twice: the four in the
// source print as two, and the two a user types are read as one, giving C:\LORVIK.
inline constexpr platform::ProgramAbout kAbout{
    "lorvik-upgrade",
    "Usage: lorvik-upgrade [/D:directory] [/P:owner] [/L:log file] [/I:response file]\n"
    "                      [/G:character]\n"
    "Brings a dictionary of a release before 4 to the release 4 form, then\n"
    "rewrites the old view files, report layouts and compiled command files of\n"
    "the directories named at its prompts.  Each switch may also begin with -.\n"
    "  /D:directory      the directory that holds the dictionary files\n"
    "  /P:owner          the owner name the dictionary is opened with and that\n"
    "                    the files it writes get (default: the build's owner name)\n"
    "  /L:log file       write the report to this file instead of the screen\n"
    "  /I:response file  answer the prompts from this file before the keyboard\n"
    "  /G:character      put this character in front of a name that is still invalid\n"
    "A backslash takes the next character literally: type C:\\\\LORVIK or C:/LORVIK.\n"
    "Exit status 0 at the normal end, 1 after every failure.\n"
    "  lorvik-upgrade --help | -h | --version\n"
    "The build tree names the program upgrade.  See lorvik-upgrade(1).\n"};

}  // namespace lorvik::upgrade
