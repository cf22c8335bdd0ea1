// A keyed file's companion files, and the check that an output reaches none
// of them.
#include "recman/companion_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::recman {
namespace {

using lorvik::testing::TempDir;
using lorvik::testing::write_file;

TEST(CompanionFiles, AreTheJournalsAndTheCreatesTemporaryWithItsJournals) {
  EXPECT_EQ(companion_files("D\\K.DAT"),
            (std::vector<std::string>{"D\\K.DAT-wal", "D\\K.DAT-shm", "D\\K.DAT-journal",
                                      "D\\K.DAT.mvnew", "D\\K.DAT.mvnew-wal", "D\\K.DAT.mvnew-shm",
                                      "D\\K.DAT.mvnew-journal"}));
  EXPECT_EQ(journal_files("K.DAT"),
            (std::vector<std::string>{"K.DAT-wal", "K.DAT-shm", "K.DAT-journal"}));
}

struct Case {
  const char* to_create;  // relative to the directory of K.DAT
  bool reaches;
};

// K.DAT with its log and index there, K.DAT-journal not; a link to the log,
// a link to the directory, and a directory beside it.
TEST(ReachesKeyedFile, TheFileAndEachCompanionInAnyCaseAndThroughAnyLink) {
  TempDir dir;
  write_file(dir.file("K.DAT"), "db");
  write_file(dir.file("K.DAT-wal"), "log");
  write_file(dir.file("K.DAT-shm"), "index");
  std::filesystem::create_symlink("K.DAT-wal", dir.file("LOG.SEQ"));
  std::filesystem::create_symlink(".", dir.file("HERE"));
  std::filesystem::create_directory(dir.file("SUB"));
  const Case cases[] = {
      {"K.DAT", true},          {"k.dat", true},           {"K.DAT-wal", true},
      {"k.dat-WAL", true},      {"K.DAT-shm", true},       {"K.DAT-journal", true},
      {"k.dat-JOURNAL", true},  {"K.DAT.mvnew", true},     {"K.DAT.MVNEW-wal", true},
      {"LOG.SEQ", true},        {"HERE/K.DAT-journal", true},
      {"SUB/../k.dat-shm", true}, {"K.DAT2", false},      {"K.DAT-walx", false},
      {"K.DA", false},          {"SUB/K.DAT-wal", false},  {"OUT.SEQ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reaches_keyed_file(platform::Env::host(), dir.file("K.DAT"), dir.file(c.to_create)),
              c.reaches)
        << c.to_create;
  }
  // The keyed file named in another case reaches the same.
  EXPECT_TRUE(reaches_keyed_file(platform::Env::host(), dir.file("k.Dat"), dir.file("K.DAT-journal")));
}

}  // namespace
}  // namespace lorvik::recman
