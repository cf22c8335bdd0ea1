// Outcome of a host service call: success, or a kind of failure with a text
// for diagnostics.  Program statuses (the 16-bit numbers the programs report)
// are separate; this type only carries what the host layer saw.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace lorvik::platform {

class Status {
 public:
  enum class Code { ok, not_found, io_error, invalid_argument, no_more_files, no_space };

  Status() = default;
  static Status ok() { return Status(); }
  static Status not_found(std::string what) { return Status(Code::not_found, std::move(what)); }
  static Status io_error(std::string what) { return Status(Code::io_error, std::move(what)); }
  static Status invalid_argument(std::string what) {
    return Status(Code::invalid_argument, std::move(what));
  }
  static Status no_more_files() { return Status(Code::no_more_files, "no more files"); }
  // The device is full (a write or a create that needed room).
  static Status no_space(std::string what) { return Status(Code::no_space, std::move(what)); }

  bool is_ok() const { return code_ == Code::ok; }
  bool is_not_found() const { return code_ == Code::not_found; }
  bool is_no_more_files() const { return code_ == Code::no_more_files; }
  bool is_no_space() const { return code_ == Code::no_space; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  std::string to_string() const;

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}
  Code code_ = Code::ok;
  std::string message_;
};

// A DOS error code as the programs report a failed file service: 29 when a
// write failed, 30 when a read failed.  The same numbers are record manager
// statuses of other meanings (recman/status.h), so the two never share a type.
class DosError {
 public:
  constexpr explicit DosError(std::int16_t code) : code_(code) {}
  constexpr std::int16_t code() const { return code_; }
  friend constexpr bool operator==(DosError, DosError) = default;

 private:
  std::int16_t code_;
};

namespace dos_error {
inline constexpr DosError write_failed{29};
inline constexpr DosError read_failed{30};
}  // namespace dos_error

}  // namespace lorvik::platform
