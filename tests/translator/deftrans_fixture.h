// Runs DEFTRANS in-process in a fresh current directory, on the process's
// record manager seen through a recording machine.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "mervane/resident.h"
#include "platform/console.h"
#include "platform/env.h"
#include "recording_machine.h"
#include "support/files.h"
#include "support/keyed_store.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "translator/deftrans.h"

namespace lorvik::translator::testing {

using lorvik::testing::printable;

struct RunResult {
  int status = -1;
  std::string console;
};

// The programs of this build.
inline std::string built_program(const std::string& name) {
  return std::string(LORVIK_BIN_DIR) + "/" + name;
}

// Compiles the command file `name` in `dir` with keycomp; empty when it
// compiled with no unknown command, no TAB and no other complaint, else
// what keycomp said.  keycomp is part of the build these tests depend on: a
// missing one is a failure, never a skipped check.
std::string keycomp_complaints(const std::string& dir, const std::string& name);

class DeftransTest : public ::testing::Test {
 protected:
  DeftransTest() : machine_(mervane::resident_machine()) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) previous_dir_ = cwd;
    if (::chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir_.path();
  }
  // Every command file a test leaves behind must compile.
  void TearDown() override {
    for (const std::string& name : command_files()) {
      EXPECT_EQ(keycomp_complaints(dir_.path(), name), "") << name;
    }
  }
  ~DeftransTest() override {
    if (!previous_dir_.empty() && ::chdir(previous_dir_.c_str()) != 0) {
      ADD_FAILURE() << "cannot go back to " << previous_dir_;
    }
  }

  RunResult run(const std::vector<std::string>& parameters, platform::Env* env = nullptr) {
    platform::StringConsole console;
    RunResult result;
    result.status =
        run_deftrans(parameters, env != nullptr ? *env : platform::Env::host(), console, machine_);
    result.console = console.output();
    return result;
  }

  std::string output(const std::string& name = "Deftrans.lka") const {
    return lorvik::testing::read_file(dir_.file(name));
  }
  bool exists(const std::string& name) const {
    return lorvik::testing::file_exists(dir_.file(name));
  }
  // A keyed file, wherever the record manager keeps it.
  bool keyed_exists(const std::string& name) const {
    return lorvik::testing::keyed_file_exists(dir_.file(name));
  }

  std::vector<std::string> command_files() const;

  lorvik::testing::TempDir dir_;
  RecordingMachine machine_;

 private:
  std::string previous_dir_;
};

// Expected text of a command file, written out piece by piece.
inline std::string comment(std::string_view text) {
  return ";\r\n;          " + std::string(text) + "\r\n;\r\n";
}
inline const std::string kBannerText =
    "LORVIK Definition Translator (DEFTRANS), Version 4.01a\r\n\r\n";
inline const std::string kFaster = ".FFASTER. .FFASTER. .FFASTER. .FFASTER. .FFASTER. \r\n";
inline const std::string kSlower = ".FSLOWER. .FSLOWER. .FSLOWER. .FSLOWER. .FSLOWER. \r\n";
// One entry of a list on the console: five blanks and the name in 20 columns.
inline std::string list_entry(const std::string& name) {
  return "     " + name + std::string(20 - name.size(), ' ');
}
inline const std::string kClosingText = "\r\nClosing dictionary files...\r\n";

}  // namespace lorvik::translator::testing
