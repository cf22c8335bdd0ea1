/*
 * Gives host buffers addresses in an emulated segment:offset memory and keeps a table of interrupt
 * vectors with their handlers. regions_ holds the permanent regions first and the transient ones
 * after them; a Scope maps buffers for a while and drops them when it ends, and reach() turns an
 * address back into host bytes.
 */
#include "platform/dos_machine.h"

#include <algorithm>
#include <cstring>

namespace lorvik::platform {

namespace {

constexpr std::uint32_t kSegmentWindow = 0x10000;

// Rounds up to a multiple of 16, so that a segment alone can name the address: 0x12345 becomes
// 0x12350.
std::uint32_t paragraph_align(std::uint32_t linear) { return (linear + 15u) & ~15u; }

}  // namespace

// The mark counts transient regions only, so a permanent region added while the scope lives shifts
// nothing and survives its end. Nested scopes must end in reverse order, since each one cuts the
// list back to its own mark.
FarMemory::Scope::Scope(FarMemory& memory)
    : memory_(memory),
      region_mark_(memory.regions_.size() - memory.permanent_count_),
      next_free_mark_(memory.next_free_) {}

FarMemory::Scope::~Scope() {
  memory_.regions_.resize(memory_.permanent_count_ + region_mark_);
  memory_.next_free_ = next_free_mark_;
}

FarAddress FarMemory::Scope::map(std::span<std::uint8_t> bytes) {
  // Only one segment window is reachable from offset 0, so nothing past it
  // is mapped.
  const std::size_t size = std::min<std::size_t>(bytes.size(), kSegmentWindow);
  const std::uint32_t base = memory_.next_free_;
  if (base + size + 1 > kSize) return FarAddress{};
  memory_.regions_.push_back(Region{base, size, bytes.data()});
  // An empty buffer still uses up one paragraph, so the next mapping gets a different address. A
  // 20-byte buffer at 0x20000 moves the next free address to 0x20020.
  memory_.next_free_ = paragraph_align(base + static_cast<std::uint32_t>(std::max<std::size_t>(size, 1)));
  return FarAddress{0, static_cast<std::uint16_t>(base / 16)};
}

std::span<std::uint8_t> FarMemory::allocate_permanent(std::uint16_t segment, std::size_t bytes) {
  const std::uint32_t base = std::uint32_t{segment} * 16u;
  if (bytes == 0 || base + bytes > kTransientBase) return {};
  for (std::size_t i = 0; i < permanent_count_; ++i) {
    const Region& r = regions_[i];
    // Both ranges exclude their end, so regions may touch: 16 bytes at segment 0x100 leave segment
    // 0x101 free.
    if (base < r.base + r.size && r.base < base + bytes) return {};
  }
  permanent_storage_.push_back(std::make_unique<std::uint8_t[]>(bytes));
  std::uint8_t* storage = permanent_storage_.back().get();
  std::memset(storage, 0, bytes);
  // Goes in behind the last permanent region, ahead of the transient ones, to keep the division
  // that Scope counts on.
  regions_.insert(regions_.begin() + static_cast<std::ptrdiff_t>(permanent_count_),
                  Region{base, bytes, storage});
  ++permanent_count_;
  return {storage, bytes};
}

std::span<std::uint8_t> FarMemory::reach(FarAddress at, std::size_t wanted) const {
  const std::uint32_t linear = at.linear();
  const std::size_t window = kSegmentWindow - at.offset;
  // The current call's buffers are the most recent; look at them first.
  for (auto it = regions_.rbegin(); it != regions_.rend(); ++it) {
    if (linear >= it->base && linear < it->base + it->size) {
      const std::size_t offset = linear - it->base;
      // The result may be shorter than wanted: it stops at the end of the region and of the
      // segment. At offset 0xFFFE at most 2 bytes remain, whatever was asked for.
      const std::size_t available = std::min({it->size - offset, window, wanted});
      return {it->bytes + offset, available};
    }
  }
  return {};
}

std::optional<std::uint16_t> FarMemory::read_word(FarAddress at) const {
  const std::span<std::uint8_t> bytes = reach(at, 2);
  // A word cut off after its first byte counts as unreachable, so no half value is returned.
  if (bytes.size() < 2) return std::nullopt;
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

bool FarMemory::write_word(FarAddress at, std::uint16_t value) {
  const std::span<std::uint8_t> bytes = reach(at, 2);
  if (bytes.size() < 2) return false;
  bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
  return true;
}

HostDosMachine::HostDosMachine(DosVersion version) : version_(version) {}

FarAddress HostDosMachine::get_vector(std::uint8_t number) { return vectors_[number].entry; }

// Hands back the previous handler so that the new owner can chain to it or restore it. The old
// entry address is overwritten, so a caller that needs it must call get_vector first.
InterruptHandler HostDosMachine::hook(std::uint8_t number, FarAddress entry,
                                      InterruptHandler handler) {
  Vector& v = vectors_[number];
  InterruptHandler previous = std::move(v.handler);
  v.entry = entry;
  v.handler = std::move(handler);
  return previous;
}

DosVersion HostDosMachine::get_version() { return version_; }

bool HostDosMachine::interrupt(std::uint8_t number, Registers& regs) {
  const InterruptHandler& handler = vectors_[number].handler;
  // An unhooked number leaves the registers untouched, and false tells the caller that nothing
  // ran.
  if (!handler) return false;
  handler(regs);
  return true;
}

}  // namespace lorvik::platform
