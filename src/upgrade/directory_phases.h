// The three directory phases after the dictionary phase: views (".vtb"),
// layouts (".lyt") and compiled command files (".lkc").  Each asks for
// directories until ESC and hands every matching file of a directory to its
// conversion.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "upgrade/names.h"
#include "upgrade/session.h"

namespace lorvik::upgrade {

// What converts one found file (its path as the directory loop formed it).
using FileConversion = std::function<void(Session&, const std::string& path)>;

// The directory loop: ask_directory with the prompt until ESC; the typed
// directory in upper case (a to z only), "Directory not found" and the
// prompt again when there is no such directory; every file matching the directory
// joined with "*" and the extension, in the order the search finds them.
// `after_directory` runs after each directory's files.
void directory_loop(Session& session, std::string_view prompt, std::string_view extension,
                    const FileConversion& convert,
                    const std::function<void(Session&)>& after_directory = {});

// Steps 10 to 12 of the run: the texts, the loops and their conversions.
// The view phase names and converts every ".vtb" file (view_conversion.h);
// the view files, layouts and command files take the dictionary phase's
// replacement table for the names they hold.
void view_phase(Session& session, const ReplacementTable& table);
void layout_phase(Session& session, const ReplacementTable& table);
void command_file_phase(Session& session, const ReplacementTable& table);

}  // namespace lorvik::upgrade
