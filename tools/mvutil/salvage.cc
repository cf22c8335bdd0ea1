#include "mvutil/salvage.h"

#include <memory>

#include "mervane/direct_read.h"
#include "mervane/status_codes.h"
#include "mvutil/progress.h"
#include "mvutil/sequential.h"
#include "mvutil/status_text.h"
#include "platform/byte_io.h"
#include "platform/console.h"
#include "platform/env.h"

namespace lorvik::mvutil {

namespace {

// Writes the records as they come.  The sequential file is created with the
// first record (or at the end, empty), so a file that is refused leaves no
// output behind.
class SequentialOutput final : public mervane::SalvageSink {
 public:
  SequentialOutput(platform::Env& env, platform::Console& console, const std::string& name,
                   ProgressLine& progress)
      : env_(env), console_(console), name_(name), progress_(progress) {}

  bool record(std::span<const std::uint8_t> data) override {
    if (!ready()) return false;
    write_sequential_record(*sink_, data);
    ++written_;
    return writer_ == nullptr || writer_->ok();
  }

  void searched(std::uint32_t address, std::uint32_t highest) override {
    progress_.set_total(highest);
    progress_.update(written_, address);
  }

  // Makes the file if no record did; false when it cannot be made.
  bool ready() {
    if (sink_) return true;
    if (name_ == "-") {
      sink_ = std::make_unique<ConsoleSink>(console_);
      return true;
    }
    const platform::Status s = env_.create(name_, &file_);
    if (!s.is_ok()) {
      failure_ = "cannot create " + name_ + ": " + s.to_string();
      return false;
    }
    writer_ = std::make_unique<platform::ByteWriter>(*file_);
    sink_ = std::make_unique<FileSink>(*writer_);
    return true;
  }

  // Flushes and closes the file; false (with failure()) when it cannot.
  bool finish() {
    if (writer_ == nullptr) return true;
    const platform::Status s = writer_->finish();
    if (!s.is_ok()) failure_ = "cannot write " + name_ + ": " + s.to_string();
    return s.is_ok();
  }

  // Removes the file this run made, if it made one.
  void abandon() {
    if (writer_ == nullptr) return;
    writer_->finish();
    env_.remove(name_);
    writer_.reset();
  }

  std::string failure() const {
    if (!failure_.empty()) return failure_;
    if (writer_ && !writer_->ok()) return "cannot write " + name_ + ": " + writer_->status().to_string();
    return "cannot write " + name_;
  }

 private:
  platform::Env& env_;
  platform::Console& console_;
  std::string name_;
  ProgressLine& progress_;
  std::unique_ptr<platform::WritableFile> file_;
  std::unique_ptr<platform::ByteWriter> writer_;
  std::unique_ptr<ByteSink> sink_;
  std::uint64_t written_ = 0;
  std::string failure_;
};

std::string records(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

int failed(platform::Console& console, const std::string& message) {
  console.write("mvutil: " + message + "\n");
  return 1;
}

}  // namespace

int run_salvage(const SalvageRequest& request, platform::Env& env, platform::Console& output,
                platform::Console& diagnostics, platform::Console* progress_terminal) {
  std::string host_path;
  if (!env.file_exists(request.file) || !env.resolve_existing(request.file, &host_path).is_ok()) {
    return failed(diagnostics, "cannot open " + request.file + ": " +
                               status_text(mervane::st::file_not_found));
  }
  const bool to_console = request.seq_file == "-";
  if (!to_console && platform::names_same_file(env, request.file, request.seq_file)) {
    return failed(diagnostics, request.seq_file + " is " + request.file +
                               " itself: salvage writes to another file");
  }

  mervane::SalvageResult result;
  std::int16_t status;
  {
    ProgressLine progress(progress_terminal, "salvage");
    SequentialOutput seq(env, output, request.seq_file, progress);
    status = mervane::salvage_records(host_path, request.owner, seq, &result);
    progress.finish();
    if (status != mervane::st::ok) {
      seq.abandon();
      return failed(diagnostics, "cannot salvage " + request.file + ": " + status_text(status));
    }
    if (result.stopped || !seq.ready() || !seq.finish()) {
      const std::string why = seq.failure();
      seq.abandon();
      return failed(diagnostics, why);
    }
  }

  const bool complete = result.losses_known && result.lost == 0;
  if (!to_console) {
    std::string report = records(result.salvaged) + " salvaged, ";
    report += result.losses_known
                  ? std::to_string(result.lost) + " could not be read"
                  : "an unknown number could not be read (the keys cannot count them)";
    if (result.owner_unread) report += "; the owner setting could not be read";
    output.write(report + "\n");
  }
  return complete ? 0 : 2;
}

}  // namespace lorvik::mvutil
