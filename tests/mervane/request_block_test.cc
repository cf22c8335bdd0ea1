/*
 * Checks how a 28-byte request block in far memory is decoded into spans over the caller's
 * buffers, and how a reply is written back. Mapped builds a valid block over real buffers; a test
 * changes some of its bytes, has read_request_block decode it and compares the result with the
 * buffers. Where a reply is tested, write_reply gets the view that the read returned. The
 * addresses in a block hold while the Mapped that made them lives, because its scope owns the
 * mappings.
 */
#include "mervane/request_block.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace lorvik::mervane {
namespace {

using platform::FarAddress;
using platform::FarMemory;

// Low byte first, so 0x6176 is stored as 0x76, 0x61.
void put_word(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Four bytes in all: the offset word comes before the segment word.
void put_address(std::span<std::uint8_t> b, std::size_t at, FarAddress a) {
  put_word(b, at, a.offset);
  put_word(b, at + 2, a.segment);
}

// A request block over mapped buffers, written byte by byte.
struct Mapped {
  // The sizes differ on purpose from what the block states: 50 bytes are mapped where it says 40,
  // and the key has 300 where its length byte can say at most 255. The decoded sizes thus show
  // which of the two was used.
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(50, 0xD0);
  std::vector<std::uint8_t> position = std::vector<std::uint8_t>(128, 0x90);
  std::vector<std::uint8_t> key = std::vector<std::uint8_t>(300, 0x4B);
  std::array<std::uint8_t, 2> status{0xEE, 0xEE};
  std::array<std::uint8_t, 28> block{};
  FarMemory memory;
  // Declared after the buffers and the memory, so it is destroyed first, while both still exist.
  FarMemory::Scope scope{memory};
  FarAddress data_at, position_at, key_at, status_at, block_at;

  Mapped() {
    data_at = scope.map(data);
    position_at = scope.map(position);
    key_at = scope.map(key);
    status_at = scope.map(status);
    block_at = scope.map(block);
    // Places in the block: data address at 0, data length at 4, position address at 10, operation
    // at 14, key address at 16, key length at 20, key number at 21, status address at 22.
    put_address(block, 0, data_at);
    put_word(block, 4, 40);
    put_address(block, 6, FarAddress{static_cast<std::uint16_t>(position_at.offset + 38),
                                     position_at.segment});
    put_address(block, 10, position_at);
    put_word(block, 14, 5);
    put_address(block, 16, key_at);
    block[20] = 255;
    // The key number is a signed byte, so 0xFE decodes to -2.
    block[21] = 0xFE;
    put_address(block, 22, status_at);
    // A block is accepted with this word at its end; 0x6177 in its place gets it refused.
    put_word(block, 26, 0x6176);
  }
};

TEST(RequestBlock, DecodesEveryField) {
  Mapped m;
  // The 9 is the process identifier. It is not in the block but is passed on into the request.
  const std::optional<RequestBlockView> view = read_request_block(m.memory, m.block_at, 9);
  ASSERT_TRUE(view);
  const Request& r = view->request;
  EXPECT_EQ(r.operation, 5);
  EXPECT_EQ(r.data.data(), m.data.data());
  EXPECT_EQ(r.data.size(), 50u);
  EXPECT_EQ(r.data_length, 40);
  EXPECT_EQ(r.position.data(), m.position.data());
  EXPECT_EQ(r.position.size(), 128u);
  EXPECT_EQ(r.key.data(), m.key.data());
  EXPECT_EQ(r.key.size(), 255u);  // the length byte, though more is mapped
  EXPECT_EQ(r.key_number, -2);
  EXPECT_EQ(r.process_id, 9);
}

TEST(RequestBlock, SpansAreCutToWhatIsReallyMapped) {
  struct Case {
    const char* name;
    void (*change)(Mapped&);
    std::size_t data, position, key;
    std::uint16_t data_length;
  };
  const Case cases[] = {
      // A length beyond the buffer is passed on as given, over the real buffer.
      {"length beyond the data buffer",
       [](Mapped& m) { put_word(m.block, 4, 4096); }, 50, 128, 255, 4096},
      {"data address inside the buffer",
       [](Mapped& m) {
         // Starting 45 bytes into the 50 leaves a span of 5, while the stated length of 40 is
         // passed on unchanged.
         put_address(m.block, 0, FarAddress{static_cast<std::uint16_t>(m.data_at.offset + 45),
                                            m.data_at.segment});
       },
       5, 128, 255, 40},
      {"data address where nothing is mapped",
       [](Mapped& m) { put_address(m.block, 0, FarAddress{0, 0x9000}); }, 0, 128, 255, 40},
      {"short key length byte", [](Mapped& m) { m.block[20] = 10; }, 50, 128, 10, 40},
      {"position block near the end of its buffer",
       [](Mapped& m) {
         // 128 - 100 leaves 28 bytes, fewer than a whole position block.
         put_address(m.block, 10, FarAddress{static_cast<std::uint16_t>(m.position_at.offset + 100),
                                             m.position_at.segment});
       },
       50, 28, 255, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mapped m;
    c.change(m);
    const std::optional<RequestBlockView> view = read_request_block(m.memory, m.block_at);
    // A bad buffer address does not make the block unreadable: the span is cut short or empty and
    // the view is still returned.
    ASSERT_TRUE(view);
    EXPECT_EQ(view->request.data.size(), c.data);
    EXPECT_EQ(view->request.position.size(), c.position);
    EXPECT_EQ(view->request.key.size(), c.key);
    EXPECT_EQ(view->request.data_length, c.data_length);
  }
}

// Whatever addresses and lengths a block holds, every span it decodes to lies
// inside one buffer that is really mapped.
TEST(RequestBlock, NoBlockReachesOutsideTheMappedBuffers) {
  Mapped m;
  const std::vector<std::pair<const std::uint8_t*, std::size_t>> buffers = {
      {m.data.data(), m.data.size()},
      {m.position.data(), m.position.size()},
      {m.key.data(), m.key.size()},
      {m.status.data(), m.status.size()},
      {m.block.data(), m.block.size()},
  };
  // A span must fit in a single buffer; one running from a buffer into the next fails. Empty spans
  // pass, which is why the test also counts the spans that are not empty.
  auto inside_one = [&](std::span<const std::uint8_t> s) {
    if (s.empty()) return true;
    for (const auto& [start, size] : buffers) {
      if (s.data() >= start && s.data() + s.size() <= start + size) return true;
    }
    return false;
  };
  // A fixed seed gives the same blocks on every run, so a failing round number can be found again.
  std::mt19937 random(7);
  const std::uint16_t base = m.data_at.segment;
  // A segment step is 16 bytes, so one place has many addresses: segment base - 0x100 with offset
  // 0x1000 is the same place as base with offset 0.
  auto near_address = [&]() {
    // Segments around the mapped ones, any offset: aliases, ends and gaps.
    return FarAddress{static_cast<std::uint16_t>(random() % 0x2000),
                      static_cast<std::uint16_t>(base - 0x200 + random() % 0x240)};
  };
  std::size_t reached = 0;  // decoded spans that reach something at all
  // The word at 26 is left as it was, so the block stays readable in every round whatever the
  // other bytes become.
  for (int round = 0; round < 20000; ++round) {
    put_address(m.block, 0, near_address());
    put_word(m.block, 4, static_cast<std::uint16_t>(random()));
    put_address(m.block, 10, near_address());
    put_address(m.block, 16, near_address());
    m.block[20] = static_cast<std::uint8_t>(random());
    put_address(m.block, 22, near_address());
    const std::optional<RequestBlockView> view = read_request_block(m.memory, m.block_at);
    ASSERT_TRUE(view);
    ASSERT_TRUE(inside_one(view->request.data)) << round;
    ASSERT_TRUE(inside_one(view->request.position)) << round;
    ASSERT_TRUE(inside_one(view->request.key)) << round;
    ASSERT_LE(view->request.position.size(), 128u);
    ASSERT_LE(view->request.key.size(), m.block[20]);
    reached += !view->request.data.empty() + !view->request.position.empty() +
               !view->request.key.empty();
  }
  // Without this floor the test could pass with nothing but empty spans.
  EXPECT_GT(reached, 500u);  // the addresses did land on the buffers
}

TEST(RequestBlock, UnreadableBlocksAreNotAnswered) {
  {
    Mapped m;
    put_word(m.block, 26, 0x6177);
    EXPECT_FALSE(read_request_block(m.memory, m.block_at));
  }
  {
    Mapped m;  // only 27 bytes of block behind the address
    // One byte further on, the mapped buffer ends before the block's last byte, so the block is
    // refused as a whole.
    EXPECT_FALSE(read_request_block(
        m.memory, FarAddress{static_cast<std::uint16_t>(m.block_at.offset + 1), m.block_at.segment}));
  }
  {
    Mapped m;
    EXPECT_FALSE(read_request_block(m.memory, FarAddress{0x10, 0x0050}));
  }
}

TEST(RequestBlock, ReplyGoesIntoTheStatusWordAndTheBlock) {
  Mapped m;
  const std::optional<RequestBlockView> view = read_request_block(m.memory, m.block_at);
  ASSERT_TRUE(view);
  // -22 is 0xFFEA as a word, so the status bytes are 0xEA and 0xFF; the length 0x0A0B goes to
  // bytes 4 and 5, low byte first.
  write_reply(m.memory, *view, Reply{-22, 0x0A0B, false});
  EXPECT_EQ(m.status[0], 0xEA);
  EXPECT_EQ(m.status[1], 0xFF);
  EXPECT_EQ(m.block[4], 0x0B);
  EXPECT_EQ(m.block[5], 0x0A);

  // A status word that is not mapped is left alone; the length still goes back.
  Mapped n;
  put_address(n.block, 22, FarAddress{0, 0x9000});
  const std::optional<RequestBlockView> other = read_request_block(n.memory, n.block_at);
  ASSERT_TRUE(other);
  write_reply(n.memory, *other, Reply{3, 7, false});
  EXPECT_EQ(n.status[0], 0xEE);
  EXPECT_EQ(n.block[4], 7);
}

}  // namespace
}  // namespace lorvik::mervane
