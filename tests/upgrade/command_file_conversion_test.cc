// The command file phase's conversion of one file: the release 2 header
// replaced, pairs and strings copied, selection texts of 20 characters
// brought up to date, the outcomes, and the original left as it was after
// every failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <algorithm>

#include "conversion_fixture.h"
#include "platform/fault_env.h"
#include "support/files.h"
#include "support/run_program.h"
#include "upgrade/command_file_conversion.h"

namespace lorvik::upgrade::testing {
namespace {

using lorvik::testing::read_file;
using lorvik::testing::write_file;

const std::string kConverted = "File converted successfully";
const std::string kAlready = "Command file already converted";
const std::string kNotConverted = "Command file not converted";

// The extra lines follow ". . ." directly, with no line break between, and one more CR LF comes
// before the outcome. With a warning that ends in CR LF the report therefore shows an empty line
// before its last line.
std::string report_of(const std::string& path, const std::string& outcome,
                      const std::string& lines = {}) {
  return "\r\nConverting command file \"" + path + "\" . . ." + lines + "\r\n" + outcome + "\r\n";
}

const std::string kEsc("\x1B\x01", 2);
const std::string kTypedBracket("]\x1B", 2);  // its scan code is ESC's character
// The explicit length keeps the leading zero byte; built from the bare literal, the string would
// be empty. kFmenu needs its length for the same reason.
const std::string kFchain("\0\x5A", 2);
const std::string kFmenu("\0\x58", 2);
const std::string kTypedX("x\x2D", 2);

// Mixes the kinds of item a converter has to tell apart: two-byte pairs, selections ended by a
// zero byte, and keys followed by operand strings. kFchain brings one operand string of 3 bytes
// and kFmenu two strings in 7 bytes. "Q:R" holds a character that is replaced in names, so it
// would show if operands were taken for selection texts.
std::string body_with(std::string_view first_name) {
  return kEsc + kTypedBracket + selection(padded("CUST:NO")) + selection(padded("ORDERS.*")) +
         selection("Alt F1") + selection(padded(first_name)) +
         // An operand string of odd length: the pairs after it are still
         // read as pairs, and the selection after them as a selection.
         kFchain + std::string("AB\0", 3) + selection(padded("AMT(1)")) + kTypedX +
         kFmenu + std::string("M1\0Q:R\0", 7);
}

TEST(CommandFileConversion, SelectionTextsOfNamesAreMendedAndTheRestCopied) {
  // The 'Z' is the global replacement that goes in front of a name with an unusable first
  // character: "1ABC" becomes "Z1ABC".
  ConversionFixture f(platform::Env::host(), 'Z');
  // This entry sends "ORDERS.*" through the rename map: the ".*" is set aside, "ORDERS" becomes
  // "SALESORDERS", and the result with its suffix is filled up to 20 characters again. "CUST:NO"
  // has no entry and is mended by the replacement table to "CUST_NO". "Alt F1" is 6 characters
  // long, not 20, and stays.
  f.typed("ORDERS", "SALESORDERS");
  const std::string path = f.dir().file("MONTH.LKC");
  write_file(path, "lkc2.0\r\n" + body_with("1ABC"));
  EXPECT_EQ(convert_command_file(f.session(), f.table(), path), Outcome::converted);
  EXPECT_EQ(f.report(), report_of(path, kConverted));
  const std::string expected =
      "lkc4.0\r\n" + kEsc + kTypedBracket + selection(padded("CUST_NO")) +
      selection(padded("SALESORDERS.*")) + selection("Alt F1") + selection(padded("Z1ABC")) +
      kFchain + std::string("AB\0", 3) + selection(padded("AMT_1_")) + kTypedX + kFmenu +
      std::string("M1\0Q:R\0", 7);
  // Comparing the whole directory, not just the one file, also proves that no temporary file was
  // left.
  EXPECT_EQ(f.other_files(), (std::map<std::string, std::string>{{"MONTH.LKC", expected}}));

  // KEYCOMP lists the file, and compiles the listing back to the same bytes.
  const auto listed = lorvik::testing::run_program("keycomp", {"MONTH.LKC"}, f.dir().path());
  ASSERT_EQ(listed.exit_status, 0) << listed.output;
  // The listing written by the first run is the input here, so the first run has to have
  // succeeded. Equal bytes at the end show that pairs, operands and selections still line up after
  // the conversion.
  const auto compiled =
      lorvik::testing::run_program("keycomp", {"MONTH.LKA", "AGAIN"}, f.dir().path());
  ASSERT_EQ(compiled.exit_status, 0) << compiled.output;
  EXPECT_EQ(read_file(f.dir().file("AGAIN.LKC")), expected);
}

TEST(CommandFileConversion, ANameThatStaysInvalidIsWarnedAboutAndKept) {
  // No global replacement is given, so a leading digit can't be mended and the name has to stay.
  ConversionFixture f;
  const std::string path = f.dir().file("W.LKC");
  write_file(path, "lkc2.0\r\n" + selection(padded("1ABC")) + selection(padded("9X.*")) +
                       selection(padded("OK(1).*")));
  // A name that can't be mended doesn't fail the file: the header is still brought up to date and
  // the good name "OK(1)" is still changed.
  EXPECT_EQ(convert_command_file(f.session(), f.table(), path), Outcome::converted);
  // The warning quotes the name blank-filled to 20 characters and without its wildcard: "9X.*" is
  // reported as "9X", while the file keeps "9X.*".
  EXPECT_EQ(f.report(),
            report_of(path, kConverted,
                      "WARNING: unable to make \"1ABC                \" a valid file/field name\r\n"
                      "WARNING: unable to make \"9X                  \" a valid file/field name\r\n"));
  EXPECT_EQ(read_file(path), "lkc4.0\r\n" + selection(padded("1ABC")) + selection(padded("9X.*")) +
                                 selection(padded("OK_1_.*")));
}

// A selection text names a field or a file: the operator's answer for it as a
// field name, else as a file name; a name kept with ESC stays as it was.
TEST(CommandFileConversion, TheOperatorsAnswersReachFieldAndFileNames) {
  ConversionFixture f;
  f.typed("1991SALES", "SALES1991", RenameKind::file);
  f.typed("ORD(1)", "ORDERS_ONE", RenameKind::file);
  f.typed("ORD(1)", "ORDER_FIELD", RenameKind::field);
  f.typed("AMT(1)", "AMT(1)", RenameKind::field);  // kept with ESC
  f.typed("CUST(2)", "CUST(2)", RenameKind::file);
  struct Case {
    const char* stored;
    const char* written;
    bool warned;
  };
  const Case cases[] = {
      {"1991SALES", "SALES1991", false},
      {"1991SALES.*", "SALES1991.*", false},
      {"ORD(1)", "ORDER_FIELD", false},  // the field name first
      {"AMT(1)", "AMT(1)", true},
      {"CUST(2).*", "CUST(2).*", true},
      {"PART(3)", "PART_3_", false},  // not in the map: the table's mending
  };
  std::string body;
  std::string expected = "lkc4.0\r\n";
  std::string warnings;
  for (const Case& c : cases) {
    body += selection(padded(c.stored));
    expected += selection(padded(c.written));
    if (c.warned) {
      std::string blanked = c.stored;
      blanked.erase(std::min(blanked.find(".*"), blanked.size()));
      warnings += "WARNING: unable to make \"" + padded(blanked) + "\" a valid file/field name\r\n";
    }
  }
  const std::string path = f.dir().file("NAMES.LKC");
  write_file(path, "lkc2.0\r\n" + body);
  EXPECT_EQ(convert_command_file(f.session(), f.table(), path), Outcome::converted);
  EXPECT_EQ(f.report(), report_of(path, kConverted, warnings));
  EXPECT_EQ(read_file(path), expected);
}

TEST(CommandFileConversion, WildcardSuffixAndLongNames) {
  ConversionFixture f;
  // "*ORDERS" must not be taken for this name, which is why it comes out unchanged although
  // "ORDERS.*" is renamed.
  f.typed("ORDERS", "SALESORDERS");
  f.typed("CUSTOMERS", "CUSTOMER_ACCOUNTS_NO");  // 20 characters
  const std::string path = f.dir().file("S.LKC");
  // A "*" at position 0 or 1 is not a wildcard; "CUSTOMERS.*" grows past 20.
  write_file(path, "lkc2.0\r\n" + selection(padded("*ORDERS")) + selection(padded("A*")) +
                       selection(padded("ORDERS.*")) + selection(padded("CUSTOMERS.*")));
  EXPECT_EQ(convert_command_file(f.session(), f.table(), path), Outcome::converted);
  // The last text is 20 characters of name plus ".*", 22 in all. It is written without padded(),
  // which would cut it back to 20 and lose the suffix.
  EXPECT_EQ(read_file(path), "lkc4.0\r\n" + selection(padded("*ORDERS")) +
                                 selection(padded("A*")) + selection(padded("SALESORDERS.*")) +
                                 selection("CUSTOMER_ACCOUNTS_NO.*"));
}

TEST(CommandFileConversion, TextsOutsideTheRule) {
  ConversionFixture f;
  const std::string long_text(100, 'L');
  // The colon would become '_' in a name. It stays here because the text has 80 characters, not
  // 20, and no message is given because the limit is passed only at 81.
  const std::string eighty = std::string(79, 'E') + ":";
  const std::string path = f.dir().file("T.LKC");
  // A text longer than 80 characters, one of exactly 80, a selection cut by
  // the end of the file and an odd last byte in another file.
  write_file(path, "lkc2.0\r\n" + selection(long_text) + selection(eighty) +
                       std::string("\x0D\xFF", 2) + "CUT:NAME");
  EXPECT_EQ(convert_command_file(f.session(), f.table(), path), Outcome::converted);
  EXPECT_EQ(f.report(),
            report_of(path, kConverted,
                      "Selection text longer than 80 characters copied unchanged in \"" + path +
                          "\"\r\n"));
  EXPECT_EQ(read_file(path), "lkc4.0\r\n" + selection(long_text) + selection(eighty) +
                                 std::string("\x0D\xFF", 2) + "CUT:NAME");

  const std::string odd = f.dir().file("ODD.LKC");
  // After the header come three bytes, one pair and a lone "x". The lone byte has no partner and
  // is dropped, so the converted file ends after the pair.
  write_file(odd, "lkc2.0\r\n" + kEsc + "x");
  EXPECT_EQ(convert_command_file(f.session(), f.table(), odd), Outcome::converted);
  EXPECT_EQ(read_file(odd), "lkc4.0\r\n" + kEsc);
}

TEST(CommandFileConversion, FilesLeftAsTheyWere) {
  struct Case {
    const char* what;
    std::string bytes;
    const std::string& outcome;
  };
  const Case cases[] = {
      {"release 4", "lkc4.0\r\n" + kEsc, kAlready},
      {"shorter than the header line", "lkc2", kAlready},
      {"empty", "", kAlready},
      {"header line without CR LF", "lkc2.0\n\n" + kEsc, kAlready},
      {"not a command file", "abc2.0\r\n" + kEsc, kNotConverted},
  };
  ConversionFixture f;
  for (const Case& c : cases) {
    f.clear_report();
    const std::string path = f.dir().file("KEEP.LKC");
    write_file(path, c.bytes);
    f.session().step_failed = false;
    convert_command_file(f.session(), f.table(), path);
    const bool failed = &c.outcome == &kNotConverted;
    EXPECT_EQ(f.report(), report_of(path, c.outcome) +
                              (failed ? "Reason: damaged, or not a compiled command file\r\n" : ""))
        << c.what;
    EXPECT_EQ(f.session().step_failed, failed) << c.what;
    EXPECT_EQ(f.other_files(), (std::map<std::string, std::string>{{"KEEP.LKC", c.bytes}}))
        << c.what;
  }
  f.clear_report();
  const std::string gone = f.dir().file("GONE.LKC");
  EXPECT_EQ(convert_command_file(f.session(), f.table(), gone), Outcome::not_converted);
  EXPECT_EQ(f.report(), "\r\nError opening \"" + gone + "\"\r\n" + kNotConverted +
                            "\r\nReason: not found\r\n");
}

// A private command file stays private, and one reached through a link stays
// a link with the file it leads to converted.
TEST(CommandFileConversion, TheCopyKeepsTheModeAndALinkStaysALink) {
  const std::string original = "lkc2.0\r\n" + kEsc;
  const std::string converted = "lkc4.0\r\n" + kEsc;
  ConversionFixture f;
  write_file(f.dir().file("OWN.LKC"), original);
  ::chmod(f.dir().file("OWN.LKC").c_str(), 0600);
  std::filesystem::create_directory(f.dir().file("real"));
  write_file(f.dir().file("real/SHARED.LKC"), original);
  std::filesystem::create_symlink("real/SHARED.LKC", f.dir().file("LINK.LKC"));
  for (const char* name : {"OWN.LKC", "LINK.LKC"}) {
    f.clear_report();
    const std::string path = f.dir().file(name);
    EXPECT_EQ(convert_command_file(f.session(), f.table(), path), Outcome::converted) << name;
    EXPECT_EQ(f.report(), report_of(path, kConverted)) << name;
  }
  struct stat st {};
  ASSERT_EQ(::stat(f.dir().file("OWN.LKC").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(std::filesystem::is_symlink(f.dir().file("LINK.LKC")));
  EXPECT_EQ(read_file(f.dir().file("real/SHARED.LKC")), converted);
  // The directory the link leads to holds the converted file alone.
  EXPECT_EQ(f.other_files(), (std::map<std::string, std::string>{
                                 {"LINK.LKC", converted}, {"OWN.LKC", converted}, {"real", ""}}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir().file("real")),
                          std::filesystem::directory_iterator()),
            1);
}

// A full disk at every point of the copy's writing, a failing create, close,
// sync or rename: the file is as it was and no temporary file is left.
TEST(CommandFileConversion, FailedWritesLeaveTheOriginal) {
  const std::string original = "lkc2.0\r\n" + body_with("ABC") + std::string(20000, 'a');
  for (int fault = 0; fault < 9; ++fault) {
    platform::FaultEnv env(platform::Env::host());
    ConversionFixture f(env);
    const std::string path = f.dir().file("BIG.LKC");
    write_file(path, original);
    const std::uint64_t budgets[] = {0, 1, 8, 100, 10000, original.size() - 1};
    if (fault < 6) env.fail_writes_after(env.bytes_written() + budgets[fault]);
    if (fault == 6) env.fail_close();
    if (fault == 7) env.fail_sync();
    if (fault == 8) env.fail_rename(path);
    EXPECT_EQ(convert_command_file(f.session(), f.table(), path), Outcome::not_converted)
        << fault;
    const std::string reason = fault < 6    ? "disk full"
                               : fault == 6 ? "close failed (injected)"
                               : fault == 7 ? "sync failed (injected)"
                                            : path + ": rename failed (injected)";
    EXPECT_EQ(f.report(), report_of(path, kNotConverted) + "Reason: " + reason + "\r\n") << fault;
    EXPECT_TRUE(f.session().step_failed) << fault;
    EXPECT_EQ(f.other_files(), (std::map<std::string, std::string>{{"BIG.LKC", original}}))
        << fault;
  }
  platform::FaultEnv env(platform::Env::host());
  ConversionFixture f(env);
  const std::string path = f.dir().file("BIG.LKC");
  write_file(path, original);
  env.fail_create(f.dir().file("command.tmp"));
  EXPECT_EQ(convert_command_file(f.session(), f.table(), path), Outcome::not_converted);
  EXPECT_EQ(f.report(), "\r\nError creating temporary storage file\r\n" + kNotConverted +
                            "\r\nReason: " + f.dir().file("command.tmp") +
                            ": create failed (injected)\r\n");
  EXPECT_EQ(f.other_files(), (std::map<std::string, std::string>{{"BIG.LKC", original}}));
}

}  // namespace
}  // namespace lorvik::upgrade::testing
