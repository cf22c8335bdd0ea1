// Old-form dictionaries for UPGRADE's tests, and a run of the whole program
// against one with keys from a script.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/old_form_builder.h"
#include "platform/dos_machine.h"
#include "platform/env.h"
#include "platform/terminal.h"

namespace lorvik::upgrade::testing {

// A small installation: the own tables, CUSTOMERS (valid names, an INTEGER
// first segment of index 0 and a STRING index), "SALES:1990" with the field
// "AMT(1)", and with users two of them (flags 0x41 and 0x03).
void declare_small_installation(dictionary::OldFormBuilder& b);

struct RunResult {
  int status = -1;
  std::string screen;  // everything written to the console
  std::map<std::string, std::string> working_files;  // left in the current directory
};

// The start of every run of run_with_input, as its log header gives it.
inline constexpr std::string_view kStarted = "2026-12-31 12:00:00";
// The log header of such a run.
std::string log_header_text(const std::string& directory, const std::string& switches);

// run_upgrade with these parameters, the keys given as a byte stream on a
// non-terminal standard input, on `machine` (default: the resident one), in a
// fresh current directory of its own.
RunResult run_with_input(const std::vector<std::string>& parameters, std::string_view input,
                         platform::DosMachine* machine = nullptr, platform::Env* env = nullptr);

// Puts the ".old" files of a dictionary directory back, or removes them, as
// the README says.  True when there were files to put back (the run was cut
// inside the conversion).
bool recover_as_the_readme_says(const std::string& host_dir);
// The same steps through the record manager, for a dictionary whose keyed
// files are on the database server (renames and removals of keyed files,
// their journals with them).  True when the ".old" files were put back.
bool recover_through_the_record_manager(const std::string& dir);

// The counts of a run's closing summary, and its text on the screen and in
// the log.
struct Summary {
  int table = 0;  // names changed by the replacement table
  int typed = 0;  // names typed by the operator
  int invalid = 0;
  int attributes = 0;
  int stored = 0;  // views
  int not_stored = 0;  // recalled or stored in vain
  int skipped = 0;     // with ESC at a name already taken
  std::array<int, 3> layouts{};   // converted, already converted, not converted
  std::array<int, 3> commands{};  // the same for command files
  int warnings = 0;
};
std::string summary_text(const Summary& s);

// Writes a view directory's names file VTB.MEN (a keyed file) at `path`
// with one record: the first 8 characters of a view file's name, then the
// view name that file's view is stored under.
void write_view_names_file(const std::string& path, std::string_view file_name,
                           std::string_view view_name);

// Every file of a host directory and its bytes.
std::map<std::string, std::string> directory_contents(const std::string& host_dir);

// The records of a keyed file along key 0, as the engine returns them.
std::vector<std::string> records_of(const std::string& host_path, std::string_view owner);

// The names of `names` (in a directory) at which the record manager finds a
// keyed file, on the host or on the database server.
std::vector<std::string> keyed_files_of(const std::string& dir,
                                        const std::vector<std::string>& names);

}  // namespace lorvik::upgrade::testing
