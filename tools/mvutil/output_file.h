// The sequential file `mvutil save` and `mvutil salvage` write.  After a
// failure, or when the program is interrupted while it writes, it is removed
// only when this run made it: a name that did not exist, or a regular file
// of no other name that the create replaced.  A device (/dev/full), a FIFO,
// a symbolic link or a file with other names is never removed.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/byte_io.h"
#include "platform/env.h"
#include "platform/interrupt_removal.h"
#include "platform/status.h"

namespace lorvik::mvutil {

class OutputFile {
 public:
  OutputFile(platform::Env& env, std::string name) : env_(env), name_(std::move(name)) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  platform::Status create();
  platform::ByteWriter& writer() { return *writer_; }
  // Writes what is buffered and closes the file.
  platform::Status finish();
  // After a failure: closes the file and removes it when this run made it.
  void abandon();

 private:
  platform::Env& env_;
  std::string name_;
  bool removable_ = false;
  std::unique_ptr<platform::WritableFile> file_;
  std::unique_ptr<platform::ByteWriter> writer_;
  // Armed while a file this run made is being written.
  std::optional<platform::RemoveOnInterrupt> removal_;
};

}  // namespace lorvik::mvutil
