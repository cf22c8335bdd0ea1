// The command line: which parameters make a run, and the settings they give.
#include "translator/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lorvik::translator {
namespace {

// The settings expected of a line that makes a run, as they come out and not as they were typed:
// /L:report.txt is expected as report.lyt.
struct Accepted {
  Kind kind;
  // A layout's extension is taken from the first dot of the last path component, so a.b.c becomes
  // a.lyt and d.x/report becomes d.x/report.lyt. The name * gets no extension.
  std::string name;
  // Taken as typed, with no separator added (C: stays C:); empty when the line has no /D.
  std::string directory;
  // Deftrans.lka when the line has no /O.
  std::string output_file;
  // The cut comes before the blanks are dropped: "ab", six blanks and "cd" is cut to "ab" and six
  // blanks, which leaves "ab". In the other order the blanks would stay. An empty /P: counts as no
  // owner and gives the default.
  std::string owner;  // with the built-in default "DEFAULT"
};

struct LineCase {
  // The parameters alone, without the program's name. An option may come again only while its
  // value is empty: /D: then /D:dict gives dict, but /D:one then /D: is refused.
  std::vector<std::string> parameters;
  std::optional<Accepted> expected;  // nullopt: the usage text
};
// Found by the test library when it describes a case. The brackets show where each parameter
// begins and ends, which matters for names with blanks.
void PrintTo(const LineCase& c, std::ostream* os) {
  for (const auto& p : c.parameters) *os << "[" << p << "]";
}

class CommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, GivesTheSettingsOrTheUsageText) {
  const LineCase& c = GetParam();
  const std::optional<Settings> settings = parse_command_line(c.parameters);
  std::string shown;
  // Put together once, so that each failed check below names the line it was given.
  for (const auto& p : c.parameters) shown += "[" + p + "] ";
  if (!c.expected) {
    EXPECT_FALSE(settings.has_value()) << shown;
    // A refused line has no settings to compare.
    return;
  }
  // An ASSERT, because the checks after it dereference the optional.
  ASSERT_TRUE(settings.has_value()) << shown;
  EXPECT_EQ(settings->kind, c.expected->kind) << shown;
  EXPECT_EQ(settings->name, c.expected->name) << shown;
  EXPECT_EQ(settings->directory, c.expected->directory) << shown;
  EXPECT_EQ(settings->output_file, c.expected->output_file) << shown;
  // The default is handed in by the caller, so the test passes a word of its own and can tell a
  // missing owner from one that was given.
  EXPECT_EQ(settings->owner("DEFAULT"), c.expected->owner) << shown;
}

// The limit is 63 characters with the extension counted. A file definition name of 63 passes and
// one of 64 is refused; an output name of 59 passes because .lka makes it 63, while 60 makes 64
// and is refused, as is a layout name of 60 with .lyt.
const std::string k63(63, 'n');
const std::string k64(64, 'n');

