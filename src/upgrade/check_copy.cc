/*
 * Maps each real directory to one private copy and fills it on demand. A call of working_directory
 * resolves the directory, finds or makes its Copy, then adds the files the extension asks for that
 * are not in it yet: those the host shows first, then, for a served directory, those only the
 * record manager finds. The set of copied names links both passes and repeated calls, so a file
 * the run has changed in the copy is not overwritten. The prefix pairs recorded at the end let
 * real_path turn a path in a copy back into the user's spelling.
 */
#include "upgrade/check_copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "dictionary/tables.h"
#include "recman/keyed_file.h"

namespace lorvik::upgrade {

namespace {

// Changes ASCII letters only, independent of the locale; other bytes pass through as they are.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The name a keyed file's journal belongs to.
std::string without_companion(std::string name) {
  // The suffixes are upper case, so the name must be too: "VIEW.DDF-WAL" gives "VIEW.DDF", and a
  // name without a suffix comes back whole.
  for (std::string_view suffix : {"-WAL", "-SHM", "-JOURNAL"}) {
    if (name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

// The keyed files a run reads or makes in a directory: the dictionary's
// tables, the ".old" files of a conversion, and a view directory's names
// file.
constexpr std::string_view kKeyedFiles[] = {
    "FILE.DDF",  "FIELD.DDF", "INDEX.DDF", "USER.DDF",  "DEFAULTS.DDF", "ATTRIB.DDF",
    "VIEW.DDF",  "FIELD.OLD", "INDEX.OLD", "USER.OLD",  "VTB.MEN"};

// Expects upper_name in upper case, while the extension may come in either. A journal is judged by
// the file it belongs to, so for ".vtb" the name "VIEW.DDF-WAL" is wanted just as "VIEW.DDF" is,
// but "FILE.DDF" is not.
bool wanted(const std::string& upper_name, std::string_view extension) {
  const std::string base = without_companion(upper_name);
  const std::string ext = upper(extension);
  if (ext == ".DDF") {
    return base.ends_with(".DDF") || base.ends_with(".OLD") || base.ends_with(".MVNEW");
  }
  if (ext == ".VTB" && (base == "VTB.MEN" || base == "VIEW.DDF")) return true;
  return base.ends_with(ext);
}

platform::Status copy_file(platform::Env& env, const std::string& from, const std::string& to) {
  // A FIFO or a device is not opened (that could wait without end): the copy
  // holds a FIFO in its place, which the conversion passes over as it would
  // pass over the real one.
  std::string host;
  struct stat st {};
  // A path that cannot be resolved or examined falls through to open_read, whose status then
  // reports the trouble.
  if (env.resolve_existing(from, &host).is_ok() && ::stat(host.c_str(), &st) == 0 &&
      !S_ISREG(st.st_mode)) {
    if (::mkfifo(to.c_str(), 0600) != 0) {
      return platform::Status::io_error(to + ": " + std::strerror(errno));
    }
    return platform::Status::ok();
  }
  std::unique_ptr<platform::ReadableFile> in;
  platform::Status s = env.open_read(from, &in);
  if (!s.is_ok()) return s;
  std::unique_ptr<platform::WritableFile> out;
  s = env.create_new(to, &out);
  if (!s.is_ok()) return s;
  char buffer[64 * 1024];
  for (;;) {
    std::size_t got = 0;
    s = in->read(buffer, sizeof buffer, &got);
    if (!s.is_ok()) break;
    if (got == 0) break;
    s = out->write(std::string_view(buffer, got));
    if (!s.is_ok()) break;
  }
  // The close runs after a failed read or write too. Its own status counts only when the loop went
  // well, so the first error is the one reported.
  const platform::Status closed = out->close();
  return s.is_ok() ? closed : s;
}

}  // namespace

platform::Status CheckCopy::make() { return root_.make("upgrade-check"); }

CheckCopy::~CheckCopy() {
  for (Copy& copy : copies_) {
    if (!copy.served) continue;
    // The whole list is tried, not just the names in copied, because the run may have made files
    // in the copy, such as FIELD.OLD, that were not copied into it.
    for (std::string_view name : kKeyedFiles) {
      recman::remove_keyed_file(caller_, copy.path + "/" + std::string(name));
    }
    copy.served->remove();
  }
}

bool CheckCopy::served(const std::string& directory) {
  for (std::string_view name : kKeyedFiles) {
    const std::string path = dictionary::join_dictionary_path(directory, name);
    // Both halves are needed: a file the host shows is copied as an ordinary file, and only one
    // the record manager alone finds calls for a served copy.
    if (!env_.file_exists(path) && recman::keyed_file_exists(caller_, path)) return true;
  }
  return false;
}

platform::Status CheckCopy::copy_served_files(const std::string& directory,
                                              std::string_view extension, Copy& copy) {
  for (std::string_view name : kKeyedFiles) {
    const std::string upper_name(name);
    if (!wanted(upper_name, extension) || copy.copied.count(upper_name) != 0) continue;
    const std::string from = dictionary::join_dictionary_path(directory, name);
    const recman::Status st =
        recman::copy_keyed_file(caller_, from, copy.path + "/" + upper_name);
    // A missing file is no failure, as the list names files that a directory need not hold.
    if (st == recman::status::file_not_found) continue;
    if (!st.ok()) {
      return platform::Status::io_error(from + ": the record manager's copy answered status " +
                                        std::to_string(st.code()));
    }
    copy.copied.insert(upper_name);
  }
  return platform::Status::ok();
}

platform::Status CheckCopy::working_directory(const std::string& directory,
                                              std::string_view extension, std::string* working) {
  std::string host;
  if (!env_.resolve_existing(directory.empty() ? "." : directory, &host).is_ok()) {
    *working = directory;
    // No prefix pair is recorded here, so real_path leaves paths in such a directory unchanged.
    return platform::Status::ok();
  }
  std::error_code error;
  // Lets different spellings of one directory, or a link to it, meet in the same Copy; on an error
  // the resolved path is used as it stands.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(host, error);
  if (!error) host = canonical.string();
  Copy* copy = nullptr;
  for (Copy& c : copies_) {
    if (c.host == host) copy = &c;
  }
  if (copy == nullptr) {
    Copy made;
    made.host = host;
    platform::Status s;
    // Decided once, when the directory is first met; later calls go by whether copy->served is
    // set.
    if (served(directory)) {
      made.served = std::make_unique<platform::PrivateDirectory>();
      s = made.served->make("upgrade-check", host);
      made.path = made.served->path();
    } else {
      // Served copies count in the number as well, so names may skip (d1, then d3) but do not
      // repeat.
      s = root_.make_inside("d" + std::to_string(copies_.size() + 1), &made.path);
    }
    if (!s.is_ok()) return s;
    copies_.push_back(std::move(made));
    // Taken after the push_back, which may move the elements, and used only within this call.
    copy = &copies_.back();
  }
  platform::Status s = copy_files(directory, extension, *copy);
  // Must follow copy_files, which has by now put the names the host shows into copied; this pass
  // skips them.
  if (s.is_ok() && copy->served) s = copy_served_files(directory, extension, *copy);
  if (!s.is_ok()) return s;
  // The latest spelling of the directory is the one its messages show.
  const std::string copy_prefix = dictionary::join_dictionary_path(copy->path, "");
  // Keeps one pair for each copy, so the search in real_path cannot meet an older spelling first.
  std::erase_if(prefixes_, [&](const auto& p) { return p.first == copy_prefix; });
  prefixes_.emplace_back(copy_prefix, dictionary::join_dictionary_path(directory, ""));
  *working = copy->path;
  return platform::Status::ok();
}

platform::Status CheckCopy::copy_files(const std::string& directory, std::string_view extension,
                                       Copy& copy) {
  std::unique_ptr<platform::FileSearch> search;
  platform::FoundFile found;
  platform::Status s =
      env_.find_first(dictionary::join_dictionary_path(directory, "*"), false, &search, &found);
  while (s.is_ok()) {
    const std::string name = upper(found.name);
    // The insert stands last so that only wanted names are recorded. Names are compared in upper
    // case: where a host holds both "view.ddf" and "VIEW.DDF", the one found first is copied and
    // the other passed over.
    if (found.name.find_first_of("\\/") == std::string::npos && wanted(name, extension) &&
        copy.copied.insert(name).second) {
      const platform::Status copied =
          copy_file(env_, dictionary::join_dictionary_path(directory, found.name),
                    copy.path + "/" + found.name);
      if (!copied.is_ok()) return copied;
    }
    s = search->next(&found);
  }
  return platform::Status::ok();
}

std::string CheckCopy::real_path(std::string_view path) const {
  for (const auto& [copy, real] : prefixes_) {
    // With the pair "/t/d1/" and "old/", the path "/t/d1/VIEW.DDF" becomes "old/VIEW.DDF"; a path
    // under no copy is returned as given.
    if (path.starts_with(copy)) return real + std::string(path.substr(copy.size()));
  }
  return std::string(path);
}

}  // namespace lorvik::upgrade
