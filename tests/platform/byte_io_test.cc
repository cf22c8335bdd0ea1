/*
 * Checks buffered byte writing and reading over files in a temporary directory. Buffers of 4, 8
 * and 1 bytes make the data cross buffer borders, and a FaultEnv with a write budget supplies the
 * failure.
 */
#include "platform/byte_io.h"

#include <gtest/gtest.h>

#include "platform/fault_env.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::platform {
namespace {

TEST(ByteWriter, FirstFailureSticksAndFinishReportsIt) {
  lorvik::testing::TempDir dir;
  FaultEnv env(Env::host());
  env.fail_writes_after(10);
  std::unique_ptr<WritableFile> f;
  ASSERT_TRUE(env.create(dir.file("out"), &f).is_ok());
  ByteWriter w(*f, 4);
  w.write("0123");
  w.put('4');
  EXPECT_TRUE(w.ok());
  // These 11 bytes bring the total to 16, past the budget of 10. The file ends up with the five
  // bytes before them and nothing of this piece.
  w.write("56789ABCDEF");  // crosses the budget
  EXPECT_FALSE(w.ok());
  w.put('x');
  EXPECT_FALSE(w.finish().is_ok());
  EXPECT_EQ(lorvik::testing::read_file(dir.file("out")), "01234");
}

TEST(ByteWriter, LargeAndSmallPiecesArriveInOrder) {
  lorvik::testing::TempDir dir;
  std::unique_ptr<WritableFile> f;
  ASSERT_TRUE(Env::host().create(dir.file("out"), &f).is_ok());
  ByteWriter w(*f, 8);
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // Lengths run from 0 to 12, so some pieces are empty and some are longer than the 8-byte
    // buffer.
    std::string piece(static_cast<std::size_t>(i % 13), static_cast<char>('a' + i % 26));
    w.write(piece);
    w.put('|');
    expected += piece + "|";
  }
  ASSERT_TRUE(w.finish().is_ok());
  EXPECT_EQ(lorvik::testing::read_file(dir.file("out")), expected);
}

TEST(ByteReader, PeekDoesNotTakeAndEndIsSticky) {
  lorvik::testing::TempDir dir;
  lorvik::testing::write_file(dir.file("in"), std::string("a\xff", 2));
  std::unique_ptr<ReadableFile> f;
  ASSERT_TRUE(Env::host().open_read(dir.file("in"), &f).is_ok());
  ByteReader r(*f, 1);
  EXPECT_EQ(r.peek(), 'a');
  EXPECT_EQ(r.get(), 'a');
  // The byte 0xFF comes back as 255, not as the negative number a signed char would give.
  EXPECT_EQ(r.peek(), 0xFF);
  EXPECT_EQ(r.get(), 0xFF);
  EXPECT_EQ(r.offset(), 2u);
  EXPECT_EQ(r.get(), ByteReader::kEnd);
  EXPECT_EQ(r.peek(), ByteReader::kEnd);
  EXPECT_TRUE(r.status().is_ok());
}

}  // namespace
}  // namespace lorvik::platform
