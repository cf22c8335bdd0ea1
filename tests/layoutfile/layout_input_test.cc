// Reading names and blocks of a layout file.
#include "layoutfile/layout_input.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "platform/env.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::layoutfile {
namespace {

class LayoutInput : public ::testing::Test {
 protected:
  // A reader over a file holding `bytes`; small buffers so that refills occur.
  platform::ByteReader& reader(const std::string& bytes) {
    lorvik::testing::write_file(dir_.file("in.lyt"), bytes);
    EXPECT_TRUE(platform::Env::host().open_read(dir_.file("in.lyt"), &file_).is_ok());
    reader_ = std::make_unique<platform::ByteReader>(*file_, 7);
    return *reader_;
  }
  lorvik::testing::TempDir dir_;
  std::unique_ptr<platform::ReadableFile> file_;
  std::unique_ptr<platform::ByteReader> reader_;
};

TEST_F(LayoutInput, NamesEndAtTheirNulOrAfterTwentyBytes) {
  auto& in =
      reader(std::string("Amount\0", 7) + std::string(20, 'x') + "rest" + std::string("\0", 1));
  std::array<char, 21> name;
  name.fill('?');
  ASSERT_EQ(read_name(in, name), LayoutStatus());
  EXPECT_EQ(std::string(name.data(), 21), "Amount              ?");
  ASSERT_EQ(read_name(in, name), LayoutStatus());
  EXPECT_EQ(std::string(name.data(), 21), std::string(20, 'x') + "?");
  // The bytes after a 20-byte name belong to what follows it.
  ASSERT_EQ(read_name(in, name), LayoutStatus());
  EXPECT_EQ(std::string(name.data(), 20), "rest                ");
  EXPECT_EQ(read_name(in, name), kReadFailed);
}

TEST_F(LayoutInput, EmptyNameIsAllBlanks) {
  auto& in = reader(std::string("\0", 1));
  std::array<char, 21> name{};
  ASSERT_EQ(read_name(in, name), LayoutStatus());
  EXPECT_EQ(std::string(name.data(), 20), std::string(20, ' '));
}

TEST_F(LayoutInput, NameCutShortByTheEndOfTheFileFails) {
  auto& in = reader("Amou");
  std::array<char, 21> name{};
  EXPECT_EQ(read_name(in, name), kReadFailed);
}

TEST_F(LayoutInput, BlocksAreReadWholeOrFail) {
  auto& in = reader(std::string("lyt4.2\0\x01\x02\x03", 10));
  std::array<std::uint8_t, 7> version;
  ASSERT_EQ(read_block(in, version), LayoutStatus());
  EXPECT_EQ(std::memcmp(version.data(), "lyt4.2\0", 7), 0);
  std::array<std::uint8_t, 4> words;
  words.fill(0xEE);
  EXPECT_EQ(read_block(in, words), kReadFailed);
  // Cleared first: what a short read did not reach is zero.
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[2], 3);
  EXPECT_EQ(words[3], 0);
}

}  // namespace
}  // namespace lorvik::layoutfile
