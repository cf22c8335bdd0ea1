/*
 * Checks the quoted includes of source files against a Markdown table of permitted folders. The
 * document becomes a map from row key to folders, and the directory walk gives each source a path
 * starting with its module's folder. The check joins the two: the first path segment picks the
 * module's row, and the full path may pick a second row that adds to it. The functions share no
 * state, so table and files can also be built by hand.
 */
#include "module_includes.h"

#include <algorithm>
#include <filesystem>

#include "support/files.h"

namespace lorvik::testing {

namespace {

// The `quoted` names of a table cell.
std::vector<std::string> names_in(std::string_view cell) {
  std::vector<std::string> names;
  // Backquotes pair off from left to right. A cell such as (nothing) has none and gives no names,
  // and a last backquote without a partner is dropped.
  for (std::size_t at = cell.find('`'); at != std::string_view::npos; at = cell.find('`', at)) {
    const std::size_t end = cell.find('`', at + 1);
    if (end == std::string_view::npos) break;
    names.emplace_back(cell.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return names;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. A final newline adds no empty
  // line after it.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The name in `#include "name"`, or empty for any other line (system
// headers included).
std::string quoted_include(std::string_view line) {
  line = trimmed(line);
  if (line.empty() || line.front() != '#') return {};
  line = trimmed(line.substr(1));
  if (line.substr(0, 7) != "include") return {};
  line = trimmed(line.substr(7));
  if (line.empty() || line.front() != '"') return {};
  const std::size_t end = line.find('"', 1);
  if (end == std::string_view::npos) return {};
  return std::string(line.substr(1, end - 1));
}

}  // namespace

ModuleTable read_module_table(std::string_view document) {
  ModuleTable table;
  bool in_section = false;
  bool in_table = false;
  for (std::string_view line : lines_of(document)) {
    if (line.substr(0, 3) == "## ") {
      in_section = line == "## Module boundaries";
      in_table = false;
      continue;
    }
    if (!in_section) continue;
    if (line.substr(0, 1) != "|") {
      if (in_table) break;  // the table has ended
      continue;
    }
    in_table = true;
    const std::size_t middle = line.find('|', 1);
    if (middle == std::string_view::npos) continue;
    const std::vector<std::string> keys = names_in(line.substr(1, middle - 1));
    const std::vector<std::string> allowed = names_in(line.substr(middle + 1));
    // A heading row or dashes without backquotes yield no key. A key with nothing allowed still
    // gets an empty set, which the check tells apart from having no row, and repeated keys merge.
    for (const std::string& key : keys) table[key].insert(allowed.begin(), allowed.end());
  }
  return table;
}

std::vector<std::string> include_violations(const ModuleTable& table,
                                            const std::vector<ModuleFile>& files) {
  std::vector<std::string> found;
  std::set<std::string> without_row;
  for (const ModuleFile& file : files) {
    const std::string module = file.path.substr(0, file.path.find('/'));
    const auto row = table.find(module);
    if (row == table.end()) {
      // The insertion succeeds only for the first file of the module, so its further files add no
      // line. A row for the file alone does not replace the module's row.
      if (without_row.insert(module).second) found.push_back(module + ": no row in the table");
      continue;
    }
    // A copy, so that what a file's own row adds stays with that file.
    std::set<std::string> allowed = row->second;
    allowed.insert(module);
    if (const auto own = table.find(file.path); own != table.end()) {
      allowed.insert(own->second.begin(), own->second.end());
    }
    for (std::string_view line : lines_of(file.text)) {
      const std::string name = quoted_include(line);
      if (name.empty()) continue;
      const std::size_t slash = name.find('/');
      if (slash == std::string::npos) {
        found.push_back(file.path + " includes \"" + name + "\" without its module's folder");
      } else if (allowed.count(name.substr(0, slash)) == 0) {
        found.push_back(file.path + " includes \"" + name + "\"");
      }
    }
  }
  return found;
}

std::vector<ModuleFile> module_files(const std::vector<std::string>& roots) {
  namespace fs = std::filesystem;
  std::vector<ModuleFile> files;
  for (const std::string& root : roots) {
    for (const fs::directory_entry& folder : fs::directory_iterator(root)) {
      // Files lying directly in a root belong to no module and are left out.
      if (!folder.is_directory()) continue;
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cc")) continue;
        const std::string path =
            (folder.path().filename() / entry.path().lexically_relative(folder.path())).string();
        files.push_back(ModuleFile{path, read_file(entry.path().string())});
      }
    }
  }
  // Directory iteration has no specified order; sorting by path keeps the reported lines in a
  // stable order.
  std::sort(files.begin(), files.end(),
            [](const ModuleFile& a, const ModuleFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace lorvik::testing
