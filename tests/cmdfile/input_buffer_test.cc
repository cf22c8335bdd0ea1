#include "cmdfile/input_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>

#include "cmdfile/memory_files.h"

namespace lorvik::cmdfile {
namespace {

// Bytes that differ from piece to piece, so that a piece lost, repeated or
// taken out of order shows.
std::string numbered_bytes(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return out;
}

// Takes everything through available/advance in steps of `step` bytes, with a
// get and a peek between them.
std::string take_all(InputBuffer& in, std::size_t step) {
  std::string out;
  for (;;) {
    const std::string_view run = in.available();
    if (run.empty()) break;
    const std::size_t n = std::min(step, run.size());
    out.append(run.substr(0, n));
    in.advance(n);
    if (in.peek() == InputBuffer::kEnd) break;
    out.push_back(static_cast<char>(in.get()));
  }
  return out;
}

// Buffers below and above the size that is read ahead, over inputs that end
// on and off a piece boundary, read whole or failing part way.
TEST(InputBuffer, GivesEveryByteOnceInOrderAndThenTheFailure) {
  const std::size_t ahead = InputBuffer::kReadAheadFrom;
  struct Case {
    std::size_t buffer_size;
    std::size_t input_size;
    std::size_t fail_after;
  };
  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  const Case cases[] = {
      {ahead, 10 * ahead, kNever},        {ahead, 10 * ahead + 3, kNever},
      {2 * ahead, 0, kNever},             {ahead, 5 * ahead + 9, 3 * ahead + 5},
      {ahead, 5 * ahead, 2 * ahead},      {ahead - 1, 4 * ahead, kNever},
      {ahead - 1, 4 * ahead, ahead + 1},
  };
  for (const Case& c : cases) {
    const std::string bytes = numbered_bytes(c.input_size);
    for (std::size_t step : {std::size_t{1}, std::size_t{1000}, c.buffer_size}) {
      testing::MemoryReadable file(bytes, c.fail_after);
      InputBuffer in(file, c.buffer_size);
      const std::string got = take_all(in, step);
      const std::size_t expected = std::min(c.input_size, c.fail_after);
      EXPECT_EQ(got, bytes.substr(0, expected)) << c.buffer_size << " " << c.input_size;
      EXPECT_EQ(in.status().is_ok(), c.fail_after >= c.input_size)
          << c.buffer_size << " " << c.input_size;
      EXPECT_EQ(in.get(), InputBuffer::kEnd);
    }
  }
}

// Once reading ahead has stopped, nothing more is taken from the file.
TEST(InputBuffer, StoppedReadingAheadTakesNothingMore) {
  const std::size_t size = InputBuffer::kReadAheadFrom;
  const std::string bytes = numbered_bytes(4 * size);
  testing::MemoryReadable file(bytes);
  InputBuffer in(file, size);
  ASSERT_EQ(in.available().size(), size);
  in.advance(size - 1);
  in.stop_reading_ahead();
  EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[size - 1]));
  EXPECT_EQ(in.get(), InputBuffer::kEnd);
  EXPECT_TRUE(in.status().is_ok());
}

}  // namespace
}  // namespace lorvik::cmdfile
