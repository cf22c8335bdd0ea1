#include "cmdfile/input_buffer.h"

#include <utility>

namespace lorvik::cmdfile {

InputBuffer::InputBuffer(platform::ReadableFile& file, std::size_t buffer_size)
    : file_(file),
      piece_size_(buffer_size == 0 ? 1 : buffer_size),
      buffer_(piece_size_ + kSlack),
      ahead_(piece_size_ >= kReadAheadFrom) {
  if (ahead_) other_.resize(piece_size_ + kSlack);
}

InputBuffer::~InputBuffer() { stop_reading_ahead(); }

void InputBuffer::stop_reading_ahead() {
  if (reader_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
    // What was read ahead is dropped, so nothing more can be taken.
    at_end_ = true;
  }
  ahead_ = false;
}

bool InputBuffer::refill() {
  pos_ = 0;
  len_ = 0;
  if (at_end_) return false;
  if (ahead_) return refill_ahead();
  std::size_t got = 0;
  platform::Status status = file_.read(buffer_.data(), piece_size_, &got);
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

// The second thread fills other_ each time it is asked.  The first piece is
// asked for here; each piece taken asks for the next into the buffer that
// has just been used up.
bool InputBuffer::refill_ahead() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!reader_.joinable()) {
    asked_ = true;
    reader_ = std::thread([this] { read_ahead_loop(); });
  }
  changed_.wait(hold, [this] { return read_done_; });
  read_done_ = false;
  const std::size_t got = ahead_got_;
  platform::Status status = std::move(ahead_status_);
  if (!status.is_ok() || got == 0) {
    if (!status.is_ok()) status_ = std::move(status);
    at_end_ = true;
    return false;
  }
  buffer_.swap(other_);
  len_ = got;
  asked_ = true;
  hold.unlock();
  changed_.notify_all();
  return true;
}

void InputBuffer::read_ahead_loop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return asked_ || stopping_; });
    if (stopping_) return;
    asked_ = false;
    char* into = other_.data();
    hold.unlock();
    std::size_t got = 0;
    platform::Status status = file_.read(into, piece_size_, &got);
    hold.lock();
    ahead_got_ = got;
    ahead_status_ = std::move(status);
    read_done_ = true;
    changed_.notify_all();
  }
}

}  // namespace lorvik::cmdfile
