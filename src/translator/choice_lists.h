// The step between the command line and a translation: for each kind of
// definition either the list of what is stored (the name "*"), or the lookup
// of the named definition and the hand-over to its translation.
#pragma once

#include <string>
#include <string_view>

#include "dictionary/dictionary.h"
#include "platform/console.h"
#include "platform/env.h"
#include "translator/command_line.h"
#include "translator/layout_summaries.h"
#include "translator/script_writer.h"
#include "translator/value_format.h"

namespace lorvik::translator {

enum class Outcome { success, listed, failed, dictionary_not_opened };

// What the lists and lookups read: file definitions by their name (key 1 of
// FILE), views by theirs (key 0 of VIEW) with a data length of 44, layout
// files by this pattern in the current directory.
inline constexpr std::int8_t kFileNameKey = 1;
inline constexpr std::int8_t kViewNameKey = 0;
inline constexpr std::size_t kViewProbeLength = 44;
inline constexpr std::string_view kLayoutPattern = "*.lyt";
// Whether a read of a view's first 44 bytes found it: a longer record
// answers 22 and still counts.
bool view_found(dictionary::ReadStatus status);

// A list of names on the console: the title and an empty line, then the
// names three to a line, each as five blanks and the name in 20 columns.
class ChoiceList {
 public:
  ChoiceList(platform::Console& console, std::string_view title);
  void add(std::string_view name);
  // Ends the last line when it is not full.
  void finish();

 private:
  platform::Console& console_;
  std::string line_;
  int on_line_ = 0;
};

// The file definition step: opens the dictionary for a file definition, then
// lists the file definitions or translates the one named.  `out` is null when
// listing.  `env` tells whether an attribute table is there at all.
Outcome file_definition_step(dictionary::Dictionary& dict, const Settings& settings,
                             ScriptWriter* out, platform::Env& env, platform::Console& console);

// The view step: opens the dictionary for a view, then lists the views or
// translates the one named (`clock`: the century of two-digit years).
Outcome view_step(dictionary::Dictionary& dict, const Settings& settings, ScriptWriter* out,
                  platform::Console& console, const Clock& clock);

// The layout step: lists the layout files of the current directory, or
// translates the layout file opened by the entry.
Outcome layout_step(const Settings& settings, platform::Env& env, platform::ReadableFile* layout,
                    ScriptWriter* out, platform::Console& console,
                    const ConstantText& constant_text);

// The console name of a layout file: its name up to the "." (at most nine
// characters), in lower case with the first letter in upper case.
std::string layout_display_name(std::string_view file_name);

}  // namespace lorvik::translator
