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

// Where each field lies in the request block (little-endian; every address a
// far address, offset word first).  The call routine writes and the record
// manager's entry reads the block through these alone.
namespace block {
inline constexpr std::size_t data_address = 0;
inline constexpr std::size_t data_length = 4;             // word, in and out
inline constexpr std::size_t position_extra_address = 6;  // position block + 38
inline constexpr std::size_t position_address = 10;
inline constexpr std::size_t operation = 14;  // word
inline constexpr std::size_t key_address = 16;
inline constexpr std::size_t key_length = 20;  // byte
inline constexpr std::size_t key_number = 21;  // byte, signed
inline constexpr std::size_t status_address = 22;
inline constexpr std::size_t interface_id = 26;  // word, kInterfaceId
static_assert(interface_id + 2 == kRequestBlockSize);
}  // namespace block

}  // namespace lorvik::recman::interface

namespace lorvik::recman {

// Operation codes.
namespace op {
inline constexpr std::int16_t open = 0;
inline constexpr std::int16_t close = 1;
inline constexpr std::int16_t insert = 2;
inline constexpr std::int16_t update = 3;
inline constexpr std::int16_t erase = 4;  // delete
inline constexpr std::int16_t get_equal = 5;
inline constexpr std::int16_t get_next = 6;
inline constexpr std::int16_t get_previous = 7;
inline constexpr std::int16_t get_greater = 8;
inline constexpr std::int16_t get_greater_or_equal = 9;
inline constexpr std::int16_t get_less = 10;
inline constexpr std::int16_t get_less_or_equal = 11;
inline constexpr std::int16_t get_first = 12;
inline constexpr std::int16_t get_last = 13;
inline constexpr std::int16_t create = 14;
inline constexpr std::int16_t stat = 15;
inline constexpr std::int16_t get_position = 22;
inline constexpr std::int16_t get_direct = 23;
inline constexpr std::int16_t version = 26;
inline constexpr std::int16_t set_owner = 29;
inline constexpr std::int16_t clear_owner = 30;
// The engine's own, for mvutil verify: on an open file, the integrity check
// and every key entry against its record.
inline constexpr std::int16_t verify = 100;
// The engine's own, for mvutil load: on an open file, four bytes of room,
// then records one after another in the data buffer (each its length in two
// bytes, low first, then its bytes), inserted in order as that many inserts
// would be.  The four bytes answer how many went in; the status is that
// of the record after them (ok when none was refused: a count short of the
// records sent then means the rest met another process's lock, and are sent
// again).
inline constexpr std::int16_t insert_batch = 101;
// The engine's own, for UPGRADE: the keyed file at the path of the key
// buffer (NUL-terminated) is renamed to the path of the data buffer
// (NUL-terminated, within the data length), or removed with its records.
// Copy file makes a keyed file at the path of the data buffer that holds
// what the one at the key buffer's path holds: its specification, records,
// addresses and owner.  Neither file may be open in this process; no
// position block is used.
inline constexpr std::int16_t rename_file = 102;
inline constexpr std::int16_t remove_file = 103;
inline constexpr std::int16_t copy_file = 104;
// The engine's own, for UPGRADE: one run at a time on a directory across
// every machine.  Key buffer: the path of a file in the directory
// (NUL-terminated); key number 0 holds the directory, 1 lets it go.  A
// directory under the server's root is held on the server, for as long as
// this process holds it: another client's hold answers file_in_use.  Any
// other directory answers ok (the host's own lock is the caller's).
inline constexpr std::int16_t hold_directory = 105;
}  // namespace op

// Open modes (the key number of op::open).
namespace open_mode {
inline constexpr std::int8_t normal = 0;
inline constexpr std::int8_t accelerated = -1;
inline constexpr std::int8_t accelerated_alt = 1;
inline constexpr std::int8_t read_only = -2;
inline constexpr std::int8_t verify = -3;
inline constexpr std::int8_t exclusive = -4;
}  // namespace open_mode

}  // namespace lorvik::recman
