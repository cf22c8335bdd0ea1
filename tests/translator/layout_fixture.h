// DEFTRANS /L: runs on layout files written by hand into the test's
// directory, and the pieces of the command files they are expected to give.
#pragma once

#include <string>
#include <string_view>

#include "deftrans_fixture.h"
#include "layoutfile/layout_bytes.h"

namespace lorvik::translator::testing {

using layoutfile::testing::Bytes;

class LayoutTest : public DeftransTest {
 protected:
  // Writes `bytes` as REPORT.LYT and translates it into Deftrans.lka.
  RunResult translate(const std::string& bytes, platform::Env* env = nullptr) {
    lorvik::testing::write_file(dir_.file("REPORT.LYT"), bytes);
    return run({"/L:report"}, env);
  }
};

// A release 4.2 file whose frame is 66 by 80, dimension 3 of 1, no switches,
// page heading value 2, page footer value 3, no printer attributes; the items
// follow.
inline Bytes plain_layout() { return Bytes().version("lyt4.2").frame(66, 80, 0, 2, 3, 0); }

// What that frame writes.
inline const std::string kPlainFrame =
    comment("Initialize report and set report dimensions") +
    ".REPORT.\r\n"
    ".MANAGE. .RELEASE. .ESC.\r\n"
    ".DIMENSIONS.\r\n"
    "\" 66\" .ENTER. \r\n"
    "\" 80\" .ENTER. \r\n"
    "\"  1\" .ENTER. \r\n" +
    comment("Define global report print switches") +
    ".SWITCHES.\r\n"
    ".FORMFEED. .NO.\r\n"
    ".SUPPRESS. .NO. .ESC.\r\n";

inline const std::string kItemsComment = comment("Define report items");

inline const std::string kTranslatedConsole =
    kBannerText + "Extracting layout dimensions...Extracting layout items..." +
    "\r\nDefinition copied to \"Deftrans.lka\".\r\n";

// The command file of a translated layout with the plain frame.
inline std::string plain_command_file(const std::string& items) {
  return kFaster + kPlainFrame + kItemsComment + items + kSlower;
}

}  // namespace lorvik::translator::testing
