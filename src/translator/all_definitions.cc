#include "translator/all_definitions.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/dos_name.h"
#include "platform/whole_output.h"
#include "recman/companion_files.h"
#include "recman/recman.h"
#include "translator/choice_lists.h"
#include "translator/command_file_names.h"
#include "translator/deftrans.h"
#include "translator/file_definition.h"
#include "translator/layout_constant.h"
#include "translator/layout_translation.h"
#include "translator/script_writer.h"
#include "translator/view_translation.h"

namespace lorvik::translator {

namespace {

namespace op = recman::op;
namespace rm_status = recman::status;

// The dictionary's own tables are named so; Lorvik makes them itself.
constexpr std::string_view kOwnTablePrefix = "Q$";

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

struct Definition {
  Kind kind = Kind::file_definition;
  std::string name;                // as stored, trailing blanks dropped; a layout's file name
  dictionary::FileRecord file;     // a file definition's record
  std::string command_file;        // the name given by the rule
};

std::string_view kind_text(Kind kind) {
  switch (kind) {
    case Kind::view:
      return "View";
    case Kind::layout:
      return "Layout";
    case Kind::file_definition:
    case Kind::all:
      break;
  }
  return "File definition";
}

// The directory and a name in it, as a user would type them.
std::string joined_name(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string joined(directory);
  if (joined.back() != '/' && joined.back() != '\\') joined += '/';
  return joined + std::string(name);
}

// Stored text as the console shows it: control bytes as '.', so that no
// name can act on the terminal or forge a line.
std::string shown(std::string_view stored) {
  std::string text(stored);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) c = '.';
  }
  return text;
}

// What a translation says on the console, without its progress texts (each
// written on its own and ending in "..."): the message of a failure, or a
// notice of a translation that went through.
class MessageConsole final : public platform::Console {
 public:
  void write(std::string_view text) override {
    std::string_view bare = text;
    if (bare.ends_with("\r\n")) bare.remove_suffix(2);
    if (bare.ends_with("...")) return;
    said_.append(text);
  }
  int read_char() override { return -1; }

  // On one line: CR LF as a blank, control bytes as '.', no blanks around.
  std::string message() const {
    std::string line;
    for (std::size_t i = 0; i < said_.size(); ++i) {
      if (said_.compare(i, 2, "\r\n") == 0) {
        line += ' ';
        ++i;
      } else {
        line += said_[i];
      }
    }
    return shown(dictionary::trim_blanks(line));
  }
  void clear() { said_.clear(); }

 private:
  std::string said_;
};

// A command file kept in memory until it is whole.
class MemoryFile final : public platform::WritableFile {
 public:
  explicit MemoryFile(std::string& bytes) : bytes_(bytes) { bytes_.clear(); }
  platform::Status write(std::string_view data) override {
    bytes_.append(data);
    return platform::Status::ok();
  }
  platform::Status sync() override { return platform::Status::ok(); }
  platform::Status close() override { return platform::Status::ok(); }

 private:
  std::string& bytes_;
};

// The names in a directory, to find an existing file of an output's name in
// another letter case: the output replaces it, as every output of DEFTRANS
// replaces a file of its name.
class DirectoryNames {
 public:
  void read(platform::Env& env, std::string_view directory) {
    std::unique_ptr<platform::FileSearch> search;
    platform::FoundFile found;
    for (platform::Status s = env.find_first(joined_name(directory, "*"), true, &search, &found);
         s.is_ok(); s = search->next(&found)) {
      exact_.insert(found.name);
      auto [at, added] = by_upper_.emplace(platform::to_upper_ascii(found.name), found.name);
      if (!added && found.name < at->second) at->second = found.name;
    }
  }
  // The name as it stands in the directory, or `name` itself.
  std::string spelling_of(const std::string& name) const {
    if (exact_.count(name) != 0) return name;
    const auto at = by_upper_.find(platform::to_upper_ascii(name));
    return at == by_upper_.end() ? name : at->second;
  }

 private:
  std::set<std::string> exact_;
  std::map<std::string, std::string> by_upper_;
};

class AllDefinitions {
 public:
  AllDefinitions(const Settings& settings, platform::Env& env, platform::Console& console,
                 platform::DosMachine& machine, const Clock& clock)
      : settings_(settings),
        env_(env),
        console_(console),
        clock_(clock),
        caller_(recman::kDeftransPolicy, machine),
        dict_(caller_, settings.directory, settings.owner(dictionary::default_owner_name())) {}

