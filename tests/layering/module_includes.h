// The module table of docs/architecture.md ("Module boundaries") and the
// includes of a module's files checked against it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lorvik::testing {

// Row key (a module, or a file as "module/name.cc") -> the folders it may
// include beside its own.
using ModuleTable = std::map<std::string, std::set<std::string>>;

// The table under the "## Module boundaries" heading; empty when the
// document has none.
ModuleTable read_module_table(std::string_view document);

struct ModuleFile {
  std::string path;  // "module/name.h", from the module's folder on
  std::string text;
};

// One line for each include the table does not allow, for each include
// without its module's folder, and for each module without a row.
std::vector<std::string> include_violations(const ModuleTable& table,
                                            const std::vector<ModuleFile>& files);

// Every header and source under the module folders (each folder of `roots`
// is a module).
std::vector<ModuleFile> module_files(const std::vector<std::string>& roots);

}  // namespace lorvik::testing
