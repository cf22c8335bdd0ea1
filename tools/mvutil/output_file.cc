#include "mvutil/output_file.h"

namespace lorvik::mvutil {

platform::Status OutputFile::create() {
  const platform::Status s = output_.create();
  if (s.is_ok()) writer_ = std::make_unique<platform::ByteWriter>(output_.file());
  return s;
}

platform::Status OutputFile::finish() {
  platform::Status s = writer_->finish();
  writer_.reset();
  if (!s.is_ok()) {
    output_.abandon();
    return s;
  }
  return output_.commit();
}

void OutputFile::abandon() {
  writer_.reset();
  output_.abandon();
}

}  // namespace lorvik::mvutil
