/*
 * Moves bytes between an Env file and one buffer of fixed size: the reader refills when its buffer
 * runs dry, the writer flushes when the next piece would not fit. Each keeps its first failure in
 * status_ and then transfers nothing more, though finish() still closes the file.
 */
#include "platform/byte_io.h"

namespace lorvik::platform {

ByteReader::ByteReader(ReadableFile& file, std::size_t buffer_size)
    : file_(file), buffer_(buffer_size == 0 ? 1 : buffer_size) {}

int ByteReader::refill() {
  if (at_end_) return kEnd;
  // Must come before len_ and pos_ are cleared, or offset(), their running sum, would jump back.
  consumed_ += len_;
  pos_ = 0;
  len_ = 0;
  std::size_t got = 0;
  Status s = file_.read(buffer_.data(), buffer_.size(), &got);
  if (!s.is_ok()) {
    status_ = s;
    at_end_ = true;
    return kEnd;
  }
  if (got == 0) {
    at_end_ = true;
    return kEnd;
  }
  len_ = got;
  return static_cast<unsigned char>(buffer_[pos_++]);
}

ByteWriter::ByteWriter(WritableFile& file, std::size_t buffer_size)
    : file_(file), limit_(buffer_size == 0 ? 1 : buffer_size) {
  buffer_.reserve(limit_);
}

ByteWriter::~ByteWriter() {
  if (!finished_) flush();
}

void ByteWriter::write(std::string_view data) {
  // With a limit of 10 and 7 bytes held, a 5-byte piece flushes the 7 and is buffered; a 12-byte
  // piece goes directly to the file after them, keeping the order.
  if (buffer_.size() + data.size() > limit_) {
    flush();
    if (data.size() >= limit_) {
      if (status_.is_ok()) status_ = file_.write(data);
      return;
    }
  }
  buffer_.append(data);
}

bool ByteWriter::flush() {
  if (!buffer_.empty()) {
    if (status_.is_ok()) status_ = file_.write(buffer_);
    buffer_.clear();
  }
  return status_.is_ok();
}

Status ByteWriter::finish() {
  if (finished_) return status_;
  finished_ = true;
  flush();
  Status c = file_.close();
  if (status_.is_ok()) status_ = c;
  return status_;
}

}  // namespace lorvik::platform
