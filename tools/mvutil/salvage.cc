#include "mvutil/salvage.h"

#include <memory>
#include <optional>

#include "mervane/direct_read.h"
#include "mvutil/output_file.h"
#include "mvutil/progress.h"
#include "mvutil/sequential.h"
#include "mvutil/status_text.h"
#include "platform/byte_io.h"
#include "platform/console.h"
#include "platform/env.h"
#include "recman/keyed_file.h"
#include "recman/status.h"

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
    return !write_failed();
  }

  void searched(std::uint32_t address, std::uint32_t highest) override {
    progress_.set_total(highest);
    progress_.update(written_, address);
  }

  // Makes the file if no record did; false when it cannot be made.
  bool ready() {
    if (sink_) return true;
    if (failed_to_create_) return false;
    if (name_ == "-") {
      sink_ = std::make_unique<ConsoleSink>(console_);
      return true;
    }
    output_.emplace(env_, name_);
    const platform::Status s = output_->create();
    if (!s.is_ok()) {
      failure_ = "cannot create " + name_ + ": " + s.to_string();
      failed_to_create_ = true;
      output_.reset();
      return false;
    }
    sink_ = std::make_unique<FileSink>(output_->writer());
    return true;
  }

  // Writes what is buffered and closes the file; false (with failure())
  // when the records did not all reach it.
  bool finish() {
    if (write_failed()) return false;
    if (!output_) return true;
    const platform::Status s = output_->finish();
    if (!s.is_ok()) failure_ = "cannot write " + name_ + ": " + s.to_string();
    return s.is_ok();
  }

  // Removes the file when this run made it.
  void abandon() {
    sink_.reset();
    if (output_) output_->abandon();
  }

  std::string failure() {
    if (!failure_.empty()) return failure_;
    if (output_ && !output_->writer().ok()) {
      return "cannot write " + name_ + ": " + output_->writer().status().to_string();
    }
    if (name_ == "-") return "cannot write the standard output";
    return "cannot write " + name_;
  }

 private:
  bool write_failed() {
    if (output_) return !output_->writer().ok();
    return name_ == "-" && console_.failed();
  }

  platform::Env& env_;
  platform::Console& console_;
  std::string name_;
  ProgressLine& progress_;
  std::optional<OutputFile> output_;
  std::unique_ptr<ByteSink> sink_;
  std::uint64_t written_ = 0;
  bool failed_to_create_ = false;
  std::string failure_;
};

std::string records(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

const char kServedFile[] =
    "the file is on the database server, and salvage reads only a keyed file's "
    "database on this host (verify and save work on the server)";

int failed(platform::Console& diagnostics, const std::string& message) {
  diagnostics.write("mvutil: " + message + "\n");
  return 1;
}

}  // namespace

int run_salvage(const SalvageRequest& request, platform::Env& env, platform::Console& output,
                platform::Console& diagnostics, platform::Console* progress_terminal) {
  if (request.owner.size() > recman::kMaxOwnerLength) {
    return failed(diagnostics, "an owner name has at most 8 characters (--owner)");
  }
  std::string host_path;
  // Salvage reads the pages of a database on this host; a file the server
  // holds has none, and the server keeps its own pages sound.
  if (env.resolve_for_create(request.file, &host_path).is_ok() &&
      mervane::served_by_server(host_path)) {
    return failed(diagnostics, "cannot salvage " + request.file + ": " + kServedFile);
  }
  if (!env.file_exists(request.file) || !env.resolve_existing(request.file, &host_path).is_ok()) {
    return failed(diagnostics, "cannot open " + request.file + ": " +
                                   status_text(recman::status::file_not_found));
  }
  const bool to_console = request.seq_file == "-";
  // Nothing is written over the keyed file or its companions, whatever the name.
  if (!to_console) {
    if (auto refused = reaches_keyed_file(env, request.file, request.seq_file)) {
      return failed(diagnostics, *refused);
    }
  }

  mervane::SalvageResult result;
  {
    ProgressLine progress(progress_terminal, "salvage");
    SequentialOutput seq(env, output, request.seq_file, progress);
    const recman::Status status(mervane::salvage_records(host_path, request.owner, seq, &result));
    progress.finish();
    if (!status.ok()) {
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
  // To the standard output the records go alone; the report follows only a
  // file, which holds what it counts.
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
