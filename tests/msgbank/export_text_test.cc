/*
 * Checks the text that write_help_record makes from the bytes of one help record. Each record goes
 * through a ByteWriter into memory, and the result is compared with the expected lines byte for
 * byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_file.h"
#include "msgbank/exporter.h"
#include "support/files.h"

namespace lorvik::msgbank {
namespace {

using lorvik::testing::printable;

std::string exported(const std::string& record) {
  MemoryOutput file;
  {
    // The inner block ends the writer's life before the bytes are taken from the file.
    platform::ByteWriter out(file);
    write_help_record(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(record.data()),
                                      record.size()),
        out);
    EXPECT_TRUE(out.finish().is_ok());
  }
  return file.bytes();
}

TEST(ExportText, EachLineOfARecordBecomesANumberedTextLine) {
  // A record without lines still gives one empty text, so its number is not lost. Bytes after the
  // last zero byte count as a line. The two-byte record 02 01 is read low byte first: 2 + 1 * 256
  // = 258.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {help_record(1, {"first", "second"}), "1,\"first\"\r\n1,\"second\"\r\n"},
      {help_record(5, {}), "5,\"\"\r\n"},
      {help_record(5, {""}), "5,\"\"\r\n"},
      {help_record(6, {"", "", "x"}), "6,\"\"\r\n6,\"\"\r\n6,\"x\"\r\n"},
      {help_record(-3, {"minus"}), "-3,\"minus\"\r\n"},
      {help_record(2147483647, {"a"}), "2147483647,\"a\"\r\n"},
      {help_record(7, {}) + "no terminator", "7,\"no terminator\"\r\n"},
      {help_record(8, {"a"}) + "b", "8,\"a\"\r\n8,\"b\"\r\n"},
      {help_record(9, {"$e1codes$eBx\tand \"quotes\"\r\nstay"}),
       "9,\"$e1codes$eBx\tand \"quotes\"\r\nstay\"\r\n"},
      {std::string("\x02\x01", 2), "258,\"\"\r\n"},  // shorter than a number
      {std::string(), "0,\"\"\r\n"},
  };
  for (const auto& [record, text] : cases) {
    EXPECT_EQ(exported(record), text) << printable(record) << " gave " << printable(exported(record));
  }
}

}  // namespace
}  // namespace lorvik::msgbank
