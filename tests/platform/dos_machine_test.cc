/*
 * Checks an emulation of real-mode memory and of DOS interrupts. FarMemory gives host buffers
 * segment:offset addresses: a Scope lends them until it is destroyed, while permanent areas sit at
 * chosen segments and outlive the scopes. reach turns an address back into a span of host bytes,
 * cut to what is mapped there. HostDosMachine holds interrupt routines with their vector
 * addresses, and a DOS version that can be changed.
 */
#include "platform/dos_machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace lorvik::platform {
namespace {

TEST(FarMemory, ReachStopsAtTheEndOfWhatIsMapped) {
  FarMemory memory;
  std::vector<std::uint8_t> a(100, 0xAA);
  std::vector<std::uint8_t> b(3, 0xBB);
  FarMemory::Scope scope(memory);
  const FarAddress at_a = scope.map(a);
  const FarAddress at_b = scope.map(b);
  EXPECT_NE(at_a, at_b);

  struct Case {
    FarAddress at;
    std::size_t wanted;
    const std::uint8_t* data;
    std::size_t size;
  };
  const FarAddress inside_a{static_cast<std::uint16_t>(at_a.offset + 90), at_a.segment};
  // The same byte reached through another segment:offset pair.
  const FarAddress alias_a{static_cast<std::uint16_t>(at_a.offset + 0x10 + 4),
                           static_cast<std::uint16_t>(at_a.segment - 1)};
  // A linear address is segment * 16 + offset, so a segment one lower needs an offset 0x10 higher.
  // The further 4 puts alias_a on byte 4 of a, which leaves 96 bytes. The last case points just
  // behind the three bytes of b and must not run on into anything else.
  const Case cases[] = {
      {at_a, 1000, a.data(), 100},        // cut to the buffer
      {at_a, 10, a.data(), 10},           // cut to what is asked
      {inside_a, 1000, a.data() + 90, 10},
      {alias_a, 1000, a.data() + 4, 96},
      {at_b, 1000, b.data(), 3},
      {FarAddress{0, 0}, 10, nullptr, 0},  // nothing mapped there
      {FarAddress{static_cast<std::uint16_t>(at_b.offset + 3), at_b.segment}, 10, nullptr, 0},
  };
  for (const Case& c : cases) {
    const std::span<std::uint8_t> got = memory.reach(c.at, c.wanted);
    EXPECT_EQ(got.size(), c.size) << c.at.segment << ":" << c.at.offset;
    // For an empty result the size alone counts; the pointer is not checked.
    if (c.size != 0) {
      EXPECT_EQ(got.data(), c.data);
    }
  }
}

TEST(FarMemory, ReachStaysInsideTheSegmentWindow) {
  FarMemory memory;
  // At 128 KiB the buffer is twice what a 16-bit offset can address, so the window sets the limit
  // here, not the end of the buffer.
  std::vector<std::uint8_t> big(0x20000);
  FarMemory::Scope scope(memory);
  const FarAddress at = scope.map(big);
  // Only 64 KiB are reachable from offset 0; from offset 0xFFF0 only 16 bytes.
  EXPECT_EQ(memory.reach(at, 0x20000).size(), 0x10000u);
  EXPECT_EQ(memory.reach(FarAddress{0xFFF0, at.segment}, 100).size(), 16u);
}

TEST(FarMemory, AScopeUnmapsItsBuffersAndLendsTheAddressesAgain) {
  FarMemory memory;
  std::vector<std::uint8_t> first(20, 1), second(20, 2);
  // Declared outside the block so that the address can be tried after its scope has ended.
  FarAddress first_at;
  {
    FarMemory::Scope scope(memory);
    first_at = scope.map(first);
    {
      FarMemory::Scope inner(memory);
      const FarAddress inner_at = inner.map(second);
      EXPECT_EQ(memory.reach(inner_at, 20).size(), 20u);
    }
    // The end of the inner scope must leave the outer scope's buffer mapped.
    EXPECT_EQ(memory.reach(first_at, 20).data(), first.data());
  }
  EXPECT_TRUE(memory.reach(first_at, 20).empty());
  FarMemory::Scope again(memory);
  // An address kept past its scope may later lead to another buffer's bytes, so callers must not
  // hold on to one.
  EXPECT_EQ(again.map(second), first_at);
  EXPECT_EQ(memory.reach(first_at, 20).data(), second.data());
}

TEST(FarMemory, EmptyBuffersGetDistinctAddressesWithNothingBehindThem) {
  FarMemory memory;
  std::vector<std::uint8_t> one(1, 7);
  FarMemory::Scope scope(memory);
  const FarAddress empty = scope.map({});
  const FarAddress next = scope.map(one);
  // If both had the same address, the empty buffer would seem to hold the byte of the next one.
  EXPECT_NE(empty, next);
  EXPECT_TRUE(memory.reach(empty, 10).empty());
  EXPECT_EQ(memory.reach(next, 10).size(), 1u);
}

TEST(FarMemory, PermanentAreasAndWords) {
  FarMemory memory;
  // The area covers linear addresses 0xC800 to 0xC83F. Segment 0x0C83 begins at 0xC830, inside its
  // last 16 bytes, while 0x0C84 begins at 0xC840, just behind it.
  const std::span<std::uint8_t> area = memory.allocate_permanent(0x0C80, 0x40);
  ASSERT_EQ(area.size(), 0x40u);
  EXPECT_TRUE(memory.allocate_permanent(0x0C83, 0x10).empty());  // overlaps
  // Beginning at 0x1FFF0, these 0x20 bytes would run to 0x2000F.
  EXPECT_TRUE(memory.allocate_permanent(0x1FFF, 0x20).empty());  // into the lent space
  EXPECT_EQ(memory.allocate_permanent(0x0C84, 0x10).size(), 0x10u);

  // Words are stored low byte first, as on the 8086: 0x50 at offset 0x20 and 0x4D at 0x21.
  EXPECT_TRUE(memory.write_word(FarAddress{0x20, 0x0C80}, 0x4D50));
  EXPECT_EQ(area[0x20], 0x50);
  EXPECT_EQ(area[0x21], 0x4D);
  EXPECT_EQ(memory.read_word(FarAddress{0x20, 0x0C80}), std::optional<std::uint16_t>{0x4D50});
  // The last byte of the area: a word there is only half mapped.
  EXPECT_EQ(memory.read_word(FarAddress{0x3F, 0x0C80}), std::nullopt);
  EXPECT_FALSE(memory.write_word(FarAddress{0x3F, 0x0C80}, 1));
  // A refused write stores neither half, or the low byte 1 would show up here.
  EXPECT_EQ(area[0x3F], 0);

  {
    // Call buffers come and go; permanent areas stay.
    std::vector<std::uint8_t> call(4);
    FarMemory::Scope scope(memory);
    scope.map(call);
  }
  EXPECT_EQ(memory.read_word(FarAddress{0x20, 0x0C80}), std::optional<std::uint16_t>{0x4D50});
}

TEST(HostDosMachine, VectorsHooksAndVersion) {
  HostDosMachine machine;
  EXPECT_EQ(machine.get_version().major, 6);
  // A vector without a routine reads as 0:0, and raising it returns false with the registers
  // unchanged.
  EXPECT_EQ(machine.get_vector(0x7B), (FarAddress{0, 0}));

  Registers regs;
  regs.ax = 0x1234;
  regs.bx = 0x5678;
  const Registers before = regs;
  EXPECT_FALSE(machine.interrupt(0x7B, regs));
  EXPECT_EQ(regs, before);

  int first_calls = 0;
  // The result is the routine that was there before, which tests false here because there was
  // none.
  EXPECT_FALSE(machine.hook(0x2F, FarAddress{0x10, 0x900},
                            [&](Registers& r) { ++first_calls; r.set_al(0x11); }));
  // A second routine keeps the first and hands on what is not its own.
  InterruptHandler previous;
  // The lambda captures previous by reference, because previous gets its value only when hook
  // returns; it must stay alive for as long as the interrupt can be raised. AX 0xAB00 has AH 0xAB
  // and is answered here, while 0x1600 goes on to the first routine, which sets AL to 0x11.
  previous = machine.hook(0x2F, FarAddress{0x33, 0xA00}, [&](Registers& r) {
    if (r.ah() == 0xAB) r.set_al(0x4D);
    else previous(r);
  });
  EXPECT_EQ(machine.get_vector(0x2F), (FarAddress{0x33, 0xA00}));

  Registers mine;
  mine.ax = 0xAB00;
  EXPECT_TRUE(machine.interrupt(0x2F, mine));
  EXPECT_EQ(mine.ax, 0xAB4D);
  Registers other;
  other.ax = 0x1600;
  EXPECT_TRUE(machine.interrupt(0x2F, other));
  EXPECT_EQ(other.ax, 0x1611);
  EXPECT_EQ(first_calls, 1);

  machine.set_version(DosVersion{2, 11});
  EXPECT_EQ(machine.get_version().major, 2);
  EXPECT_EQ(machine.get_version().minor, 11);
}

}  // namespace
}  // namespace lorvik::platform
