// The host's stand-in for the real-mode DOS machine that the record manager
// lives in: an interrupt vector table, far memory, the DOS version, and raising
// a software interrupt with a register set.  Nothing here is real mode; it is
// plain data, so that the call routine, the request block and the resident
// record manager can be written as they stand on DOS and still run here.
//
// Far memory is a 1 MiB linear space addressed by segment:offset pairs
// (linear = segment * 16 + offset).  A caller maps its own buffers into it for
// the duration of one call (FarMemory::Scope); a reader reaches a buffer only
// through reach(), which never gives more than what is really mapped there.
// A few areas are permanent: the resident program's segment with its
// signature word, for instance.
//
//   HostDosMachine machine;                     // DOS 6, nothing hooked
//   FarMemory::Scope scope(machine.memory());
//   FarAddress block = scope.map(request_bytes);
//   Registers regs;
//   regs.ds = block.segment;
//   regs.dx = block.offset;
//   machine.interrupt(0x7B, regs);
//
// One thread at a time: a machine and its memory are not shared across threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace lorvik::platform {

struct FarAddress {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;

  std::uint32_t linear() const { return std::uint32_t{segment} * 16u + offset; }
  friend bool operator==(const FarAddress&, const FarAddress&) = default;
};

// The registers an interrupt sees and changes.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t si = 0, di = 0, ds = 0, es = 0;

  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  friend bool operator==(const Registers&, const Registers&) = default;
};

class FarMemory {
 public:
  // Linear addresses from here up are lent to callers' buffers one call at a
  // time; permanent areas lie below.
  static constexpr std::uint32_t kTransientBase = 0x20000;
  static constexpr std::uint32_t kSize = 0x100000;

  FarMemory() = default;
  FarMemory(const FarMemory&) = delete;
  FarMemory& operator=(const FarMemory&) = delete;

  // Buffers mapped for one call; they leave the map when the scope ends.
  // Scopes nest (a later scope must end first).
  class Scope {
   public:
    explicit Scope(FarMemory& memory);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Maps the bytes at a fresh paragraph-aligned address, offset 0.  An
    // empty buffer still gets an address of its own (with nothing behind it).
    // When the transient space is used up the address is 0000:0000, which
    // never reaches anything.
    FarAddress map(std::span<std::uint8_t> bytes);

   private:
    FarMemory& memory_;
    std::size_t region_mark_;  // the call buffers mapped before the scope
    std::uint32_t next_free_mark_;
  };

  // A permanent area of its own storage, zero-filled, at segment:0000.  It
  // must lie below kTransientBase and not overlap another permanent area;
  // otherwise the result is empty.
  std::span<std::uint8_t> allocate_permanent(std::uint16_t segment, std::size_t bytes);

  // The mapped bytes from the address on: at most `wanted`, never past the
  // end of the area that holds the address, never past the end of the
  // address's 64 KiB segment window.  Empty when nothing is mapped there.
  std::span<std::uint8_t> reach(FarAddress at, std::size_t wanted) const;

  // A little-endian word at an address; nullopt / false unless both bytes are
  // mapped.
  std::optional<std::uint16_t> read_word(FarAddress at) const;
  bool write_word(FarAddress at, std::uint16_t value);

 private:
  struct Region {
    std::uint32_t base;
    std::size_t size;
    std::uint8_t* bytes;
  };
  std::vector<Region> regions_;  // permanent ones first, then the current call's
  std::vector<std::unique_ptr<std::uint8_t[]>> permanent_storage_;
  std::size_t permanent_count_ = 0;
  std::uint32_t next_free_ = kTransientBase;
};

struct DosVersion {
  std::uint8_t major = 6;
  std::uint8_t minor = 0;
};

// What an interrupt vector points at: the routine that runs when the
// interrupt is raised.  A hook usually keeps the routine it replaced and
// hands on what is not its own (see DosMachine::hook).
using InterruptHandler = std::function<void(Registers&)>;

class DosMachine {
 public:
  virtual ~DosMachine() = default;

  // DOS get interrupt vector (interrupt 0x21, AH = 0x35): the far address the
  // vector holds.  0000:0000 when nothing was ever hooked there.
  virtual FarAddress get_vector(std::uint8_t number) = 0;

  // Points the vector at `entry`, with `handler` as the routine there.
  // Returns the routine it replaced (empty when there was none).
  virtual InterruptHandler hook(std::uint8_t number, FarAddress entry,
                                InterruptHandler handler) = 0;

  // DOS get version (interrupt 0x21, AH = 0x30).
  virtual DosVersion get_version() = 0;

  // Raises a software interrupt.  Returns false when nothing is hooked on the
  // vector: the registers then come back unchanged, as from a bare return.
  // A routine must not hook its own vector again while it runs.
  virtual bool interrupt(std::uint8_t number, Registers& regs) = 0;

  virtual FarMemory& memory() = 0;
};

// The host machine: a vector table, far memory and a DOS version of its own.
// Tests use one directly, hooking routines that record what they are given
// and answer as the test wants.
class HostDosMachine : public DosMachine {
 public:
  explicit HostDosMachine(DosVersion version = {});

  FarAddress get_vector(std::uint8_t number) override;
  InterruptHandler hook(std::uint8_t number, FarAddress entry, InterruptHandler handler) override;
  DosVersion get_version() override;
  bool interrupt(std::uint8_t number, Registers& regs) override;
  FarMemory& memory() override { return memory_; }

  void set_version(DosVersion version) { version_ = version; }

 private:
  struct Vector {
    FarAddress entry;
    InterruptHandler handler;
  };
  DosVersion version_;
  std::array<Vector, 256> vectors_;
  FarMemory memory_;
};

}  // namespace lorvik::platform
