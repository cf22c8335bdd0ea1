/*
 * Turns operations on a keyed file into requests through Caller::record_manager_call. An open
 * fills the position block, and later requests on the object send that block and, except for
 * set_owner, the same key buffer, so each get carries on from the one before. open_ and owns_
 * together decide whether destruction, reopening or move assignment sends a close. Requests that
 * name files by path instead work on a zeroed scratch block and a key buffer of their own.
 */
#include "recman/keyed_file.h"

#include <algorithm>
#include <utility>

namespace lorvik::recman {

namespace {

// The path NUL-terminated at the start of a cleared key buffer; false when
// it does not fit or holds a NUL of its own.
bool put_path(KeyedFile::KeyBuffer& key, std::string_view path) {
  // The limit is 254 bytes in a buffer of 255, so the cleared buffer keeps at least one NUL after
  // the longest path.
  if (path.size() > kMaxPathLength || path.find('\0') != std::string_view::npos) return false;
  key.fill(0);
  std::copy(path.begin(), path.end(), key.begin());
  return true;
}

// Gives the call bytes it may write to, which a string_view cannot. An empty text becomes a single
// NUL, of length 1.
std::vector<std::uint8_t> terminated(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Data lengths travel as 16-bit words. A size of 70000 is passed as 65535, where a plain cast
// would wrap it to 4464.
std::uint16_t length_of(std::size_t size) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(size, 0xFFFF));
}

}  // namespace

KeyedFile::~KeyedFile() {
  if (open_ && owns_) close();
}

// The source keeps its position block but is marked not open, so only the new object closes the
// file when it goes.
KeyedFile::KeyedFile(KeyedFile&& other) noexcept
    : caller_(other.caller_),
      position_(other.position_),
      key_(other.key_),
      write_buffer_(std::move(other.write_buffer_)),
      open_(std::exchange(other.open_, false)),
      owns_(other.owns_) {}

KeyedFile& KeyedFile::operator=(KeyedFile&& other) noexcept {
  if (this != &other) {
    // The close sends position_, so it has to come before the other object's block overwrites it.
    if (open_ && owns_) close();
    caller_ = other.caller_;
    position_ = other.position_;
    key_ = other.key_;
    write_buffer_ = std::move(other.write_buffer_);
    open_ = std::exchange(other.open_, false);
    owns_ = other.owns_;
  }
  return *this;
}

Status KeyedFile::create(Caller& caller, std::string_view path,
                         std::span<const std::uint8_t> specification, std::int8_t key_number) {
  KeyBuffer key{};
  if (!put_path(key, path)) return status::bad_file_name;
  // The specification is copied because the call takes a writable span.
  std::vector<std::uint8_t> spec(specification.begin(), specification.end());
  std::uint16_t length = length_of(spec.size());
  PositionBlock scratch{};
  return caller.record_manager_call(op::create, scratch, spec, length, key, key_number);
}

Status KeyedFile::open(std::string_view path, std::string_view owner, std::int8_t mode) {
  // A file still held is closed before its position block is cleared, and the status of that close
  // is dropped. This happens even when the new path is then refused.
  if (open_ && owns_) close();
  open_ = false;
  // An object made by second_position owns whatever it opens itself.
  owns_ = true;
  position_.fill(0);
  if (!put_path(key_, path)) return status::bad_file_name;
  std::vector<std::uint8_t> owner_bytes = terminated(owner);
  std::uint16_t length = length_of(owner_bytes.size());
  const Status st =
      caller_->record_manager_call(op::open, position_, owner_bytes, length, key_, mode);
  open_ = st.ok();
  return st;
}

Status KeyedFile::close() {
  std::uint16_t length = 0;
  const Status st = caller_->record_manager_call(op::close, position_, {}, length, key_, 0);
  // Cleared whatever the status, so a failed close is not sent again by the destructor.
  open_ = false;
  return st;
}

Status KeyedFile::get(Get how, std::span<std::uint8_t> data, std::uint16_t& length,
                      std::int8_t key_number, std::span<const std::uint8_t> key) {
  if (!key.empty()) {
    key_.fill(0);
    // A key shorter than the buffer is followed by zeros, and one longer than 255 bytes is cut. A
    // 4-byte key leaves 251 zero bytes after it.
    std::copy_n(key.begin(), std::min(key.size(), key_.size()), key_.begin());
  }
  length = length_of(data.size());
  const Status st = caller_->record_manager_call(static_cast<std::int16_t>(how), position_, data,
                                                 length, key_, key_number);
  // Capped so that a caller can use length to index data: with a 100-byte buffer, a reported 300
  // comes back as 100.
  length = std::min(length, length_of(data.size()));
  return st;
}

