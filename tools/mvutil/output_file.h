// The sequential file `mvutil save` and `mvutil salvage` write.  It is
// written beside its name and put in place only once it is whole (see
// platform/whole_output.h): after a failure, or when the program is
// interrupted while it writes, a file of that name is as it was and no
// partial file is left.  A device (/dev/stdout, /dev/full) or a FIFO is
// written directly.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/byte_io.h"
#include "platform/env.h"
#include "platform/status.h"
#include "platform/whole_output.h"

namespace lorvik::mvutil {

// Why `seq_name` may not be written or read beside the keyed file `name`:
// it is the keyed file itself (another name of it, a link to it) or one of
// its companion files (recman/companion_files.h).  nullopt when it is
// neither.
std::optional<std::string> reaches_keyed_file(platform::Env& env, const std::string& name,
                                              const std::string& seq_name);

class OutputFile {
 public:
  OutputFile(platform::Env& env, std::string name) : output_(env, std::move(name)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  platform::Status create();
  platform::ByteWriter& writer() { return *writer_; }
  // Writes what is buffered and puts the file in place.
  platform::Status finish();
  // After a failure: the file of that name stays as it was.
  void abandon();

 private:
  platform::WholeOutput output_;
  std::unique_ptr<platform::ByteWriter> writer_;
};

}  // namespace lorvik::mvutil
