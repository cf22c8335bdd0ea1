#include "translator/deftrans.h"

#include <memory>
#include <optional>

#include "dictionary/dictionary.h"
#include "platform/whole_output.h"
#include "recman/companion_files.h"
#include "recman/recman.h"
#include "translator/all_definitions.h"
#include "translator/choice_lists.h"
#include "translator/command_line.h"
#include "translator/layout_constant.h"
#include "translator/script_writer.h"

namespace lorvik::translator {

namespace {

constexpr std::string_view kUsage =
    "Usage : DEFTRANS </?:file name> [</D:dictionary>] [</O:output>] [</P:password>]"
    "\r\n\r\nThe first parameter must be one of the following:\r\n\r\n"
    "/V:\"<View name>\"\r\n"
    "/L:<Layout definition file name>\r\n"
    "/F:\"<File Name>\"\r\n";

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// A layout falls to file_definition as well. The result is used only to close the tables, as the
// steps name their own kind when opening.
dictionary::Kind dictionary_kind(Kind kind) {
  return kind == Kind::view ? dictionary::Kind::view : dictionary::Kind::file_definition;
}

// Whether the output would reach a file the run may read: one of the
// dictionary's tables or a companion file of one (reaching a table's log or
// journal is reaching the table), or the layout file; whatever link or
// spelling of a name leads there.
bool output_reaches_input(platform::Env& env, const Settings& settings) {
  for (dictionary::Table table : dictionary::kAllTables) {
    const std::string name = dictionary::dictionary_file_name(settings.directory, table);
    if (recman::reaches_keyed_file(env, name, settings.output_file)) return true;
  }
  return settings.kind == Kind::layout &&
         platform::names_same_file(env, settings.name, settings.output_file);
}

}  // namespace

// Takes the system clock; the overload below lets the caller supply the clock that the view step
// uses.
int run_deftrans(const std::vector<std::string>& parameters, platform::Env& env,
                 platform::Console& console, platform::DosMachine& machine) {
  return run_deftrans(parameters, env, console, machine, system_clock());
}

int run_deftrans(const std::vector<std::string>& parameters, platform::Env& env,
                 platform::Console& console, platform::DosMachine& machine, const Clock& clock) {
  console.write(kBanner);
  const std::optional<Settings> parsed = parse_command_line(parameters);
  if (!parsed) {
    console.write(kUsage);
    return kExitFailure;
  }
  const Settings& settings = *parsed;
  if (settings.kind == Kind::all) return run_all_definitions(settings, env, console, machine, clock);

  // A list opens the dictionary with no owner name.
  recman::Caller caller(recman::kDeftransPolicy, machine);
  dictionary::Dictionary dict(
      caller, settings.directory,
      settings.lists() ? std::string() : settings.owner(dictionary::default_owner_name()));
  const dictionary::Kind tables = dictionary_kind(settings.kind);
  std::unique_ptr<platform::ReadableFile> layout;
  // The command file is written beside its name and put in place only when
  // the whole translation is: a failed or interrupted run leaves a command
  // file of that name as it was.
  platform::WholeOutput file(env, settings.output_file);
  std::unique_ptr<ScriptWriter> out;

  if (!settings.lists()) {
    if (settings.kind == Kind::layout && !env.open_read(settings.name, &layout).is_ok()) {
      console.write(" Error: Could not open \"" + settings.name + "\"\r\n");
      dict.close(tables);
      return kExitFailure;
    }
    const bool reaches_input = output_reaches_input(env, settings);
    if (reaches_input || !file.create().is_ok()) {
      layout.reset();
      console.write(" Error: Could not create \"" + settings.output_file + "\"");
      console.write(reaches_input ? ": it would overwrite a file this run reads\r\n" : "\r\n");
      console.write(kClosing);
      dict.close(tables);
      return kExitFailure;
    }
    out = std::make_unique<ScriptWriter>(file.file());
    out->write_raw(kFasterLine, true);
  }

  Outcome outcome = Outcome::failed;
  switch (settings.kind) {
    case Kind::file_definition:
      outcome = file_definition_step(dict, settings, out.get(), env, console);
      break;
    case Kind::view:
      outcome = view_step(dict, settings, out.get(), console, clock);
      break;
    case Kind::layout:
      outcome = layout_step(settings, env, layout.get(), out.get(), console, summary_constant_text);
      break;
    case Kind::all:
      break;
  }

  bool succeeded = outcome == Outcome::listed;
  if (outcome == Outcome::success) {
    // The translation counts only once the whole file is written and closed.
    out->write_raw(kSlowerLine, true);
    succeeded = out->close().ok() && file.commit().is_ok();
    if (succeeded) {
      console.write("\r\nDefinition copied to \"" + settings.output_file + "\".\r\n");
    }
  }
  if (out) out->close();
  file.abandon();
  layout.reset();

  if (settings.kind != Kind::layout) {
    if (outcome != Outcome::dictionary_not_opened) console.write(kClosing);
    dict.close(tables);
  }
  return succeeded ? kExitSuccess : kExitFailure;
}

}  // namespace lorvik::translator