  int run() {
    if (const recman::Status st = dict_.open(dictionary::Kind::file_definition); !st.ok()) {
      console_.write("Unable to open dictionary files.  Mervane Error " +
                     std::to_string(st.code()) + "\r\n");
      dict_.close(dictionary::Kind::view);
      return kExitFailure;
    }
    read_file_definitions();
    read_views();
    find_layouts();
    name_command_files();
    if (prepare_directory()) write_all();
    console_.write(kClosing);
    dict_.close(dictionary::Kind::view);
    return failed_ ? kExitFailure : kExitSuccess;
  }

 private:
  void dictionary_failure(std::string_view what, std::string_view message) {
    console_.write(std::string(what) + " not translated: " + std::string(message) + "\r\n");
    failed_ = true;
  }

  // Every file definition in file name order, the dictionary's own tables
  // left out.
  void read_file_definitions() {
    auto read = dict_.read_file(op::get_first, kFileNameKey, dictionary::name_key({}));
    for (; read.ok(); read = dict_.read_file(op::get_next, kFileNameKey)) {
      const std::string_view name = dictionary::trim_trailing_blanks(
          dictionary::view_of(read.record.name));
      if (name.starts_with(kOwnTablePrefix)) continue;
      Definition d;
      d.name = std::string(name);
      d.file = read.record;
      definitions_.push_back(std::move(d));
    }
    if (read.status != rm_status::end_of_file) {
      dictionary_failure("File definitions",
                         "Mervane Error " + std::to_string(read.status.code()) +
                             " accessing dictionary files.");
    }
  }

  // Every view of VIEW.DDF in view name order, each once; none without a
  // VIEW.DDF.
  void read_views() {
    const recman::Status opened = dict_.open_table(dictionary::Table::view);
    if (!opened.ok()) {
      std::string host_path;
      const bool there = env_.resolve_existing(
          dictionary::dictionary_file_name(settings_.directory, dictionary::Table::view),
          &host_path).is_ok();
      if (opened != rm_status::file_not_found || there) {
        dictionary_failure("Views", "Unable to open dictionary files.  Mervane Error " +
                                        std::to_string(opened.code()));
      }
      return;
    }
    auto read = dict_.read_view(op::get_first, kViewNameKey, dictionary::name_key({}),
                                kViewProbeLength);
    while (view_found(read.status)) {
      Definition d;
      d.kind = Kind::view;
      d.name = std::string(
          dictionary::trim_trailing_blanks(dictionary::view_of(read.record.name)));
      // Past every other record of this view.
      const dictionary::NameKey next = dictionary::name_key(dictionary::view_of(read.record.name));
      definitions_.push_back(std::move(d));
      read = dict_.read_view(op::get_greater, kViewNameKey, next, kViewProbeLength);
    }
    if (read.status != rm_status::end_of_file) {
      dictionary_failure("Views", "Mervane Error " + std::to_string(read.status.code()) +
                                      " accessing dictionary files.");
    }
  }

  // Every layout file of the current directory, in name order.
  void find_layouts() {
    std::unique_ptr<platform::FileSearch> search;
    platform::FoundFile found;
    for (platform::Status s = env_.find_first(kLayoutPattern, false, &search, &found); s.is_ok();
         s = search->next(&found)) {
      Definition d;
      d.kind = Kind::layout;
      d.name = found.name;
      definitions_.push_back(std::move(d));
    }
  }

  void name_command_files() {
    CommandFileNames names;
    for (Definition& d : definitions_) d.command_file = names.name_for(d.kind, d.name);
  }

  // The output directory, made when it is missing.
  bool prepare_directory() {
    if (!env_.make_directory(directory_).is_ok() ||
        !env_.resolve_existing(directory_, &host_directory_).is_ok()) {
      console_.write(" Error: Could not create \"" + directory_ + "\"\r\n");
      failed_ = true;
      return false;
    }
    existing_.read(env_, directory_);
    return true;
  }

  // An output of the directory: its name as the user would type it, and
  // its exact host path.
  struct Output {
    std::string shown;
    std::string host_path;
  };
  Output output_named(const std::string& name) const {
    const std::string spelling = existing_.spelling_of(name);
    std::string host_path = host_directory_;
    if (!host_path.empty() && host_path.back() != '/') host_path += '/';
    return {joined_name(directory_, spelling), host_path + spelling};
  }

  // Whether writing the output would reach a file the run reads.  Only a
  // symbolic link standing at its name can lead there: a file of the name is
  // replaced by a rename, which leaves every other name of it as it was.
  bool reaches_input(const Output& output) {
    std::error_code error;
    if (!std::filesystem::is_symlink(output.host_path, error)) return false;
    const std::string& name = output.shown;
    for (dictionary::Table table : dictionary::kAllTables) {
      const std::string table_name = dictionary::dictionary_file_name(settings_.directory, table);
      if (recman::reaches_keyed_file(env_, table_name, name)) return true;
    }
    for (const Definition& d : definitions_) {
      if (d.kind == Kind::layout && platform::names_same_file(env_, d.name, name)) return true;
    }
    return false;
  }

