#include "platform/fault_env.h"

#include <csignal>

#include "platform/dos_name.h"

namespace lorvik::platform {

class FaultWritableFile final : public WritableFile {
 public:
  FaultWritableFile(FaultEnv& env, std::unique_ptr<WritableFile> base)
      : env_(env), base_(std::move(base)) {}

  Status write(std::string_view data) override {
    if (env_.bytes_written_ + data.size() > env_.write_budget_) {
      return Status::io_error("no space left on device (injected)");
    }
    Status s = base_->write(data);
    if (s.is_ok()) env_.bytes_written_ += data.size();
    if (env_.signal_ != 0 && env_.bytes_written_ > env_.signal_budget_) std::raise(env_.signal_);
    return s;
  }
  Status sync() override { return base_->sync(); }
  Status close() override {
    Status s = base_->close();
    if (s.is_ok() && env_.fail_close_) return Status::io_error("close failed (injected)");
    return s;
  }

 private:
  FaultEnv& env_;
  std::unique_ptr<WritableFile> base_;
};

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

Status FaultEnv::create(std::string_view dos_name, std::unique_ptr<WritableFile>* file) {
  if (failing_creates_.count(normalize(dos_name)) != 0) {
    return Status::io_error(std::string(dos_name) + ": create failed (injected)");
  }
  std::unique_ptr<WritableFile> base;
  Status s = base_.create(dos_name, &base);
  if (!s.is_ok()) return s;
  *file = std::make_unique<FaultWritableFile>(*this, std::move(base));
  return Status::ok();
}

}  // namespace lorvik::platform
