/*
 * Runs one file through open, copy, commit and report, with the actual copying left to the
 * caller's function. Each stage that fails leaves the outcome at not converted and sets a reason,
 * so the closing lines are written in one place for all paths. Only an outcome of converted leads
 * to a commit.
 */
#include "upgrade/file_conversion.h"

#include <sys/stat.h>

#include <memory>

#include "upgrade/failure_reason.h"

namespace lorvik::upgrade {

namespace {

// Whether `path` leads to something that is no regular file: a directory,
// a FIFO (which an open would wait on for a writer), a device.
bool not_a_regular_file(platform::Env& env, const std::string& path) {
  std::string host_path;
  struct stat st {};
  // A path that cannot be resolved or examined gives false, so that the open that follows reports
  // the real error.
  return env.resolve_existing(path, &host_path).is_ok() && ::stat(host_path.c_str(), &st) == 0 &&
         !S_ISREG(st.st_mode);
}

}  // namespace

Outcome convert_file(Session& session, const std::string& path, const ConversionTexts& texts,
                     const CopyFile& copy_file) {
  UpgradeConsole& console = session.console();
  console.report("\r\n");
  Outcome outcome = Outcome::not_converted;
  std::string reason;  // of a file not converted
  std::unique_ptr<platform::ReadableFile> file;
  if (not_a_regular_file(session.env(), path)) {
    console.report("\"" + shown(session.real_path(path)) +
                   "\" is a directory, a FIFO or a device: passed over");
    reason = "not a regular file";
  } else if (const platform::Status opened = session.env().open_read(path, &file);
             !opened.is_ok()) {
    console.report("Error opening \"" + shown(session.real_path(path)) + "\"");
    reason = failure_reason(opened);
  } else {
    ReplacementFile copy(session.env(), path, texts.stem);
    if (const platform::Status created = copy.create(); !created.is_ok()) {
      file.reset();
      console.report("Error creating temporary storage file");
      reason = failure_reason(created);
    } else {
      console.report(std::string(texts.heading) + " \"" + shown(session.real_path(path)) +
                     "\" . . .");
      outcome = copy_file(*file, copy);
      // The original is closed before the commit puts the copy in its place.
      file.reset();
      if (outcome == Outcome::not_converted) {
        // If the copy is still good, the trouble lay in the contents read; otherwise the write
        // error is the reason.
        reason = copy.ok() ? std::string(texts.unreadable) : failure_reason(copy.status());
      } else if (outcome == Outcome::converted) {
        if (const platform::Status put = copy.commit(); !put.is_ok()) {
          outcome = Outcome::not_converted;
          reason = failure_reason(put);
        }
      }
      // Reached after each outcome, a successful commit included, so abandon() must leave a
      // committed file alone.
      copy.abandon();
    }
  }
  console.report("\r\n");
  switch (outcome) {
    case Outcome::converted: console.report("File converted successfully"); break;
    case Outcome::already_converted: console.report(texts.already_converted); break;
    case Outcome::not_converted: console.report(texts.not_converted); break;
  }
  console.report("\r\n");
  if (outcome == Outcome::not_converted) {
    console.report(reason_line(reason));
    // An already converted file does not count as a failure.
    session.step_failed = true;
  }
  return outcome;
}

}  // namespace lorvik::upgrade
