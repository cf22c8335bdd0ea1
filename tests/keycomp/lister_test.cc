/*
 * Feeds compiled key files, built byte by byte, to the lister and compares the whole listing, the
 * console text and the result with what is expected. Nearly all cases pass through check, which
 * runs list_compiled on one ListCase; only the read failure test calls convert itself. Inputs are
 * a header followed by two-byte entries, where a selection or string carries text up to a 0 byte.
 * Expected listings end in 0x1A, except where the header is refused and nothing is listed.
 */
#include "keycomp/lister.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdfile/memory_files.h"
#include "keycomp/convert.h"
#include "support/files.h"

namespace lorvik::keycomp {
namespace {

using lorvik::testing::printable;


// The same character typed n times.
std::string typed(char c, int n) {
  // Two bytes go out per character, and the second stays 0x1E whatever c is, so typed('a', 100) is
  // 200 bytes listed as a hundred a's.
  std::string out;
  for (int i = 0; i < n; ++i) {
    out.push_back(c);
    out.push_back('\x1E');
  }
  return out;
}

// Text item lines of the given lengths, each a quoted run of `c`.
std::string quoted_lines(char c, std::initializer_list<std::size_t> lengths) {
  // These lines end right after the closing quote, while lines of joined items have a blank before
  // the CR. A length of 0 gives a line holding just "".
  std::string out;
  for (std::size_t n : lengths) out += "\"" + std::string(n, c) + "\"\r\n";
  return out;
}

// A case that leaves out the last two fields expects a silent console and a finished conversion.
struct ListCase {
  const char* what;
  std::string compiled;  // the whole input file
  std::string text;      // the whole listing
  std::string console = "";
  Conversion result = Conversion::done;
};

// The three comparisons are EXPECTs, so a wrong listing still shows its console text and result as
// well.
void check(const ListCase& c) {
  const Converted got = list_compiled(c.compiled);
  EXPECT_EQ(printable(got.output), printable(c.text)) << c.what;
  EXPECT_EQ(printable(got.console), printable(c.console)) << c.what;
  EXPECT_STREQ(conversion_name(got.result), conversion_name(c.result)) << c.what;
}

// A first line that is complete but wrong gets the message; a file that ends before the LF fails
// with nothing on the console. Letter case counts: LKC4.0 is refused while lkc2.0 passes.
TEST(Lister, Header) {
  const std::string refused = " KEYCOMP file error: Input file is not a valid .LKC file\r\n";
  const ListCase cases[] = {
      {"header alone", kHeader, "\x1A"},
      {"release 2", "lkc2.0\r\nA\x1E", "\"A\" \r\n\x1A"},
      {"two characters", "lk\r\nA\x1E", "", refused, Conversion::failed},
      {"other letters", "LKC4.0\r\nA\x1E", "", refused, Conversion::failed},
      {"a text command file", ".ESC. \r\n\x1A", "", refused, Conversion::failed},
      {"empty file", "", "", "", Conversion::failed},
      {"ends inside the first line", "lkc4.0", "", "", Conversion::failed},
      {"ends right after the CR", "lkc4.0\r", "", "", Conversion::failed},
  };
  for (const auto& c : cases) check(c);
}

// In the worked example 1B 01 gives .ESC., the neighbours 'A' 1E and 'b' 30 merge into one "Ab",
// and 00 53 gives .DEL.; X with its 19 blanks matches no keyword and so is listed between percent
// signs. Input is taken in pairs, which is why a 0x0D or 0x1B in second place starts nothing.
// Pairs that match no entry, and a lone last byte, are dropped without a notice.
TEST(Lister, Entries) {
  const ListCase cases[] = {
      {"worked example",
       kHeader + bytes({0x1B, 0x01}) + selection("Alt F1") + bytes({'A', 0x1E, 'b', 0x30}) +
           bytes({0x00, 0x53}) + selection("X" + std::string(19, ' ')),
       ".ESC. .ALTF1. \"Ab\" .DEL. %X                   % \r\n\x1A"},
      {"control keystrokes", kHeader + bytes({0x1B, 0x01, 0x0D, 0x1C, 0x09, 0x0F, 0x08, 0x0E}),
       ".ESC. .ENTER. .TAB. .BACKSPACE. \r\n\x1A"},
      {"extended keys", kHeader + bytes({0x00, 0x0F, 0x00, 0x01, 0x00, 0x1C, 0x00, 0x84, 0x00, 0x99}),
       ".BACKTAB. .ESC. .ENTER. .CTRLPGUP. \r\n\x1A"},
      {"FCHAIN and its string", kHeader + bytes({0x00, 0x5A}) + "PART2.LKC" + '\0' + "A\x1E",
       ".FCHAIN. #PART2.LKC# \"A\" \r\n\x1A"},
      {"FMENU and its strings", kHeader + bytes({0x00, 0x58}) + "A" + '\0' + '\0' + "B",
       ".FMENU. #A# ## #B# \r\n\x1A"},
      {"FMENU with a string ended at the end", kHeader + bytes({0x00, 0x58}) + "A" + '\0',
       ".FMENU. #A# \r\n\x1A"},
      {"scan codes 0x0D and 0x1B are not entries",
       kHeader + bytes({'=', 0x0D, ']', 0x1B}) + selection("Add") + bytes({'+', 0x0D}) +
           bytes({0x1B, 0x01}),
       "\"=]\" .ADD. \"+\" .ESC. \r\n\x1A"},
      {"menu texts of rules", kHeader + selection("\xC4\xC4\xC4\xC4\xC4\xC4" "ALL\xC4\xC4\xC4\xC4\xC4"),
       ".ALL. \r\n\x1A"},
      {"keywords with a blank and a slash", kHeader + selection("Dark Gray") + selection("Start/Stop"),
       ".DARK GRAY. .START/STOP. \r\n\x1A"},
      {"unknown menu texts keep their blanks", kHeader + selection("Alt F1 ") + selection("a%b\\"),
       "%Alt F1 % %a\\%b\\\\% \r\n\x1A"},
      {"empty selection", kHeader + selection(""), "\x1A"},
      {"selection cut by the end", kHeader + bytes({0x0D, 0xFF}) + "Ad", "%Ad% \r\n\x1A"},
      {"escapes in text", kHeader + bytes({'"', 0x2B, '\\', 0x2B, '.', 0x34}),
       "\"\\\"\\\\.\" \r\n\x1A"},
      {"typed characters the compiler leaves out still list",
       kHeader + bytes({'~', 0x29, 0xC4, 0x01}), "\"~\xC4\" \r\n\x1A"},
      {"pairs that are no entry",
       kHeader + bytes({0x01, 0x02, 0x7F, 0x30, 0x80, 0x00, 0x0D, 0x00, 0x1B, 0x02, 0xFF, 0xFF}),
       "\x1A"},
      {"an odd last byte", kHeader + bytes({'A', 0x1E, 'B'}), "\"A\" \r\n\x1A"},
  };
  for (const auto& c : cases) check(c);
}

// Texts whose ends and escapes fall on both sides of the blocks of 16 and 32
// bytes in which the lister looks for zero bytes and for characters to escape.
TEST(Lister, TextsAroundBlockEdges) {
  const auto pairs = [](const std::string& text) {
    std::string out;
    for (char c : text) out += std::string{c, '\x1E'};
    return out;
  };
  // The % sits at offset 15 and the backslash at 16, the last byte of one 16-byte block of the
  // text and the first of the next. With 33 characters in all, the closing 0 byte falls just past
  // 32.
  const std::string edge = std::string(15, 'a') + "%\\" + std::string(16, 'b');
  const std::string edge_escaped = std::string(15, 'a') + "\\%\\\\" + std::string(16, 'b');
  // Here the quote is at offset 15 and the backslash at 32, just past a 32-byte block. This local
  // string hides the function typed for the rest of the test.
  const std::string typed = std::string(15, 'a') + "\"" + std::string(16, 'b') + "\\";
  const std::string typed_escaped =
      std::string(15, 'a') + "\\\"" + std::string(16, 'b') + "\\\\";
  std::vector<ListCase> cases;
  // The length is also the offset of the 0 byte within the text, so it lands on 15, 16, 31, 32 and
  // 33.
  for (std::size_t n : {15, 16, 31, 32, 33}) {
    const std::string x(n, 'x');
    cases.push_back({"selection", kHeader + selection(x), "%" + x + "% \r\n\x1A"});
  }
  cases.push_back({"escapes across a block", kHeader + selection(edge),
                   "%" + edge_escaped + "% \r\n\x1A"});
  cases.push_back({"typed escapes across a block", kHeader + pairs(typed),
                   "\"" + typed_escaped + "\" \r\n\x1A"});
  cases.push_back({"a key after a long selection", kHeader + selection(edge) + bytes({0x00, 0x53}),
                   "%" + edge_escaped + "% .DEL. \r\n\x1A"});
  for (const auto& c : cases) check(c);
}

// With 12 items the line is 12 * 6 = 72 long, and the three letters of ESC bring it to 75, so a
// 13th fits. At 78 the next would make 81 and starts a new line. In the second case 6 + 69 is
// again exactly 75.
TEST(Lister, LinesEndNear75Characters) {
  std::string compiled = kHeader;
  for (int i = 0; i < 14; ++i) compiled += bytes({0x1B, 0x01});
  std::string line;
  for (int i = 0; i < 13; ++i) line += ".ESC. ";
  check({"13 items fill a line", compiled, line + "\r\n.ESC. \r\n\x1A"});

  // A line takes an item while its length plus the item's escaped text stays
  // within 75; a 78 character item alone makes a line of 81.
  check({"a long item after a short one",
         kHeader + bytes({0x1B, 0x01}) + typed('a', 69) + bytes({0x1B, 0x01}) + typed('b', 78),
         ".ESC. \"" + std::string(69, 'a') + "\" \r\n.ESC. \r\n\"" + std::string(78, 'b') +
             "\" \r\n\x1A"});
}

// A run whose escaped text reaches 79 characters is cut into lines of up to 79. The 600 keystrokes
// are first divided into 499 (six lines of 79, then 25) and 101 (79, then 22). In the last case 78
// a's leave room for one character, but the escaped quote needs two, so it moves whole to the next
// line.
TEST(Lister, LongTextRunsGoOnLinesOfTheirOwn) {
  const ListCase cases[] = {
      {"100 keystrokes", kHeader + typed('a', 100), quoted_lines('a', {79, 21}) + "\x1A"},
      {"exactly 79 ends with an empty item", kHeader + typed('a', 79),
       quoted_lines('a', {79, 0}) + "\x1A"},
      {"600 keystrokes are runs of 499 and 101", kHeader + typed('a', 600),
       quoted_lines('a', {79, 79, 79, 79, 79, 79, 25, 79, 22}) + "\x1A"},
      {"the line before is ended first", kHeader + bytes({0x1B, 0x01}) + typed('a', 80),
       ".ESC. \r\n" + quoted_lines('a', {79, 1}) + "\x1A"},
      {"never split between a backslash and what it escapes",
       kHeader + typed('a', 78) + bytes({'"', 0x2B, '\\', 0x2B}),
       "\"" + std::string(78, 'a') + "\"\r\n\"\\\"\\\\\"\r\n\x1A"},
  };
  for (const auto& c : cases) check(c);
}

// Unlike typed runs, these are not cut: from 79 escaped characters on they take a line alone, with
// no blank at its end. The escaped length decides, so 40 hashes count as 80, while 78 plain
// characters still join a line.
TEST(Lister, LongSelectionsAndStringsStayWhole) {
  const std::string x80(80, 'x');
  const std::string y1500(1500, 'y');
  std::string escaped_hashes;
  for (int i = 0; i < 40; ++i) escaped_hashes += "\\#";
  const ListCase cases[] = {
      {"selection of 80", kHeader + bytes({0x1B, 0x01}) + selection(x80) + bytes({0x1B, 0x01}),
       ".ESC. \r\n%" + x80 + "%\r\n.ESC. \r\n\x1A"},
      {"string whose escapes make it long",
       kHeader + bytes({0x00, 0x5A}) + std::string(40, '#') + '\0',
       ".FCHAIN. \r\n#" + escaped_hashes + "#\r\n\x1A"},
      {"selection of 78 escaped characters joins the line", kHeader + selection(std::string(78, 'x')),
       "%" + std::string(78, 'x') + "% \r\n\x1A"},
      {"selection longer than the text buffer", kHeader + selection(y1500) + bytes({0x1B, 0x01}),
       "%" + y1500 + "%\r\n.ESC. \r\n\x1A"},
      {"string longer than the text buffer, cut by the end",
       kHeader + bytes({0x00, 0x58}) + std::string(2500, '\\'),
       ".FMENU. \r\n#" + std::string(5000, '\\') + "#\r\n\x1A"},
  };
  for (const auto& c : cases) check(c);
}

// A selection or string holding line ends, TABs or Control-Z (which no file
// the compiler writes holds) is listed without them, so that nothing of it
// compiles to commands of its own, and a notice names it.  Other control
// bytes are kept: they compile back to the same bytes.
TEST(Lister, TextsThatWouldBreakTheirItemLoseThoseBytesWithANotice) {
  const std::string notice = " Control characters left out on line number ";
  const std::string y1500(1500, 'y');
  const ListCase cases[] = {
      {"a line end and a command in a selection", kHeader + selection("X\r\n.QUIT. \""),
       "%X.QUIT. \"% \r\n\x1A", notice + "1: %X.QUIT. \"\r\n"},
      {"a TAB and a Control-Z in the string of FCHAIN",
       kHeader + bytes({0x00, 0x5A}) + "P\tQ\x1A.LKC" + '\0',
       ".FCHAIN. #PQ.LKC# \r\n\x1A", notice + "1: #PQ.LKC\r\n"},
      {"a selection of line ends only is left out", kHeader + selection("\r\n") + "A\x1E",
       "\"A\" \r\n\x1A", notice + "1: %\r\n"},
      {"the line of the listing is named",
       kHeader + typed('a', 100) + selection("b\nc"),
       "\"" + std::string(79, 'a') + "\"\r\n\"" + std::string(21, 'a') + "\"\r\n%bc% \r\n\x1A",
       notice + "3: %bc\r\n"},
      {"a long selection shows its first 80 characters",
       kHeader + selection("\r" + y1500) + bytes({0x1B, 0x01}),
       "%" + y1500 + "%\r\n.ESC. \r\n\x1A", notice + "1: %" + std::string(80, 'y') + "\r\n"},
      {"other control bytes stay", kHeader + selection("a\x01\x1B" "b"),
       "%a\x01\x1B" "b% \r\n\x1A"},
  };
  for (const auto& c : cases) check(c);
}

// Entries read before the failure are kept: two of the three are listed and the closing 0x1A is
// still written. The result alone tells of the failure, since the console stays empty.
TEST(Lister, ReadFailureIsReported) {
  const Converted got = convert(kHeader + bytes({0x1B, 0x01, 0x0D, 0x1C, 0x1B, 0x01}), 4,
                                list_command_file, 12);
  EXPECT_EQ(got.result, Conversion::read_failed);
  EXPECT_EQ(printable(got.output), printable(".ESC. .ENTER. \r\n\x1A"));
  EXPECT_EQ(got.console, "");
}

}  // namespace
}  // namespace lorvik::keycomp
