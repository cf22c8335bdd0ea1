/*
 * Gives an output file its name only at the end: open makes a temporary, write fills it, and
 * commit closes it and renames it. The member temporary_ carries the state: it is set while a
 * temporary of this object exists and is empty otherwise, which tells abandon whether there is
 * something to delete. The destructor calls abandon as well, so a caller may simply return after a
 * failed step.
 */
#include "translator/whole_output.h"

namespace lorvik::translator {

namespace {

// Temporaries tried beside one output before the output counts as failed.
constexpr int kTemporaryTries = 100;

}  // namespace

std::string joined_name(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string joined(directory);
  // Either separator counts as already there, since this is the name as the user typed it: "out"
  // and "f.lka" give "out/f.lka", while "out/" gets no second slash.
  if (joined.back() != '/' && joined.back() != '\\') joined += '/';
  return joined + std::string(name);
}

WholeOutput::WholeOutput(platform::Env& env, OutputPlace place, std::string name,
                         bool removed_on_interrupt)
    : env_(env),
      place_(std::move(place)),
      name_(std::move(name)),
      removed_on_interrupt_(removed_on_interrupt) {}

WholeOutput::~WholeOutput() { abandon(); }

std::string WholeOutput::host_path(std::string_view name) const {
  const std::string& dir = place_.host_directory;
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

std::string WholeOutput::shown_name() const { return joined_name(place_.directory, name_); }

platform::Status WholeOutput::open() {
  platform::Status status;
  for (int n = 0; n < kTemporaryTries; ++n) {
    // For the name f.lka the tries are "~f.lka.tmp", then "~f.lka.1.tmp", and so on up to
    // "~f.lka.99.tmp".
    const std::string candidate =
        "~" + name_ + (n == 0 ? std::string() : "." + std::to_string(n)) + ".tmp";
    status = env_.create_new(joined_name(place_.directory, candidate), &file_);
    if (status.is_ok()) {
      // Recorded only after the creation succeeded, so that abandon cannot delete a file that was
      // already standing there.
      temporary_ = candidate;
      if (removed_on_interrupt_) {
        removal_.emplace(env_, joined_name(place_.directory, temporary_));
      }
      return status;
    }
    // Only a taken name is worth another try; a different error would meet the next candidate too.
    if (!status.is_already_exists()) return status;
  }
  return status;
}

platform::Status WholeOutput::write(std::string_view data) {
  if (!file_) return platform::Status::io_error(shown_name() + ": not open");
  return file_->write(data);
}

platform::Status WholeOutput::commit() {
  if (!file_) return platform::Status::io_error(shown_name() + ": not open");
  platform::Status status = file_->close();
  // Dropped whether or not the close succeeded: a later write or commit then answers "not open".
  file_.reset();
  if (status.is_ok()) status = env_.rename_host_file(host_path(temporary_), host_path(name_));
  if (!status.is_ok()) {
    abandon();
    return status;
  }
  removal_.reset();
  // Once renamed, the file is no longer a temporary; with the name cleared, the abandon in the
  // destructor deletes nothing.
  temporary_.clear();
  return status;
}

void WholeOutput::abandon() {
  file_.reset();
  removal_.reset();
  if (!temporary_.empty()) env_.remove_host_file(host_path(temporary_));
  temporary_.clear();
}

platform::Status write_whole_file(platform::Env& env, const OutputPlace& place,
                                  const std::string& name, std::string_view bytes) {
  WholeOutput out(env, place, name);
  platform::Status status = out.open();
  if (status.is_ok()) status = out.write(bytes);
  if (status.is_ok()) status = out.commit();
  return status;
}

}  // namespace lorvik::translator
