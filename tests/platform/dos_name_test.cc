/*
 * Checks text helpers for DOS names: splitting a path, finding the dot of an extension, matching
 * wildcards and converting to upper case. The tests compare strings and need no files.
 */
#include "platform/dos_name.h"

#include <gtest/gtest.h>

namespace lorvik::platform {
namespace {

TEST(DosPath, DropsDriveAndSplitsOnBothSeparators) {
  // The doubled backslash gives no empty component.
  DosPath p = parse_dos_path("C:\\DATA/sub\\\\FILE.DDF");
  EXPECT_TRUE(p.absolute);
  EXPECT_EQ(p.components, (std::vector<std::string>{"DATA", "sub", "FILE.DDF"}));
  DosPath r = parse_dos_path("..\\out.txt");
  EXPECT_FALSE(r.absolute);
  EXPECT_EQ(r.components, (std::vector<std::string>{"..", "out.txt"}));
  // A drive letter alone does not make a path absolute; a separator has to follow it.
  EXPECT_FALSE(parse_dos_path("d:rel").absolute);
  EXPECT_EQ(parse_dos_path("d:rel").components, std::vector<std::string>{"rel"});
}

TEST(DosName, TheExtensionIsFoundInTheLastComponentOnly) {
  const struct {
    const char* name;
    std::size_t dot;
  } cases[] = {
      {"A.LKA", 1},          {"A", std::string_view::npos},
      {"..\\A.LKA", 4},      {"./out/y", std::string_view::npos},
      {"/tmp/a.b/abs", std::string_view::npos},
      {"/tmp/a.b/x.y.z", 10}, {"C:A.B", 3},
      {"DIR.TXT\\HELP.HLP", 12}, {"sub/", std::string_view::npos},
      {".hidden", 0},
  };
  // The result is an index into the whole name and marks the first dot of the last component: 10
  // in /tmp/a.b/x.y.z, not 12.
  for (const auto& c : cases) EXPECT_EQ(extension_dot(c.name), c.dot) << c.name;
}

TEST(Wildcard, MatchesIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.lyt", "REPORT.LYT", true}, {"*.lyt", "report.lyt", true},
      {"*.lyt", "report.lka", false}, {"*.lyt", "report.lyt.bak", false},
      {"r?port.*", "Report.x", true}, {"*", "", true},
      {"a*b*c", "aXXbYYc", true},   {"a*b*c", "aXXbYY", false},
      {"?", "", false},
  };
  // A pattern has to cover the whole name, so *.lyt refuses report.lyt.bak. A star may stand for
  // nothing, but a question mark needs one character.
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

TEST(Upper, ConvertsAsciiLettersOnly) {
  // The byte 0xE9 passes through unchanged, and the z after it is still converted.
  EXPECT_EQ(to_upper_ascii("a.lka\xe9z"), "A.LKA\xe9Z");
}

}  // namespace
}  // namespace lorvik::platform
