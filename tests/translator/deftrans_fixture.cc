/*
 * Supports the fixture's check that the command files left by a test compile. It finds the .lka
 * files in the test directory, and for a given one runs keycomp and folds its output, the compiled
 * file's presence and the exit status into one string, empty on success.
 */
#include "deftrans_fixture.h"

#include <filesystem>

#include "platform/dos_name.h"

namespace lorvik::translator::testing {

std::string keycomp_complaints(const std::string& dir, const std::string& name) {
  const auto result = lorvik::testing::run_program(built_program("keycomp"), {name}, dir);
  // Past the two banner lines, keycomp says nothing when all went well.
  std::string said = result.output;
  // Drops one line per round. When the output has fewer than two lines nothing is left of it, and
  // the checks below have to report the failure.
  for (int line = 0; line < 2; ++line) {
    const std::size_t end = said.find("\r\n");
    said = end == std::string::npos ? std::string() : said.substr(end + 2);
  }
  // Cut at the first dot: Deftrans.lka gives Deftrans.LKC, which is looked for in upper case as
  // DEFTRANS.LKC.
  const std::string compiled = name.substr(0, name.find('.')) + ".LKC";
  if (!lorvik::testing::file_exists(dir + "/" + platform::to_upper_ascii(compiled))) {
    said += "[no " + compiled + "]";
  }
  if (result.exit_status != 0) said += "[exit " + std::to_string(result.exit_status) + "]";
  return printable(said);
}

std::vector<std::string> DeftransTest::command_files() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = e.path().filename().string();
    // A name needs at least one character before the extension, and links are not followed. The
    // extension may be in either case.
    if (std::filesystem::is_regular_file(e.symlink_status()) && name.size() > 4 &&
        platform::equal_ignoring_case(name.substr(name.size() - 4), ".lka")) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace lorvik::translator::testing
