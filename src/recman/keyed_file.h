// One keyed file as a program holds it open: its position block, its key
// buffer and the requests on them, each answering a record manager status.
//
//   recman::KeyedFile file(caller);
//   if (Status st = file.open("HELP.HLP", "", open_mode::normal); !st.ok()) ...
//   std::uint16_t length = 0;
//   for (Status st = file.get(Get::first, record, length, 0); st.ok();
//        st = file.get(Get::next, record, length, 0)) { ... }
//   if (Status st = file.close(); !st.ok()) ...   // else closed when it goes
//
// Requests, as the record manager sees them:
//   open: the position block zeroed, the path NUL-terminated in the key
//     buffer (rest zero), the owner name NUL-terminated in the data buffer
//     with data length its length + 1; the open mode as key number.
//   close: the position block and key buffer as they are, no data.
//   get: a non-empty key is copied into the key buffer first (the rest of it
//     cleared); an empty one leaves the key of the last get there, as get
//     next needs.  Data length in: the data buffer's size.
//   insert, update: the record through a copy of its own, data length its
//     size; delete: no data.  Key number 0.
//   set owner: the name NUL-terminated in data and key buffers, data length
//     its length, the access mode as key number.
//   rename file, copy file, remove file: the path NUL-terminated in the key buffer (as
//     for open), for rename and copy the new path NUL-terminated in the data buffer
//     with data length its length + 1; a zeroed position block.
// A path that does not fit the key buffer or holds a NUL byte, and an owner
// name longer than kMaxOwnerLength, are refused without a request
// (bad_file_name, bad_owner), as the record manager would refuse them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "recman/recman.h"
#include "recman/status.h"

namespace lorvik::recman {

// The longest owner name a program can pass (DEFTRANS's /P: takes 8).
inline constexpr std::size_t kMaxOwnerLength = 8;
// The longest path the key buffer carries, without its NUL.
inline constexpr std::size_t kMaxPathLength = interface::kKeyBufferLength - 1;

// The get operations.
enum class Get : std::int16_t {
  equal = op::get_equal,
  next = op::get_next,
  previous = op::get_previous,
  greater = op::get_greater,
  greater_or_equal = op::get_greater_or_equal,
  less = op::get_less,
  less_or_equal = op::get_less_or_equal,
  first = op::get_first,
  last = op::get_last,
};

class KeyedFile {
 public:
  using KeyBuffer = std::array<std::uint8_t, interface::kKeyBufferLength>;

  explicit KeyedFile(Caller& caller) : caller_(&caller) {}
  // A file still open is closed; that close's status is lost, so a program
  // that reports it calls close() itself.
  ~KeyedFile();
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;
  KeyedFile(KeyedFile&& other) noexcept;
  KeyedFile& operator=(KeyedFile&& other) noexcept;

  // Creates (or with key number 0 replaces) a keyed file from its
  // specification; no file is open for it.
  static Status create(Caller& caller, std::string_view path,
                       std::span<const std::uint8_t> specification, std::int8_t key_number = 0);

  Status open(std::string_view path, std::string_view owner, std::int8_t mode);
  // The close request, whether the file is open or not (a file never opened
  // sends its zeroed position block, as DEFTRANS's closing step does).
  Status close();
  bool is_open() const { return open_; }

  // `length`: out, the data length the record manager reported, at most the
  // buffer's size.
  Status get(Get how, std::span<std::uint8_t> data, std::uint16_t& length,
             std::int8_t key_number, std::span<const std::uint8_t> key = {});
  Status insert(std::span<const std::uint8_t> record);
  Status update(std::span<const std::uint8_t> record);  // the record last read
  Status erase();                                       // the record last read
  Status set_owner(std::string_view owner, std::int8_t access_mode);
  Status clear_owner();
  // The file specification (and counts) into `data`.
  Status stat(std::span<std::uint8_t> data, std::uint16_t& length);

  // Any other request on this file's position block and key buffer.
  Status request(std::int16_t operation, std::span<std::uint8_t> data, std::uint16_t& length,
                 std::int8_t key_number);

  // A second, independent position in the same open file: a copy of the
  // position block and key buffer that never closes the file.
  KeyedFile second_position() const;

  PositionBlock& position() { return position_; }
  KeyBuffer& key() { return key_; }
  Caller& caller() { return *caller_; }

 private:
  Status write(std::int16_t operation, std::span<const std::uint8_t> record);

  Caller* caller_;
  PositionBlock position_{};
  KeyBuffer key_{};
  std::vector<std::uint8_t> write_buffer_;
  bool open_ = false;
  bool owns_ = true;  // closes the file when it goes
};

// The keyed file at `from` takes the name `to` (the record manager's own
// rename: a keyed file on the database server has no host file to rename);
// file_not_found, file_exists, file_in_use, cannot_create as docs/statuses.md
// says.  Neither may be open.
Status rename_keyed_file(Caller& caller, std::string_view from, std::string_view to);
// Removes the keyed file at `path` with its records.
Status remove_keyed_file(Caller& caller, std::string_view path);
// Makes a keyed file at `to` holding what the one at `from` holds (its
// specification, records and owner); the statuses of rename.
Status copy_keyed_file(Caller& caller, std::string_view from, std::string_view to);
// Whether a keyed file is at `path`: an open that finds none answers
// file_not_found; any other answer (the file open exclusive elsewhere, a
// damaged file, a record manager that cannot tell) counts as something
// there, so that nothing is put in its place.
bool keyed_file_exists(Caller& caller, std::string_view path);
// Holds (or lets go) the directory of `path_in_directory` for this process
// across every machine, where the record manager's files there are on a
// database server: file_in_use while another process holds it.  Elsewhere
// ok, and nothing is held.
Status hold_directory(Caller& caller, std::string_view path_in_directory, bool hold = true);

}  // namespace lorvik::recman
