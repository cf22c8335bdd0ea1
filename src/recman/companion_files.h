// The host files that belong to a keyed file besides the file itself.  A
// keyed file is one SQLite database: beside it stand at times its
// write-ahead log and the log's index, the rollback journal of a create's
// first steps, and a create's temporary (built under the file's name
// followed by ".mvnew", then renamed into place) with files of its own.
// Whatever removes, renames or writes keyed files names them from here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace lorvik::recman {

// What SQLite keeps beside a database: the log, its index, the journal.
inline constexpr std::array<std::string_view, 3> kJournalSuffixes = {"-wal", "-shm", "-journal"};
// The name a create builds the new file under before renaming it into place.
inline constexpr std::string_view kCreateSuffix = ".mvnew";

// The journals of the database at `name`: name-wal, name-shm, name-journal.
std::vector<std::string> journal_files(std::string_view name);
// Every companion of the keyed file `name`: its journals, the create's
// temporary and that temporary's journals.
std::vector<std::string> companion_files(std::string_view name);

// True when creating `to_create` would write the keyed file `keyed_file` or
// one of its companions, existing or not: the same file under another
// spelling, through a symbolic or a hard link, or a name that matches in any
// case in the same directory.
bool reaches_keyed_file(platform::Env& env, std::string_view keyed_file,
                        std::string_view to_create);

// What of the keyed file creating `to_create` would write, by the same test:
// nothing, the file itself, or one of its companions.  (A keyed file that a
// database server holds has no host file; its name, in any case, is still
// its own.)
enum class Reach { none, itself, companion };
Reach keyed_file_reach(platform::Env& env, std::string_view keyed_file,
                       std::string_view to_create);

}  // namespace lorvik::recman
