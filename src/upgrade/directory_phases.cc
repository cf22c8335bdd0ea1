/*
 * Drives the three phases through one shared loop: it asks for a directory, searches it for one
 * extension and hands each path found to the phase's own conversion. The conversions return
 * outcomes that the phases add to the session's summary, and a file that fails does not stop the
 * loop. Before each prompt and each file the loop records the current step in the session. The
 * replacement table is only passed along, captured by reference in lambdas that live no longer
 * than the phase call.
 */
#include "upgrade/directory_phases.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "dictionary/tables.h"
#include "upgrade/command_file_conversion.h"
#include "upgrade/layout_conversion.h"
#include "upgrade/line_editor.h"
#include "upgrade/view_conversion.h"

namespace lorvik::upgrade {

namespace {

// Works on the 26 plain letters alone, whatever the locale; other bytes, such as accented letters,
// stay as typed.
std::string upper_a_to_z(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The current directory (empty), or a directory that is there.
bool is_directory(platform::Env& env, const std::string& directory) {
  // An empty answer and a bare drive such as "C:" are accepted without looking at the host.
  if (directory.empty() || (directory.size() == 2 && directory[1] == ':')) return true;
  std::string host;
  if (!env.resolve_existing(directory, &host).is_ok()) return false;
  std::error_code error;
  // The form with an error code returns false on a failure instead of throwing.
  return std::filesystem::is_directory(host, error);
}

}  // namespace

void directory_loop(Session& session, std::string_view prompt, std::string_view extension,
                    const FileConversion& convert,
                    const std::function<void(Session&)>& after_directory) {
  // Used only in the step text. An extension other than the first two gets the command file
  // wording.
  const std::string kind = extension == ".vtb"   ? "view"
                           : extension == ".lyt" ? "layout"
                                                 : "command file";
  for (;;) {
    // Set again on each turn, so that the step no longer names the last file converted.
    session.at_step("at the " + kind + " directory prompt");
    std::string typed;
    // A key other than Enter ends the phase, even when text was typed.
    if (session.console().ask_directory(prompt, &typed) != kEnter) return;
    const std::string upper = upper_a_to_z(typed);
    if (!is_directory(session.env(), upper)) {
      session.console().screen("Directory not found");
      continue;
    }
    const std::string directory = session.working_directory(upper, extension);
    const std::string pattern =
        dictionary::join_dictionary_path(directory, "*" + std::string(extension));
    std::unique_ptr<platform::FileSearch> search;
    platform::FoundFile found;
    platform::Status status = session.env().find_first(pattern, false, &search, &found);
    // The loop stops at the first status that is not ok, whether the names ran out or the search
    // failed. When the first search finds nothing, no file is converted but the step after the
    // directory still runs.
    while (status.is_ok()) {
      // A host name holding a separator would be read back as a path to
      // another file; such a file is no file of this directory to convert.
      if (found.name.find_first_of("\\/") == std::string::npos) {
        const std::string path = dictionary::join_dictionary_path(directory, found.name);
        session.at_step("while converting \"" + shown(session.real_path(path)) + "\"");
        convert(session, path);
      }
      // Must stay outside the name check: a skipped name has to move the search on too, or the
      // loop would meet the same name forever.
      status = search->next(&found);
    }
    // An empty function tests false; layouts and command files pass none.
    if (after_directory) after_directory(session);
  }
}

void view_phase(Session& session, const ReplacementTable& table) {
  UpgradeConsole& console = session.console();
  console.screen("\r\n");
  console.screen(" All views that were stored with LORVIK prior to version\r\n");
  console.screen("4.00 must be converted to reside as part of the dictionary.\r\n");
  directory_loop(session,
                 "\r\nEnter a directory which contains view definitions (ESC to end)\r\n=> ",
                 ".vtb",
                 [&table](Session& s, const std::string& path) {
                   dictionary::Name name = dictionary::make_name({});
                   // The name has to be settled first, because the conversion stores the view
                   // under it. A nonzero answer counts the file as skipped, and convert_view is
                   // not called.
                   if (name_view(s, path, &name) != 0) {
                     ++s.summary.views_skipped;
                   } else if (convert_view(s, table, path, name)) {
                     ++s.summary.views_stored;
                   } else {
                     ++s.summary.views_not_stored;
                   }
                 },
                 [](Session& s) {
                   // The view file is closed once for each directory, not after each view, and
                   // before the next prompt.
                   s.file(Slot::view).close();
                 });
}

void layout_phase(Session& session, const ReplacementTable& table) {
  UpgradeConsole& console = session.console();
  console.screen("\r\n");
  console.screen(" All layouts that were stored with the LORVIK REPORT OPTION\r\n");
  console.screen("must be converted to contain the correct names for all the file\r\n");
  console.screen("and field names that may have changed.\r\n");
  directory_loop(session,
                 "\r\nEnter a directory which contains layout definitions (ESC to end)\r\n=> ",
                 ".lyt", [&table](Session& s, const std::string& path) {
                   count(s.summary.layouts, convert_layout(s, table, path));
                 });
}

void command_file_phase(Session& session, const ReplacementTable& table) {
  UpgradeConsole& console = session.console();
  console.screen("\r\n");
  console.screen(" All command files that were created with LORVIK must be\r\n");
  console.screen("converted to contain the correct names for all the file and\r\n");
  console.screen("field names that may have changed.\r\n");
  directory_loop(session,
                 "\r\nEnter a directory which contains command files (ESC to end)\r\n=> ",
                 ".lkc", [&table](Session& s, const std::string& path) {
                   count(s.summary.command_files, convert_command_file(s, table, path));
                 });
}

}  // namespace lorvik::upgrade
