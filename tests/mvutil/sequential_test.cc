/*
 * Checks a record format in which a decimal length and a comma stand before the bytes and CR LF
 * after them. Input text goes through a console, a ConsoleSource and a SequentialReader into
 * read_all, whose records and error message the reading tests compare. The last test goes the
 * other way, through a ConsoleSink, and feeds the output back to read_all.
 */
#include "mvutil/sequential.h"

#include <gtest/gtest.h>

#include "platform/console.h"

namespace lorvik::mvutil {
namespace {

using namespace std::string_literals;

// Records read before an error are still returned. A clean end leaves *error untouched, so callers
// pass in an empty string.
std::vector<std::string> read_all(const std::string& input, std::string* error) {
  platform::StringConsole console(input);
  ConsoleSource source(console);
  SequentialReader reader(source);
  std::vector<std::string> records;
  std::vector<std::uint8_t> record;
  for (;;) {
    const SequentialReader::Result r = reader.next(record);
    if (r == SequentialReader::Result::end) break;
    if (r == SequentialReader::Result::error) {
      *error = reader.message();
      break;
    }
    records.emplace_back(record.begin(), record.end());
  }
  return records;
}

TEST(SequentialFile, ReadsRecordsWhateverTheyHold) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> records;
  };
  // The s suffix keeps embedded NUL bytes, where a plain literal would be cut at the first one.
  // The length 6 covers CR, LF, "2,", 0x1A and a comma, so none of these ends the record or the
  // file.
  const Case cases[] = {
      {"empty", "", {}},
      {"plain", "3,abc\r\n0,\r\n5,hello\r\n", {"abc", "", "hello"}},
      {"bytes that look like the format",
       "6,\r\n2,\x1A,\r\n3,\0\xFF\n\r\n"s,
       {"\r\n2,\x1A,"s, "\0\xFF\n"s}},
      {"Control-Z ends it", "1,a\r\n\x1Agarbage", {"a"}},
      {"leading zeros", "003,xyz\r\n", {"xyz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(read_all(c.input, &error), c.records);
    EXPECT_EQ(error, "");
  }
}

TEST(SequentialFile, SaysWhatIsWrongAndWhere) {
  struct Case {
    std::string input;
    std::string error;
  };
  // The 23-digit length does not fit 64 bits; it must hit the limit, not wrap round to a small
  // number.
  const Case cases[] = {
      {"1,a\r\nx", "record 2: does not begin with its length in decimal"},
      {"1,a\r\n\r\n", "record 2: does not begin with its length in decimal"},
      {"3;abc\r\n", "record 1: the length is not followed by a comma"},
      {"3", "record 1: the length is not followed by a comma"},
      {"5,abc", "record 1: ends after 3 of its 5 bytes"},
      {"3,abcd\r\n", "record 1: does not end with CR LF"},
      {"3,abc\n", "record 1: does not end with CR LF"},
      {"3,abc", "record 1: does not end with CR LF"},
      {"65536,", "record 1: the length is more than 65535"},
      {"99999999999999999999999,", "record 1: the length is more than 65535"},
  };
  for (const Case& c : cases) {
    std::string error;
    read_all(c.input, &error);
    EXPECT_EQ(error, c.error) << c.input;
  }
}

TEST(SequentialFile, WritesWhatItReads) {
  platform::StringConsole out;
  ConsoleSink sink(out);
  const std::string binary = "a,\r\n\x1A\0"s;
  // Going through data() and size() carries the final NUL along as the sixth byte.
  write_sequential_record(sink, std::span(reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size()));
  write_sequential_record(sink, {});
  EXPECT_EQ(out.output(), "6,a,\r\n\x1A\0\r\n0,\r\n"s);
  std::string error;
  EXPECT_EQ(read_all(out.output(), &error), (std::vector<std::string>{binary, ""}));
}

}  // namespace
}  // namespace lorvik::mvutil
