/*
 * Checks the text form of a token, which is its text between two delimiters with a backslash
 * before each backslash and each delimiter of its own kind. The string functions are tried on a
 * table of cases, and the file writer must then give the same form.
 */
#include "cmdfile/text_writer.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::cmdfile {
namespace {

struct TokenCase {
  char delimiter;
  std::string text;
  std::string token;
};

TEST(TextWriter, EscapesOnlyItsOwnDelimiterAndBackslashes) {
  const TokenCase cases[] = {
      {'.', "ENTER", ".ENTER."},
      {'"', "", "\"\""},
      {'"', "say \"hi\"", "\"say \\\"hi\\\"\""},
      {'"', "a.b%c#d", "\"a.b%c#d\""},           // other delimiters stay as they are
      {'.', "A.B", ".A\\.B."},
      {'%', "100%", "%100\\%%"},
      {'%', "C:\\DATA\\", "%C:\\\\DATA\\\\%"},  // backslashes are doubled
      {'#', "\\#", "#\\\\\\##"},
      {'"', std::string("x\0y\xC4", 4), std::string("\"x\0y\xC4\"", 6)},
      // Long enough to be counted in blocks: escapes near and across their edges.
      {'"', "0123456789abcde\"fghijklmnopqrstu\\\\vwxyz\"", 
       "\"0123456789abcde\\\"fghijklmnopqrstu\\\\\\\\vwxyz\\\"\""},
      {'%', std::string(33, '%'), "%" + [] {
         // Every character needs an escape here, so 33 become 66 between the delimiters.
         std::string e;
         for (int i = 0; i < 33; ++i) e += "\\%";
         return e;
       }() + "%"},
  };
  for (const auto& c : cases) {
    // Text already present shows that the token is appended and does not replace it.
    std::string out = "prefix ";
    append_token(out, c.delimiter, c.text);
    EXPECT_EQ(out, "prefix " + c.token) << lorvik::testing::printable(c.text);
    // The length leaves out the two delimiters: .ENTER. has 7 characters, so 5 are expected.
    EXPECT_EQ(escaped_length(c.delimiter, c.text), c.token.size() - 2);
    std::string escaped;
    append_escaped(escaped, c.delimiter, c.text);
    EXPECT_EQ(escaped, c.token.substr(1, c.token.size() - 2));
  }
}

TEST(TextWriter, WritesTheSameTokenToAFile) {
  lorvik::testing::TempDir dir;
  std::unique_ptr<platform::WritableFile> file;
  ASSERT_TRUE(platform::Env::host().create(dir.file("T.LKA"), &file).is_ok());
  platform::ByteWriter writer(*file, 3);
  write_token(writer, '"', "a\"b\\c");
  write_token(writer, '.', "ESC");
  // Finished before the file is read back, so that nothing is still held in the writer.
  ASSERT_TRUE(writer.finish().is_ok());
  EXPECT_EQ(lorvik::testing::read_file(dir.file("T.LKA")), "\"a\\\"b\\\\c\".ESC.");
}

}  // namespace
}  // namespace lorvik::cmdfile