Status KeyedFile::write(std::int16_t operation, std::span<const std::uint8_t> record) {
  // The call lends its buffers to the record manager for writing as well as
  // reading; the record goes through a copy of its own.
  write_buffer_.assign(record.begin(), record.end());
  std::uint16_t length = length_of(record.size());
  return caller_->record_manager_call(operation, position_, write_buffer_, length, key_, 0);
}

Status KeyedFile::insert(std::span<const std::uint8_t> record) { return write(op::insert, record); }

Status KeyedFile::update(std::span<const std::uint8_t> record) { return write(op::update, record); }

Status KeyedFile::erase() {
  std::uint16_t length = 0;
  return caller_->record_manager_call(op::erase, position_, {}, length, key_, 0);
}

Status KeyedFile::set_owner(std::string_view owner, std::int8_t access_mode) {
  // At most 8 bytes pass, so the copy into the key buffer below always leaves a NUL after the
  // name.
  if (owner.size() > kMaxOwnerLength || owner.find('\0') != std::string_view::npos) {
    return status::bad_owner;
  }
  std::vector<std::uint8_t> data = terminated(owner);
  // A separate key buffer leaves the key of the last get in key_ undisturbed.
  KeyBuffer key{};
  std::copy(owner.begin(), owner.end(), key.begin());
  // Unlike open, the length leaves out the NUL: for "ABC" four bytes are in the buffer and the
  // length is 3.
  std::uint16_t length = length_of(owner.size());
  return caller_->record_manager_call(op::set_owner, position_, data, length, key, access_mode);
}

Status KeyedFile::clear_owner() {
  std::uint16_t length = 0;
  return caller_->record_manager_call(op::clear_owner, position_, {}, length, key_, 0);
}

Status KeyedFile::stat(std::span<std::uint8_t> data, std::uint16_t& length) {
  length = length_of(data.size());
  const Status st = caller_->record_manager_call(op::stat, position_, data, length, key_, 0);
  length = std::min(length, length_of(data.size()));
  return st;
}

// Here length is the caller's to set beforehand and comes back as the call left it, with no cap at
// the size of data as get and stat apply.
Status KeyedFile::request(std::int16_t operation, std::span<std::uint8_t> data,
                          std::uint16_t& length, std::int8_t key_number) {
  return caller_->record_manager_call(operation, position_, data, length, key_, key_number);
}

// Both objects start at the same record and then move apart, since each request changes only the
// block it is given. The copy refers to the same open file, so its destructor must not close it.
KeyedFile KeyedFile::second_position() const {
  KeyedFile copy(*caller_);
  copy.position_ = position_;
  copy.key_ = key_;
  copy.open_ = open_;
  copy.owns_ = false;
  return copy;
}

namespace {

Status two_names(Caller& caller, std::int16_t operation, std::string_view from,
                 std::string_view to) {
  KeyedFile::KeyBuffer key{};
  KeyedFile::KeyBuffer target{};
  // target serves only to hold the new path to the same rule as the old one; the path itself is
  // sent in data.
  if (!put_path(key, from) || !put_path(target, to)) return status::bad_file_name;
  std::vector<std::uint8_t> data = terminated(to);
  std::uint16_t length = length_of(data.size());
  PositionBlock scratch{};
  return caller.record_manager_call(operation, scratch, data, length, key, 0);
}

}  // namespace

Status rename_keyed_file(Caller& caller, std::string_view from, std::string_view to) {
  return two_names(caller, op::rename_file, from, to);
}

Status copy_keyed_file(Caller& caller, std::string_view from, std::string_view to) {
  return two_names(caller, op::copy_file, from, to);
}

Status remove_keyed_file(Caller& caller, std::string_view path) {
  KeyedFile::KeyBuffer key{};
  if (!put_path(key, path)) return status::bad_file_name;
  std::uint16_t length = 0;
  PositionBlock scratch{};
  return caller.record_manager_call(op::remove_file, scratch, {}, length, key, 0);
}

Status hold_directory(Caller& caller, std::string_view path_in_directory, bool hold) {
  KeyedFile::KeyBuffer key{};
  if (!put_path(key, path_in_directory)) return status::bad_file_name;
  std::uint16_t length = 0;
  PositionBlock scratch{};
  return caller.record_manager_call(op::hold_directory, scratch, {}, length, key,
                                    static_cast<std::int8_t>(hold ? 0 : 1));
}

// Tests by opening read-only with an empty owner name, and closes again at once if that succeeds.
// A path that put_path refuses counts as no file, since none can be opened under it.
bool keyed_file_exists(Caller& caller, std::string_view path) {
  KeyedFile file(caller);
  const Status st = file.open(path, "", open_mode::read_only);
  if (st.ok()) file.close();
  return st != status::file_not_found && st != status::bad_file_name;
}

}  // namespace lorvik::recman
