/*
 * Keeps one line ready for a signal handler to write to standard output or a file. set() prepares
 * the text beforehand, so write_note needs no allocation.
 */
#include "platform/signal_note.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lorvik::platform {

SignalNote::~SignalNote() {
  // Released before the close, so the handler cannot write to a closed descriptor.
  registration_.release();
  if (own_fd_ && fd_ >= 0) ::close(fd_);
}

Status SignalNote::open(const std::string& host_path) {
  registration_.release();
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  own_fd_ = false;
  fd_ = STDOUT_FILENO;
  if (!host_path.empty()) {
    // Without O_CREAT the file must already exist; notes are appended.
    fd_ = ::open(host_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) return Status::io_error(host_path + ": " + std::strerror(errno));
    own_fd_ = true;
  }
  registration_ = SignalCleanup::action(&SignalNote::write_note, this);
  return Status::ok();
}

void SignalNote::set(std::string_view line) {
  // A signal during the copy finds length 0 and writes nothing, not a mixed line.
  length_.store(0);
  const std::size_t n = std::min(line.size(), kMaxLine);
  std::copy_n(line.begin(), n, line_.begin());
  length_.store(n);
}

void SignalNote::write_note(void* self) {
  auto* note = static_cast<SignalNote*>(self);
  const std::size_t n = note->length_.load();
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(note->fd_, note->line_.data() + done, n - done);
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

}  // namespace lorvik::platform
