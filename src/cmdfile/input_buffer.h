// Buffered reading of a command file.  Besides taking one byte at a time it
// lets a reader look at the whole run of bytes already buffered, so that the
// compiler and the lister can scan runs of ordinary characters without a call
// per byte.  Memory stays fixed whatever the size of the file.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/status.h"

namespace lorvik::cmdfile {

class InputBuffer {
 public:
  static constexpr int kEnd = -1;

  explicit InputBuffer(platform::ReadableFile& file, std::size_t buffer_size = 64 * 1024);
  ~InputBuffer();
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  // Buffers of this size and more are read ahead: while one piece is taken,
  // a second thread reads the next into another buffer, so that reading the
  // file and working on it overlap.  What a caller sees is the same.
  static constexpr std::size_t kReadAheadFrom = 16 * 1024;
  // Ends reading ahead, once the caller has taken all it wants: from then on
  // the file is not read (call it before the file is closed; the destructor
  // calls it too).  When a piece had been asked for, nothing more is taken
  // after what is buffered.
  void stop_reading_ahead();

  // The next byte as 0..255, or kEnd at the end of the file or after a read
  // failure (then status() tells which).
  int get() {
    if (pos_ < len_) return static_cast<unsigned char>(buffer_[pos_++]);
    if (!refill()) return kEnd;
    return static_cast<unsigned char>(buffer_[pos_++]);
  }
  int peek() {
    if (pos_ < len_) return static_cast<unsigned char>(buffer_[pos_]);
    if (!refill()) return kEnd;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  // The bytes buffered and not yet taken, read from the file when there are
  // none; empty only at the end.
  std::string_view available() {
    if (pos_ == len_) refill();
    return {buffer_.data() + pos_, len_ - pos_};
  }
  // Takes n bytes of available().
  void advance(std::size_t n) { pos_ += n; }
  // Past the end of available() this many more bytes may always be read
  // (their values mean nothing), so that a scanner can load a fixed width.
  static constexpr std::size_t kSlack = 128;

  // Copies bytes while `keep` holds, at most `max`, into `out`; the number
  // copied.  Stops before the first byte `keep` refuses, or at the end.
  template <typename Keep>
  std::size_t take_while(Keep keep, char* out, std::size_t max) {
    std::size_t taken = 0;
    while (taken < max) {
      const std::string_view run = available();
      if (run.empty()) break;
      const char* p = run.data();
      const char* end = p + std::min(run.size(), max - taken);
      const char* start = p;
      while (p < end && keep(static_cast<unsigned char>(*p))) *out++ = *p++;
      const std::size_t n = static_cast<std::size_t>(p - start);
      advance(n);
      taken += n;
      if (p < end) break;
    }
    return taken;
  }
  // Passes over bytes while `skip` holds.
  template <typename Skip>
  void skip_while(Skip skip) {
    for (;;) {
      const std::string_view run = available();
      if (run.empty()) return;
      std::size_t n = 0;
      while (n < run.size() && skip(static_cast<unsigned char>(run[n]))) ++n;
      advance(n);
      if (n < run.size()) return;
    }
  }

  const platform::Status& status() const { return status_; }

 private:
  bool refill();
  bool refill_ahead();
  void read_ahead_loop();

  platform::ReadableFile& file_;
  std::size_t piece_size_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool at_end_ = false;
  platform::Status status_;

  // Reading ahead: the other buffer, which the second thread fills when
  // asked; what it read and how, handed over under the lock.
  bool ahead_ = false;
  std::vector<char> other_;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool read_done_ = false;
  bool stopping_ = false;
  std::size_t ahead_got_ = 0;
  platform::Status ahead_status_;
};

}  // namespace lorvik::cmdfile
