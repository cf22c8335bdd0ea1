/*
 * Compiles command texts in memory and compares the output bytes, the console text and the outcome
 * with expected values. Tables of CompileCase rows go through check(), which compiles each text
 * through a large and a seven-byte input buffer, so no expected value may depend on where a read
 * ends. Rows give the output without the header, since check() puts it in front. The last test
 * calls convert() directly because it needs a read that fails partway. Tests share nothing but
 * constants, so they can run in any order.
 */
#include "keycomp/compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "cmdfile/memory_files.h"
#include "keycomp/convert.h"
#include "support/files.h"

namespace lorvik::keycomp {
namespace {

using lorvik::testing::printable;

const std::string kEsc = bytes({0x1B, 0x01});
// Both bytes matter: a menu selection starts with 0x0D as well, and the second byte, 0x1C here
// against 0xFF there, tells the two apart.
const std::string kEnter = bytes({0x0D, 0x1C});

// One row of a table. A failed comparison prints what, so that text has to identify the row by
// itself. A row without a result expects done, and this includes texts that draw a tab or length
// notice, because those do not make the compilation fail.
struct CompileCase {
  const char* what;
  std::string text;
  std::string body;     // after the header line
  std::string console;  // the whole console text
  Conversion result = Conversion::done;
};

// The comparisons are non-fatal: a wrong row shows its differences in output, console and outcome
// together, and the rows after it still run.
void check(const CompileCase& c) {
  const Converted got = compile_text(c.text);
  EXPECT_EQ(printable(got.output), printable(kHeader + c.body)) << c.what;
  EXPECT_EQ(printable(got.console), printable(c.console)) << c.what;
  // Comparing names rather than enum values makes a failure read as "failed" against "done".
  EXPECT_STREQ(conversion_name(got.result), conversion_name(c.result)) << c.what;
}

// One item of each kind, in order: .ESC. gives 1B 01; .ALTF1. gives 0D FF, the text "Alt F1" and
// 00; "Ab" gives 41 1E 62 30, two bytes for each character; .DEL. gives 00 53; %X% gives 0D FF, X
// with 19 blanks and 00; #M1# gives its two characters and 00.
TEST(Compiler, WorkedExample) {
  check({"worked example", ".ESC. .ALTF1. \"Ab\" .DEL. %X% #M1#\r\n",
         bytes({0x1B, 0x01, 0x0D, 0xFF, 0x41, 0x6C, 0x74, 0x20, 0x46, 0x31, 0x00, 0x41, 0x1E,
                0x62, 0x30, 0x00, 0x53, 0x0D, 0xFF, 0x58, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                0x00, 0x4D, 0x31, 0x00}),
         ""});
}

// A selection written between percent signs is filled with blanks to 20 characters and a longer
// one keeps its length, while the text behind a command name is not filled. selection() adds no
// blanks, so the rows spell them out. An empty item still follows its kind: "" gives no bytes, %%
// gives 20 blanks between 0D FF and 00, and ## gives a lone 00.
TEST(Compiler, Items) {
  // Input that stops early is no error here: a bare word, a stray character or Control-Z ends it
  // silently with done. End of file closes an open item and compiles it, but Control-Z inside the
  // item, or end of file right after a backslash, drops it. Some literals are split, as in "\x80"
  // "c", because a hex escape would otherwise take in the following c as a digit. Texts with a
  // zero byte are built with an explicit length, or they would end at that byte.
  const CompileCase cases[] = {
      {"empty input", "", "", ""},
      {"control names in any case", ".esc..Enter.", kEsc + kEnter, ""},
      {"blanks around a name", ". ENTER .", kEnter, ""},
      {"names with a blank and a slash", ".dark gray. .Define/Remove.",
       selection("Dark Gray") + selection("Define/Remove"), ""},
      {"rule text", ".Userdef.", selection("\xC4\xC4\xC4\xC4USER DEFINED\xC4\xC4\xC4\xC4"), ""},
      {"extended keys", ".DEL. .backtab. .FCHAIN. #PART2.LKC#",
       bytes({0x00, 0x53, 0x00, 0x0F, 0x00, 0x5A}) + "PART2.LKC" + '\0', ""},
      {"empty items", "\"\" %% ##", selection(std::string(20, ' ')) + '\0', ""},
      {"selection of 20 and of 21",
       "%exactly twenty chars% %twenty-one characters% %Mixed Case%",
       selection("exactly twenty chars") + selection("twenty-one characters") +
           selection("Mixed Case          "),
       ""},
      {"untypeable characters are left out", "\"a~b\x80" "c\x7F\x01\xC4\"",
       bytes({'a', 0x1E, 'b', 0x30, 'c', 0x2E}), ""},
      {"blank and quotation mark", "\"\\\" \"", bytes({'"', 0x2B, ' ', 0x3A}), ""},
      {"backslash takes the next character", "\"\\\\\\\"x\" %a\\%b% .\\E\\S\\C.",
       bytes({'\\', 0x2B, '"', 0x2B, 'x', 0x2D}) + selection("a%b                 ") + kEsc, ""},
      {"white space of every kind", " \t\r\n\v\f.ESC.\r\n\t", kEsc, ""},
      {"items back to back", ".ESC.\"a\"#s#%t%",
       kEsc + bytes({'a', 0x1E}) + "s" + '\0' + selection("t" + std::string(19, ' ')), ""},
      {"zero bytes never reach a selection or a string", std::string("%a\0b% #c\0d#", 11),
       selection("ab" + std::string(18, ' ')) + "cd" + '\0', ""},
      {"a word without periods ends the input", ".ESC. ENTER .ESC.", kEsc, ""},
      {"a stray character ends the input", ".ESC. x .ESC.", kEsc, ""},
      {"Control-Z ends the input", ".ESC.\x1A.ENTER.", kEsc, ""},
      {"Control-Z inside an item drops it", ".ESC. \"ab\x1A" "cd\" .ENTER.", kEsc, ""},
      {"end of file after a backslash drops the item", ".ESC. \"ab\\", kEsc, ""},
      {"end of file closes an item", ".ESC. \"ab", kEsc + bytes({'a', 0x1E, 'b', 0x30}), ""},
      {"a missing delimiter ends the item at the line end", "\"ab\r\n.ESC.",
       bytes({'a', 0x1E, 'b', 0x30}) + kEsc, ""},
      {"a comment is skipped, Control-Z in it too", "; any \x1A text .Bogus.\r\n.ESC. ;x\r\n",
       kEsc, ""},
      {"Control-Z right after a comment line", ";c\r\n\x1A.ESC.", "", ""},
      {"a comment line ended by LF alone", ";c\n.ESC.", kEsc, ""},
      {"a comment at the end of the file", ".ESC. ;c", kEsc, ""},
  };
  for (const auto& c : cases) check(c);
}

// An unknown name between periods ends the compilation as failed. The output keeps what was
// compiled before it, and the .ESC. after BoGus in the first row adds nothing.
TEST(Compiler, UnknownCommandStopsCompiling) {
  const CompileCase cases[] = {
      {"on line 3, name as written", ".ESC.\r\n.ENTER.\r\n \"a\" . BoGus . .ESC.\r\n",
       kEsc + kEnter + bytes({'a', 0x1E}),
       " Unknown command on line number 3: BoGus\r\nError: invalid command occurred.\r\n",
       Conversion::failed},
      {"empty name", "..", "",
       " Unknown command on line number 1: \r\nError: invalid command occurred.\r\n",
       Conversion::failed},
      {"line counted through a long comment and an unclosed item",
       ";" + std::string(5000, 'x') + "\r\n\"ab\r\n\r\n.F11.", bytes({'a', 0x1E, 'b', 0x30}),
       " Unknown command on line number 4: F11\r\nError: invalid command occurred.\r\n",
       Conversion::failed},
      {"line counted after an escaped line end", "\"a\\\r\n.nope.", bytes({'a', 0x1E}),
       " Unknown command on line number 2: nope\r\nError: invalid command occurred.\r\n",
       Conversion::failed},
      {"the tab warning still follows", "\"\t\" .Nope.", bytes({' ', 0x3A}),
       " Tab character on line number 1: \"\r\n"
       " Unknown command on line number 1: Nope\r\n"
       "Error: invalid command occurred.\r\n"
       "Warning: 1 tab character(s) occurred and replaced.\r\n",
       Conversion::failed},
  };
  for (const auto& c : cases) check(c);
}

// A line ends with CR LF, a lone LF or a lone CR, each counted once, between
// items, at the end of an unclosed item, after an escape and after a comment;
// long inputs take the compiler's block-wise reading, where a CR LF pair may
// fall on both sides of a block.
TEST(Compiler, LoneLineFeedsEndLines) {
  // The two halves of the message, with the line number to be put between them.
  const std::string unknown = " Unknown command on line number ";
  const std::string error = ": nope\r\nError: invalid command occurred.\r\n";
  // The first seven bytes of pairs_off_edge are ".ESC. " and a CR, so the seven-byte buffer can
  // end between the CR and LF of the first pair. A pair counted twice there would push the
  // reported line beyond 301.
  std::string lf_lines, crlf_lines, pairs_off_edge = ".ESC. ";
  for (int i = 0; i < 300; ++i) {
    lf_lines += ".ESC.\n";
    crlf_lines += ".ESC.\r\n";
    pairs_off_edge += "\r\n";
  }
  std::string escs;
  for (int i = 0; i < 300; ++i) escs += kEsc;
  const CompileCase cases[] = {
      {"LF line ends", ".ESC.\n.ENTER.\n \"a\" .nope.", kEsc + kEnter + bytes({'a', 0x1E}),
       unknown + "3" + error, Conversion::failed},
      {"every kind of line end", ".ESC.\r\n.ESC.\n.ESC.\r.ESC.\n\r.nope.", kEsc + kEsc + kEsc + kEsc,
       unknown + "6" + error, Conversion::failed},
      {"an unclosed item ended by LF", "\"ab\n\n.nope.", bytes({'a', 0x1E, 'b', 0x30}),
       unknown + "3" + error, Conversion::failed},
      {"an escaped LF", "\"a\\\n.nope.", bytes({'a', 0x1E}), unknown + "2" + error,
       Conversion::failed},
      {"comments ended by LF", ";one\n;two\n\n.nope.", "", unknown + "4" + error,
       Conversion::failed},
      {"a TAB notice after LF lines", "\n\n\"\t\"", bytes({' ', 0x3A}),
       " Tab character on line number 3: \"\r\n"
       "Warning: 1 tab character(s) occurred and replaced.\r\n"},
      {"many LF lines", lf_lines + ".nope.", escs, unknown + "301" + error, Conversion::failed},
      {"many CR LF lines", crlf_lines + ".nope.", escs, unknown + "301" + error,
       Conversion::failed},
      {"CR LF pairs across the blocks", pairs_off_edge + ".nope.", kEsc, unknown + "301" + error,
       Conversion::failed},
  };
  for (const auto& c : cases) check(c);
}

// A tab is replaced by a blank and compiled as one, and the compilation still ends as done.
TEST(Compiler, TabsInsideItemsAreReportedAndBecomeBlanks) {
  // Each notice shows the item from its opening delimiter up to the tab, with earlier tabs already
  // turned into blanks, so the second tab in the name is reported after ". ESC". The closing
  // warning counts the whole input: two tabs in the name, one in the selection and one after the
  // backslash make 4. Tabs between items are neither reported nor counted.
  const CompileCase cases[] = {
      {"one tab on line 2", ".ESC.\r\n\"a\tb\"\r\n", kEsc + bytes({'a', 0x1E, ' ', 0x3A, 'b', 0x30}),
       " Tab character on line number 2: \"a\r\n"
       "Warning: 1 tab character(s) occurred and replaced.\r\n"},
      {"tabs in a name, a selection and after a backslash", ".\tESC\t. %x\ty% \"\\\t\"",
       kEsc + selection("x y" + std::string(17, ' ')) + bytes({' ', 0x3A}),
       " Tab character on line number 1: .\r\n"
       " Tab character on line number 1: . ESC\r\n"
       " Tab character on line number 1: %x\r\n"
       " Tab character on line number 1: \"\r\n"
       "Warning: 4 tab character(s) occurred and replaced.\r\n"},
      {"tabs between items are white space", "\t.ESC.\t.ESC.\t", kEsc + kEsc, ""},
  };
  for (const auto& c : cases) check(c);
}

// The limit counts characters of content without the delimiters. Exceeding it gives one notice and
// leaves the outcome at done.
TEST(Compiler, ItemsLongerThan80AreCutAndTheirRestSkipped) {
  const std::string a80(80, 'a');
  std::string typed80;
  // 80 typed characters make 160 bytes of output, since the limit applies to the source text and
  // not to the compiled form.
  for (int i = 0; i < 80; ++i) typed80 += bytes({'a', 0x1E});
  // The skipped rest ends at an unescaped closing delimiter or at the line end, and a tab inside
  // it draws no notice, as the string row shows. In the last row 79 blanks and the E fill the 80
  // places, so the name left after removing blanks is E, which is unknown, and the compilation
  // fails.
  const CompileCase cases[] = {
      {"exactly 80 is whole", "\"" + a80 + "\".ESC.", typed80 + kEsc, ""},
      {"exactly 80 ended by the line end", "\"" + a80 + "\r\n.ESC.", typed80 + kEsc, ""},
      {"81 and closed", "%" + a80 + "x%.ESC.", selection(a80) + kEsc,
       " Item too long on line number 1: %" + a80 + "\r\n"},
      {"81 to the closing delimiter", "\"" + a80 + "bcd.ESC.\" .ENTER.", typed80 + kEnter,
       " Item too long on line number 1: \"" + a80 + "\r\n"},
      {"an escaped delimiter does not close the rest", "\"" + a80 + "b\\\".ESC.\" .ENTER.",
       typed80 + kEnter, " Item too long on line number 1: \"" + a80 + "\r\n"},
      {"the rest runs to the line end", "\r\n%" + a80 + "bbb\r\n.ESC.", selection(a80) + kEsc,
       " Item too long on line number 2: %" + a80 + "\r\n"},
      {"a string", "#" + a80 + "b\tc#", a80 + '\0',
       " Item too long on line number 1: #" + a80 + "\r\n"},
      {"a command name", "." + std::string(79, ' ') + "ESC.", "",
       " Item too long on line number 1: ." + std::string(79, ' ') + "E\r\n"
       " Unknown command on line number 1: E\r\nError: invalid command occurred.\r\n",
       Conversion::failed},
  };
  for (const auto& c : cases) check(c);
}

// Items with more input after them, so that they lie whole in the buffer and
// are taken without a byte-by-byte reading; escapes and stops fall on every
// place of a block of sixteen.
TEST(Compiler, ItemsFollowedByMoreInput) {
  const std::string a = bytes({'a', 0x1E});
  const std::string b = bytes({'b', 0x30});
  const std::string quote = bytes({'"', 0x2B});
  const std::string backslash = bytes({'\\', 0x2B});
  // Repeats the two-byte pairs, which the fill constructor of std::string cannot do because it
  // takes a single character.
  const auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Counted from the opening quotation mark, 15 characters put the first backslash on the last
  // place of a block of sixteen and the character it escapes on the first place of the next.
  const std::string a15(15, 'a');
  const std::string a16(16, 'a');
  // An escaped character counts as one towards the limit of 80: after 79 characters it still fits,
  // after 80 it is cut off.
  const std::string a79(79, 'a');
  const std::string a80(80, 'a');
  const CompileCase cases[] = {
      {"escapes in every kind of item", "\"\\\\\\\"x\" %a\\%b% #c\\#d\\\\# .\\E\\S\\C.",
       backslash + quote + bytes({'x', 0x2D}) + selection("a%b                 ") + "c#d\\" +
           '\0' + kEsc,
       ""},
      {"escapes at the end of a block and at the start of the next",
       "\"" + a15 + "\\\\" + a15 + "\\\"\\\"" + "b\"",
       times(a, 15) + backslash + times(a, 15) + quote + quote + b, ""},
      {"a text of blocks and a little more", "\"" + a16 + a16 + "b\" \"" + a16 + "\"",
       times(a, 32) + b + times(a, 16), ""},
      {"an escaped character as the 80th", "\"" + a79 + "\\\"\".ESC.", times(a, 79) + quote + kEsc,
       ""},
      {"an escaped character as the 81st", "\"" + a80 + "\\\".ESC.\" .ENTER.",
       times(a, 80) + kEnter, " Item too long on line number 1: \"" + a80 + "\r\n"},
      {"81 characters in a string", "#" + a80 + "b# .ESC.", a80 + '\0' + kEsc,
       " Item too long on line number 1: #" + a80 + "\r\n"},
      {"selections of 19 with an escape and of 20", "%a\\%" + std::string(17, 'b') + "% %" +
           std::string(20, 'c') + "%",
       selection("a%" + std::string(17, 'b') + " ") + selection(std::string(20, 'c')), ""},
      {"untypeable characters among typed ones", "\"a~b\x80" "c\x7F\x01\xC4\" .ESC.",
       a + b + bytes({'c', 0x2E}) + kEsc, ""},
      {"a zero byte in a selection", std::string("%a\0b% .ESC.", 11),
       selection("ab" + std::string(18, ' ')) + kEsc, ""},
      {"names in lower case, with blanks, long", ".esc. . ENTER . .createfile. .BackTab.",
       kEsc + kEnter + selection("Finished - Create") + bytes({0x00, 0x0F}), ""},
      {"a tab inside a text", "\"a\tb\" .ESC.", a + bytes({' ', 0x3A}) + b + kEsc,
       " Tab character on line number 1: \"a\r\n"
       "Warning: 1 tab character(s) occurred and replaced.\r\n"},
      {"lines counted through comments and runs of line ends",
       ";c\r\n;d\n\r\n  \r\n" + times("\r\n", 20) + "  .ESC. .Bogus.", kEsc,
       " Unknown command on line number 25: Bogus\r\nError: invalid command occurred.\r\n",
       Conversion::failed},
      {"a comment among items", ".ESC. ; .ENTER. \"x\"\r\n.ESC.", kEsc + kEsc, ""},
  };
  // Each row is copied because its text is changed. The 300 blanks compile to nothing, so the
  // expected values stay as written while the items no longer touch the end of the input.
  for (CompileCase c : cases) {
    c.text += std::string(300, ' ');
    check(c);
  }
}

// The ten readable bytes are ".ESC. .ENT". At a plain end of file an open item would be closed and
// compiled, so the outcome must tell a failed read from an ordinary end.
TEST(Compiler, ReadFailureIsReported) {
  // The failure comes inside ".ENTER.": that unfinished item is not compiled.
  const Converted got = convert(".ESC. .ENTER. .ESC.", 4, compile_command_file, 10);
  EXPECT_EQ(got.result, Conversion::read_failed);
  EXPECT_EQ(printable(got.output), printable(kHeader + kEsc));
  // The compiler adds no message of its own; the failure shows in the result alone.
  EXPECT_EQ(got.console, "");
}

}  // namespace
}  // namespace lorvik::keycomp
