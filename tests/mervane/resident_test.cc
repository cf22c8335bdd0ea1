/*
 * Checks what install_resident sets up on a DOS machine, as another program would see it: through
 * interrupt vectors, memory words and registers. Requests go in through interrupt 0x2F, with DS:DX
 * pointing at a request block, and reach the handler given at installation. The answer comes back
 * in AL and BX and, if the request was taken, in the block, the status word and the data buffer.
 */
#include "mervane/resident.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mervane/request_block.h"

namespace lorvik::mervane {
namespace {

using platform::FarAddress;
using platform::Registers;

// The probes another program makes to find the record manager loaded.
TEST(Resident, AnswersTheLoadedProbes) {
  for (const bool multi_user : {true, false}) {
    SCOPED_TRACE(multi_user);
    platform::HostDosMachine machine;
    install_resident(machine, [](const Request&) { return Reply{}; },
                     ResidentOptions{multi_user, std::chrono::microseconds{0}});
    const FarAddress vector = machine.get_vector(0x7B);
    EXPECT_EQ(vector.offset, 0x33);
    // The mode shows in a word in the same segment as the vector, at offset 0x20.
    EXPECT_EQ(machine.memory().read_word(FarAddress{0x20, vector.segment}),
              std::optional<std::uint16_t>{multi_user ? 0x4D4D : 0x5050});

    Registers loaded;
    loaded.ax = 0x7B00;
    machine.interrupt(0x2F, loaded);
    EXPECT_EQ(loaded.al(), 0xFF);
    // One bit out of 0x93 is enough here.
    EXPECT_NE(loaded.bx & 0x93, 0);

    Registers presence;
    presence.ax = 0xAB00;
    machine.interrupt(0x2F, presence);
    EXPECT_EQ(presence.al() == 0x4D, multi_user);
    EXPECT_EQ(machine.get_vector(0x7F).segment != 0, multi_user);
  }
}

TEST(Resident, HandsOnMultiplexFunctionsThatAreNotItsOwn) {
  platform::HostDosMachine machine;
  std::vector<std::uint16_t> handed_on;
  // Hooked before the installation, so that the resident finds this handler in place and can pass
  // calls on to it.
  machine.hook(0x2F, FarAddress{0, 0x0700}, [&](Registers& r) { handed_on.push_back(r.ax); });
  install_resident(machine, [](const Request&) { return Reply{}; });
  for (const std::uint16_t ax : std::vector<std::uint16_t>{0x1600, 0x7B01, 0xAB00, 0xAC00}) {
    Registers r;
    r.ax = ax;
    machine.interrupt(0x2F, r);
  }
  // 0xAB00 is absent because the resident answers it. 0x7B01 and 0xAC00 each share one byte with a
  // probe it knows and are still handed on.
  EXPECT_EQ(handed_on, (std::vector<std::uint16_t>{0x1600, 0x7B01, 0xAC00}));
}

// One request through the multi-user entry, with a block over real buffers.
struct Call {
  std::array<std::uint8_t, 28> block{};
  // Filled with 0x55 so that a status word nobody wrote can be told from a reply.
  std::array<std::uint8_t, 2> status{0x55, 0x55};
  std::array<std::uint8_t, 128> position{};
  std::array<std::uint8_t, 16> data{};
  Registers regs;

  void raise(platform::DosMachine& machine, std::uint16_t ax, std::uint16_t bx) {
    // The mappings end when raise returns. The results stay readable because they lie in the
    // members.
    platform::FarMemory::Scope scope(machine.memory());
    const FarAddress data_at = scope.map(data);
    const FarAddress position_at = scope.map(position);
    const FarAddress status_at = scope.map(status);
    const FarAddress block_at = scope.map(block);
    auto put = [&](std::size_t at, std::uint16_t v) {
      block[at] = static_cast<std::uint8_t>(v);
      block[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // The key address and key length are never set and stay zero; these requests carry no key.
    put(0, data_at.offset);
    put(2, data_at.segment);
    put(4, 16);
    put(10, position_at.offset);
    put(12, position_at.segment);
    put(14, 6);
    put(22, status_at.offset);
    put(24, status_at.segment);
    put(26, kInterfaceId);
    regs = Registers{};
    regs.ax = ax;
    regs.bx = bx;
    regs.ds = block_at.segment;
    regs.dx = block_at.offset;
    machine.interrupt(0x2F, regs);
  }
};

TEST(Resident, MultiUserRequestsAreTakenOrLeftUntouched) {
  platform::HostDosMachine machine;
  std::vector<std::uint16_t> ids;
  bool locked = false;
  install_resident(machine, [&](const Request& r) {
    ids.push_back(r.process_id);
    // The third field refuses the request: AL comes back nonzero and the caller's buffers stay as
    // they were.
    if (locked) return Reply{0, 0, true};
    r.data[0] = 0x61;
    return Reply{22, 300, false};
  });

  Call first;
  first.raise(machine, 0xAB01, 0);
  EXPECT_EQ(first.regs.al(), 0);
  const std::uint16_t id = first.regs.bx;
  EXPECT_NE(id, 0);
  EXPECT_EQ(first.status[0], 22);
  EXPECT_EQ(first.status[1], 0);
  // The handler's length goes back as given, though the data buffer has just 16 bytes: 300 is 0x2C
  // in byte 4 and 1 in byte 5.
  EXPECT_EQ(first.block[4] | (first.block[5] << 8), 300);
  EXPECT_EQ(first.data[0], 0x61);

  Call second;
  second.raise(machine, 0xAB01, 0);
  EXPECT_NE(second.regs.bx, id);  // every program gets its own identifier

  locked = true;
  Call refused;
  // 0xAB02 carries the identifier handed out earlier in BX, where 0xAB01 with 0 asked for a new
  // one.
  refused.raise(machine, 0xAB02, id);
  EXPECT_NE(refused.regs.al(), 0);
  EXPECT_EQ(refused.status[0], 0x55);  // nothing written back
  EXPECT_EQ(refused.block[4], 16);
  // The refused request did reach the handler, under the identifier passed in.
  EXPECT_EQ(ids.back(), id);
}

}  // namespace
}  // namespace lorvik::mervane
