// The interrupt interface between the programs and the resident record
// manager: vectors, register values and the request block's fixed parts.
// Both sides, the call routine and the record manager's entry, use these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lorvik::recman::interface {

// Vectors.
inline constexpr std::uint8_t kRequestVector = 0x7B;    // single-user request, DS:DX
inline constexpr std::uint8_t kMultiplexVector = 0x2F;  // presence tests, multi-user requests
inline constexpr std::uint8_t kWaitVector = 0x7F;       // multi-user wait

// Where the record manager's request entry lies in its segment; the resident
// test looks for this offset on vector 0x7B.
inline constexpr std::uint16_t kResidentEntryOffset = 0x33;

// AX values.
inline constexpr std::uint16_t kLoadedTest = 0x7B00;      // BX = 0: AL = 0xFF when loaded
inline constexpr std::uint16_t kPresenceTest = 0xAB00;    // AL = 0x4D: multi-user active
inline constexpr std::uint8_t kPresenceAnswer = 0x4D;     // "M"
inline constexpr std::uint16_t kFirstRequest = 0xAB01;    // BX = 0
inline constexpr std::uint16_t kLaterRequest = 0xAB02;    // BX = process identifier
inline constexpr std::uint16_t kWait = 0x0200;

// The request block.
inline constexpr std::size_t kRequestBlockSize = 28;
inline constexpr std::uint16_t kInterfaceId = 0x6176;
inline constexpr std::uint16_t kPositionExtraOffset = 38;  // the second position address
inline constexpr std::uint8_t kKeyBufferLength = 255;
inline constexpr std::size_t kPositionBlockLength = 128;

}  // namespace lorvik::recman::interface
