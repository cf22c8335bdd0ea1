#include "msgbank/help_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorvik::msgbank {
namespace {

TEST(HelpRecord, FileSpecificationIsVariableLengthWithOneFourByteBinaryKey) {
  std::vector<std::uint8_t> expected(297, 0);
  expected[0] = 4;     // record length 4
  expected[3] = 0x02;  // page size 512
  expected[4] = 1;     // one key
  expected[10] = 1;    // variable-length records
  expected[16] = 1;    // key position 1
  expected[18] = 4;    // key length 4
  expected[20] = 4;    // binary key, unique, not modifiable
  const auto spec = help_file_specification();
  EXPECT_EQ(std::vector<std::uint8_t>(spec.begin(), spec.end()), expected);
}

TEST(HelpRecord, NumbersAreLeastSignificantByteFirst) {
  std::vector<std::uint8_t> bytes(4);
  write_number(bytes, 0x01020304);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{4, 3, 2, 1}));
  write_number(bytes, -2);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(read_number(bytes), -2);
  const std::vector<std::uint8_t> short_record{7, 1};
  EXPECT_EQ(read_number(short_record), 0x0107);
}

struct VisibleCase {
  std::string text;
  std::size_t visible;
};

TEST(HelpRecord, AttributeCodesDoNotShow) {
  const std::vector<VisibleCase> cases = {
      {"", 0},
      {"plain", 5},
      {"$e0$e1$e5$e7", 0},
      {"$eBx$eF1", 0},
      {"a$eXb", 3},      // "$e" is a code, X shows
      {"$e$e1", 3},      // the second '$' follows "$e" and shows, then "e1"
      {"$E1", 3},        // only a lower-case e begins a code
      {"$x", 2},
      {"$", 1},
      {"$e", 0},         // at the end of the line
      {"$eB", 1},        // no character left for a four-character code
      {"$e2", 1},
      {"$$e1", 1},
  };
  for (const VisibleCase& c : cases) {
    EXPECT_EQ(visible_length(c.text), c.visible) << '"' << c.text << '"';
  }
}

struct PrefixCase {
  std::string text;
  std::size_t limit;
  std::size_t kept;
};

TEST(HelpRecord, CuttingTakesCharactersOffTheEndUntilFewEnoughShow) {
  const std::vector<PrefixCase> cases = {
      {"abcdef", 3, 3},
      {"abc", 3, 3},
      {"ab", 3, 2},
      {"ab$e1", 2, 5},      // a code at the end costs nothing
      {"ab$e1c", 2, 5},
      {"ab$eBxc", 2, 6},    // the whole four-character code stays
      {"ab$eXc", 2, 4},     // "$eX" shows X: cut to "ab$e"
      {"abc$e1", 2, 2},
      {"a$e", 1, 3},
      {"ab$", 2, 2},        // a lone '$' shows
      {"", 0, 0},
      {"xyz", 0, 0},
      {"$e1$e1x", 0, 6},
  };
  for (const PrefixCase& c : cases) {
    EXPECT_EQ(visible_prefix_length(c.text, c.limit), c.kept)
        << '"' << c.text << "\" limit " << c.limit;
    EXPECT_LE(visible_length(c.text.substr(0, c.kept)), c.limit) << c.text;
  }
}

}  // namespace
}  // namespace lorvik::msgbank