  // A command file put in place whole or not at all.
  platform::Status write_command_file(const Output& output, std::string_view bytes) {
    platform::WholeOutput file(env_, platform::WholeOutput::ExactPath{output.host_path});
    platform::Status status = file.create();
    if (status.is_ok()) status = file.file().write(bytes);
    if (status.is_ok()) status = file.commit();
    return status;
  }

  void write_all() {
    const Output all_output = output_named(std::string(kAllCommandFile));
    const std::string& all_name = all_output.shown;
    platform::WholeOutput all(env_, platform::WholeOutput::ExactPath{all_output.host_path});
    bool all_written = !reaches_input(all_output) && all.create().is_ok();
    int copied = 0;
    int not_translated = 0;
    for (const Definition& d : definitions_) {
      if (!translated(d)) {
        ++not_translated;
        continue;
      }
      if (all_written) all_written = all.file().write(bytes_).is_ok();
      ++copied;
    }
    if (all_written) all_written = all.commit().is_ok();
    std::string count = std::to_string(copied) + (copied == 1 ? " definition" : " definitions");
    if (all_written) {
      count += " copied to \"" + shown(all_name) + "\"";
    } else {
      console_.write("\r\n Error: Could not create \"" + shown(all_name) + "\"\r\n");
      count += " copied";
      failed_ = true;
    }
    if (not_translated > 0) {
      count += ", " + std::to_string(not_translated) + " not translated";
      failed_ = true;
    }
    console_.write("\r\n" + count + ".\r\n");
  }

  // Translates one definition into bytes_ and writes its command file; the
  // console line either way.
  bool translated(const Definition& d) {
    said_.clear();
    const bool done = translate(d);
    std::string line = std::string(kind_text(d.kind)) + " \"" + shown(d.name) + "\"";
    const std::string message = said_.message();
    if (!done) {
      console_.write(line + " not translated" + (message.empty() ? "." : ": " + message) + "\r\n");
      return false;
    }
    const Output output = output_named(d.command_file);
    const bool refused = reaches_input(output);
    if (refused || !write_command_file(output, bytes_).is_ok()) {
      console_.write(line + " not translated: Could not create \"" + shown(output.shown) + "\"" +
                     (refused ? ": it would overwrite a file this run reads" : ".") + "\r\n");
      return false;
    }
    console_.write(line + " copied to \"" + shown(output.shown) + "\"." +
                   (message.empty() ? "" : " " + message) + "\r\n");
    return true;
  }

  // The command file of one definition, as its own run writes it: the
  // opening speed line, the translation, the closing speed line.
  bool translate(const Definition& d) {
    MemoryFile file(bytes_);
    ScriptWriter out(file);
    out.write_raw(kFasterLine, true);
    bool done = false;
    switch (d.kind) {
      case Kind::file_definition:
        done = translate_file_definition(dict_, d.file, out, env_, said_);
        break;
      case Kind::view:
        done = translate_view(dict_, d.name, out, said_, clock_).ok();
        break;
      case Kind::layout:
        done = translate_layout_file(d.name, out);
        break;
      case Kind::all:
        break;
    }
    if (done) done = out.write_raw(kSlowerLine, true).ok();
    if (!out.close().ok()) done = false;
    return done;
  }

  bool translate_layout_file(const std::string& name, ScriptWriter& out) {
    std::unique_ptr<platform::ReadableFile> layout;
    if (!env_.open_read(name, &layout).is_ok()) {
      said_.write(" Error: Could not open \"" + name + "\"\r\n");
      return false;
    }
    return translate_layout(*layout, out, said_, summary_constant_text).ok();
  }

  const Settings& settings_;
  platform::Env& env_;
  platform::Console& console_;
  const Clock& clock_;
  recman::Caller caller_;
  dictionary::Dictionary dict_;
  std::vector<Definition> definitions_;
  const std::string directory_ = settings_.name;  // where the command files go
  std::string host_directory_;                    // its host path
  DirectoryNames existing_;
  MessageConsole said_;
  std::string bytes_;  // the command file of the definition at hand
  bool failed_ = false;
};

}  // namespace

int run_all_definitions(const Settings& settings, platform::Env& env,
                        platform::Console& console, platform::DosMachine& machine,
                        const Clock& clock) {
  return AllDefinitions(settings, env, console, machine, clock).run();
}

}  // namespace lorvik::translator
