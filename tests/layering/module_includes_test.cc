// The modules keep the boundaries of docs/architecture.md: every include of
// src/ and tools/ is one the module table allows.
#include "module_includes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"

namespace lorvik::testing {
namespace {

const std::string kSource = LORVIK_SOURCE_DIR;

// One text makes a failure print the offending lines, and no lines give the empty text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(ModuleIncludes, EveryIncludeOfTheTreeIsOneTheTableAllows) {
  const ModuleTable table = read_module_table(read_file(kSource + "/docs/architecture.md"));
  const std::vector<ModuleFile> files = module_files({kSource + "/src", kSource + "/tools"});
  // No files would mean no violations, so a walk that finds too little must not pass for a tree
  // that keeps the rules.
  ASSERT_GT(files.size(), 100u);
  EXPECT_EQ(joined(include_violations(table, files)), "");
}

TEST(ModuleIncludes, TheTableNamesOnlyModulesAndFilesThatAreThere) {
  namespace fs = std::filesystem;
  const ModuleTable table = read_module_table(read_file(kSource + "/docs/architecture.md"));
  // An empty table would leave the loop below nothing to check.
  ASSERT_FALSE(table.empty());
  const std::vector<ModuleFile> files = module_files({kSource + "/src", kSource + "/tools"});
  // Row keys may be modules or single files, so both the full path and its first segment go in:
  // high/main.cc adds itself and high.
  std::set<std::string> there;
  for (const ModuleFile& file : files) {
    there.insert(file.path);
    there.insert(file.path.substr(0, file.path.find('/')));
  }
  // The dictionary's generated owner header is the one folder no module is.
  there.insert("dictionary_config");
  for (const auto& [key, allowed] : table) {
    EXPECT_EQ(there.count(key), 1u) << "row " << key;
    for (const std::string& name : allowed) EXPECT_EQ(there.count(name), 1u) << key << ": " << name;
  }
}

TEST(ModuleIncludes, TheCheckFindsEveryIncludeTheTableDoesNotAllow) {
  // Only the table with the low, engine and high rows should count. The one before the heading
  // would let high include engine, and the two later ones would let low include high and engine,
  // so reading any of them would make cases below fail. The prose line holds a backquoted name but
  // no leading bar. The row with two files gives each of them engine on top of the low from high's
  // row.
  const std::string document =
      "# Layers\n"
      "\n"
      "| Code | May include |\n"
      "|---|---|\n"
      "| `high` | `engine` |\n"
      "\n"
      "## Module boundaries\n"
      "\n"
      "Text with `high` in it.\n"
      "\n"
      "| Code | May include |\n"
      "|---|---|\n"
      "| `low` | (nothing) |\n"
      "| `engine` | `low` |\n"
      "| `high` | `low` |\n"
      "| `high/main.cc`, `high/tool.cc` | `engine` |\n"
      "\n"
      "| `low` | `high` |\n"
      "\n"
      "## Next\n"
      "| `low` | `engine` |\n";
  const ModuleTable table = read_module_table(document);
  struct Case {
    const char* what;
    ModuleFile file;
    std::vector<std::string> found;
  };
  // Expected lines follow the order of the includes in the file. Text after the closing quote is
  // ignored, so the trailing comment in high/a.cc does not matter, and the angle-bracket form of
  // high/a.h is passed over although low may not include high.
  const Case cases[] = {
      {"its own headers and its row's", {"high/a.cc", "#include \"high/a.h\"\n#include \"low/b.h\"\n"}, {}},
      {"a module below one it includes",
       {"low/b.cc", "#include \"low/b.h\"\n#include \"engine/e.h\"\n"},
       {"low/b.cc includes \"engine/e.h\""}},
      {"the main reaches the engine", {"high/main.cc", "#include \"engine/e.h\"\n"}, {}},
      {"so may every file its row names", {"high/tool.cc", "#include \"engine/e.h\"\n"}, {}},
      {"no other file of the module",
       {"high/a.cc", "// the main's\n#include \"engine/e.h\"  // not here\n"},
       {"high/a.cc includes \"engine/e.h\""}},
      {"a header without its module's folder",
       {"high/a.cc", "#include \"a.h\"\n"},
       {"high/a.cc includes \"a.h\" without its module's folder"}},
      {"a module without a row", {"other/o.h", "#pragma once\n"}, {"other: no row in the table"}},
      {"spaced directives are includes too",
       {"low/c.h", "  #  include \"high/a.h\"\n\t#include\t\"engine/e.h\"\n"},
       {"low/c.h includes \"high/a.h\"", "low/c.h includes \"engine/e.h\""}},
      {"system and library headers are not modules'",
       {"low/d.cc", "#include <sqlite3.h>\n#include <high/a.h>\n"},
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(include_violations(table, {c.file}), c.found) << c.what;
  }
  // Two files of a module without a row: one line for the module.
  EXPECT_EQ(include_violations(table, {{"other/a.cc", ""}, {"other/b.cc", ""}}),
            std::vector<std::string>{"other: no row in the table"});
}

}  // namespace
}  // namespace lorvik::testing
