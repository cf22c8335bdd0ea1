#include "mvutil/output_file.h"

#include "recman/companion_files.h"

namespace lorvik::mvutil {

std::optional<std::string> reaches_keyed_file(platform::Env& env, const std::string& name,
                                              const std::string& seq_name) {
  switch (recman::keyed_file_reach(env, name, seq_name)) {
    case recman::Reach::none:
      break;
    case recman::Reach::itself:
      return seq_name + " is " + name + " itself (another name of it, or a link to it)";
    case recman::Reach::companion:
      return seq_name + " is a companion file of " + name +
             " (its log, its log's index, its journal or a create's temporary), or a link to one";
  }
  return std::nullopt;
}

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