// The test library numbers the cases by position from 0, so a case put in the middle changes the
// test names of those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        // Kinds, in either case; the name from the fourth character on.
        LineCase{{"/F:Customers"},
                 Accepted{Kind::file_definition, "Customers", "", "Deftrans.lka", "DEFAULT"}},
        LineCase{{"/fXOrder Lines"},
                 Accepted{Kind::file_definition, "Order Lines", "", "Deftrans.lka", "DEFAULT"}},
        LineCase{{"/v:Sales"}, Accepted{Kind::view, "Sales", "", "Deftrans.lka", "DEFAULT"}},
        // Layout names get the extension .lyt.
        LineCase{{"/l:report"},
                 Accepted{Kind::layout, "report.lyt", "", "Deftrans.lka", "DEFAULT"}},
        LineCase{{"/L:report.txt"},
                 Accepted{Kind::layout, "report.lyt", "", "Deftrans.lka", "DEFAULT"}},
        LineCase{{"/L:a.b.c"}, Accepted{Kind::layout, "a.lyt", "", "Deftrans.lka", "DEFAULT"}},
        LineCase{{"/L:*"}, Accepted{Kind::layout, "*", "", "Deftrans.lka", "DEFAULT"}},
        LineCase{{"/F:*"}, Accepted{Kind::file_definition, "*", "", "Deftrans.lka", "DEFAULT"}},
        // The output file always has the extension .lka.
        LineCase{{"/F:x", "/O:out.txt"},
                 Accepted{Kind::file_definition, "x", "", "out.lka", "DEFAULT"}},
        LineCase{{"/F:x", "/o:out"},
                 Accepted{Kind::file_definition, "x", "", "out.lka", "DEFAULT"}},
        // The extension is found in the last component: a directory's "."
        // is kept.
        LineCase{{"/F:x", "/O:..\\sub\\out"},
                 Accepted{Kind::file_definition, "x", "", "..\\sub\\out.lka", "DEFAULT"}},
        LineCase{{"/F:x", "/O:./out/y"},
                 Accepted{Kind::file_definition, "x", "", "./out/y.lka", "DEFAULT"}},
        LineCase{{"/F:x", "/O:/tmp/a.b/abs.x"},
                 Accepted{Kind::file_definition, "x", "", "/tmp/a.b/abs.lka", "DEFAULT"}},
        LineCase{{"/L:d.x/report"},
                 Accepted{Kind::layout, "d.x/report.lyt", "", "Deftrans.lka", "DEFAULT"}},
        // Owner names: cut to 8 characters, trailing blanks dropped.
        LineCase{{"/F:x", "/P:abcdefghij"},
                 Accepted{Kind::file_definition, "x", "", "Deftrans.lka", "abcdefgh"}},
        LineCase{{"/F:x", "/p:ab"}, Accepted{Kind::file_definition, "x", "", "Deftrans.lka", "ab"}},
        LineCase{{"/F:x", "/P:ab      cd"},
                 Accepted{Kind::file_definition, "x", "", "Deftrans.lka", "ab"}},
        LineCase{{"/F:x", "/P:"},
                 Accepted{Kind::file_definition, "x", "", "Deftrans.lka", "DEFAULT"}},
        // All options, in any order; the third character is not examined.
        LineCase{{"/F:x", "/P=pw", "/d=C:", "/O:o"},
                 Accepted{Kind::file_definition, "x", "C:", "o.lka", "pw"}},
        // An option given again after an empty value is taken.
        LineCase{{"/F:x", "/D:", "/D:dict"},
                 Accepted{Kind::file_definition, "x", "dict", "Deftrans.lka", "DEFAULT"}},
        // The longest names.
        LineCase{{"/F:" + k63},
                 Accepted{Kind::file_definition, k63, "", "Deftrans.lka", "DEFAULT"}},
        LineCase{
            {"/F:x", "/O:" + std::string(59, 'o')},
            Accepted{Kind::file_definition, "x", "", std::string(59, 'o') + ".lka", "DEFAULT"}},
        // Usage errors.
        LineCase{{}, std::nullopt},
        LineCase{{"/F:a", "/D:b", "/O:c", "/P:d", "/D:", "/O:"}, std::nullopt},
        LineCase{{"/F:"}, std::nullopt}, LineCase{{"/F"}, std::nullopt},
        LineCase{{"/"}, std::nullopt}, LineCase{{"F:x"}, std::nullopt},
        LineCase{{"/X:x"}, std::nullopt}, LineCase{{"/F:x", "stray"}, std::nullopt},
        LineCase{{"/F:x", "/Q:1"}, std::nullopt}, LineCase{{"/F:x", "/"}, std::nullopt},
        LineCase{{"/F:x", "/D:one", "/D:two"}, std::nullopt},
        LineCase{{"/F:x", "/D:one", "/D:"}, std::nullopt},
        LineCase{{"/F:x", "/P:a", "/p:b"}, std::nullopt}, LineCase{{"/F:" + k64}, std::nullopt},
        LineCase{{"/L:" + std::string(60, 'n')}, std::nullopt},
        LineCase{{"/F:x", "/O:" + std::string(60, 'o')}, std::nullopt}));

}  // namespace
}  // namespace lorvik::translator
