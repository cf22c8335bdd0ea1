#include "cmdfile/input_buffer.h"

namespace lorvik::cmdfile {

InputBuffer::InputBuffer(platform::ReadableFile& file, std::size_t buffer_size)
    : file_(file), buffer_((buffer_size == 0 ? 1 : buffer_size) + kSlack), data_(buffer_.data()) {}

bool InputBuffer::refill() {
  pos_ = 0;
  len_ = 0;
  if (at_end_) return false;
  std::size_t got = 0;
  platform::Status status = file_.read(buffer_.data(), buffer_.size() - kSlack, &got);
  if (!status.is_ok()) {
    status_ = std::move(status);
    at_end_ = true;
    return false;
  }
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  len_ = got;
  return true;
}

}  // namespace lorvik::cmdfile
