/*
 * Passes calls on to another Env and turns chosen ones into injected failures first. Files from
 * create and create_new come back wrapped in a FaultWritableFile that refers to the FaultEnv, so
 * they share one byte total, one set of limits and one cut counter, and the FaultEnv must outlive
 * them. Calls counted for the cut go through passes_cut before any other check, so one that then
 * fails for another reason still uses up a call.
 */
#include "platform/fault_env.h"

#include <csignal>

#include "platform/dos_name.h"

namespace lorvik::platform {

class FaultWritableFile final : public WritableFile {
 public:
  FaultWritableFile(FaultEnv& env, std::unique_ptr<WritableFile> base)
      : env_(env), base_(std::move(base)) {}

  Status write(std::string_view data) override {
    if (!env_.passes_cut()) return FaultEnv::cut_status();
    // With a budget of 10 and 8 bytes written, a write of 3 is refused whole, while a later write
    // of 2 still fits.
    if (env_.bytes_written_ + data.size() > env_.write_budget_) {
      return Status::no_space("no space left on device (injected)");
    }
    Status s = base_->write(data);
    if (s.is_ok()) env_.bytes_written_ += data.size();
    // Raised after the base write, so the bytes have been handed on. The limit itself does not
    // trigger it: with 10, a total of 11 does. If the process survives, later writes raise it
    // again.
    if (env_.signal_ != 0 && env_.bytes_written_ > env_.signal_budget_) std::raise(env_.signal_);
    return s;
  }
  Status sync() override {
    if (!env_.passes_cut()) return FaultEnv::cut_status();
    if (env_.fail_sync_) return Status::io_error("sync failed (injected)");
    return base_->sync();
  }
  Status close() override {
    // The base file is closed even when a failure is to be reported, and its own error takes
    // precedence.
    Status s = base_->close();
    if (s.is_ok() && env_.fail_close_) return Status::io_error("close failed (injected)");
    return s;
  }

 private:
  FaultEnv& env_;
  std::unique_ptr<WritableFile> base_;
};

// Gives names one spelling for the sets: "sub/out.dat" becomes "SUB\OUT.DAT". No directory is
// resolved.
std::string FaultEnv::normalize(std::string_view dos_name) {
  std::string name = to_upper_ascii(dos_name);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

Status FaultEnv::open_read(std::string_view dos_name, std::unique_ptr<ReadableFile>* file) {
  if (failing_opens_.count(normalize(dos_name)) != 0) {
    return Status::io_error(std::string(dos_name) + ": open failed (injected)");
  }
  return base_.open_read(dos_name, file);
}

Status FaultEnv::rename(std::string_view from, std::string_view to) {
  if (!passes_cut()) return cut_status();
  // Looks up the target; the source name plays no part.
  if (failing_renames_.count(normalize(to)) != 0) {
    return Status::io_error(std::string(to) + ": rename failed (injected)");
  }
  return base_.rename(from, to);
}

Status FaultEnv::create(std::string_view dos_name, std::unique_ptr<WritableFile>* file) {
  return create_through(dos_name, file, false);
}

Status FaultEnv::create_new(std::string_view dos_name, std::unique_ptr<WritableFile>* file) {
  return create_through(dos_name, file, true);
}

Status FaultEnv::create_through(std::string_view dos_name, std::unique_ptr<WritableFile>* file,
                                bool only_new) {
  if (!passes_cut()) return cut_status();
  if (create_fails(normalize(dos_name))) {
    return Status::io_error(std::string(dos_name) + ": create failed (injected)");
  }
  std::unique_ptr<WritableFile> base;
  Status s = only_new ? base_.create_new(dos_name, &base) : base_.create(dos_name, &base);
  // On failure `*file` is left as it was.
  if (!s.is_ok()) return s;
  *file = std::make_unique<FaultWritableFile>(*this, std::move(base));
  return Status::ok();
}

bool FaultEnv::create_fails(const std::string& name) const {
  if (failing_creates_.count(name) != 0) return true;
  // NAME.<anything>.TMP: the temporary an output of that name is written to.
  constexpr std::string_view kTemporary = ".TMP";
  if (!name.ends_with(kTemporary)) return false;
  for (const std::string& failing : failing_creates_) {
    // With OUT.DAT failing, OUT.DAT.1.TMP (13 characters, more than 7 + 4) fails too. OUT.DAT.TMP
    // has only 11 and passes, and OUT.DATA.1.TMP passes because its character at index 7 is not a
    // dot.
    if (name.size() > failing.size() + kTemporary.size() && name.starts_with(failing) &&
        name[failing.size()] == '.') {
      return true;
    }
  }
  return false;
}

Status FaultEnv::remove_host_file(const std::string& host_path) {
  if (!passes_cut()) return cut_status();
  if (failing_host_removes_.count(host_path) != 0) {
    return Status::io_error(host_path + ": remove failed (injected)");
  }
  return base_.remove_host_file(host_path);
}

Status FaultEnv::rename_host_file(const std::string& from, const std::string& to) {
  if (!passes_cut()) return cut_status();
  // Keyed by the source path, unlike rename(), and compared exactly, case included.
  if (failing_host_renames_.count(from) != 0) {
    return Status::io_error(from + ": rename failed (injected)");
  }
  return base_.rename_host_file(from, to);
}

}  // namespace lorvik::platform
