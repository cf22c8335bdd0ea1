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
  Reach reach;
};

// K.DAT with its log and index there, K.DAT-journal not; a link to the log,
// a link to the file, one to where a file would be, a link to the
// directory, and a directory beside it.
TEST(ReachesKeyedFile, TheFileAndEachCompanionInAnyCaseAndThroughAnyLink) {
  TempDir dir;
  write_file(dir.file("K.DAT"), "db");
  write_file(dir.file("K.DAT-wal"), "log");
  write_file(dir.file("K.DAT-shm"), "index");
  std::filesystem::create_symlink("K.DAT-wal", dir.file("LOG.SEQ"));
  std::filesystem::create_symlink("K.DAT", dir.file("DATA.SEQ"));
  std::filesystem::create_symlink("k.dat", dir.file("LATER.SEQ"));
  std::filesystem::create_symlink(".", dir.file("HERE"));
  std::filesystem::create_directory(dir.file("SUB"));
  constexpr Reach itself = Reach::itself;
  constexpr Reach companion = Reach::companion;
  constexpr Reach none = Reach::none;
  const Case cases[] = {
      {"K.DAT", itself},           {"k.dat", itself},          {"DATA.SEQ", itself},
      {"LATER.SEQ", itself},       {"HERE/./K.DAT", itself},   {"K.DAT-wal", companion},
      {"k.dat-WAL", companion},    {"K.DAT-shm", companion},   {"K.DAT-journal", companion},
      {"k.dat-JOURNAL", companion}, {"K.DAT.mvnew", companion}, {"K.DAT.MVNEW-wal", companion},
      {"LOG.SEQ", companion},      {"HERE/K.DAT-journal", companion},
      {"SUB/../k.dat-shm", companion}, {"K.DAT2", none},       {"K.DAT-walx", none},
      {"K.DA", none},              {"SUB/K.DAT-wal", none},    {"OUT.SEQ", none},
  };
  for (const Case& c : cases) {
    const std::string to_create = dir.file(c.to_create);
    EXPECT_EQ(keyed_file_reach(platform::Env::host(), dir.file("K.DAT"), to_create), c.reach)
        << c.to_create;
    EXPECT_EQ(reaches_keyed_file(platform::Env::host(), dir.file("K.DAT"), to_create),
              c.reach != none)
        << c.to_create;
  }
  // The keyed file named in another case reaches the same.
  EXPECT_TRUE(reaches_keyed_file(platform::Env::host(), dir.file("k.Dat"), dir.file("K.DAT-journal")));
}

// A keyed file with no host file (one a database server holds): its names
// in any case, and links to where it would be, are still the file itself.
TEST(ReachesKeyedFile, AFileWithNoHostFileByItsNameInAnyCase) {
  TempDir dir;
  std::filesystem::create_symlink("K.DAT", dir.file("LINK.SEQ"));
  const Case cases[] = {
      {"K.DAT", Reach::itself},        {"k.Dat", Reach::itself},
      {"LINK.SEQ", Reach::itself},     {"K.DAT-journal", Reach::companion},
      {"K.DAT2", Reach::none},         {"OUT.SEQ", Reach::none},
  };
  const std::filesystem::path previous = std::filesystem::current_path();
  for (const Case& c : cases) {
    EXPECT_EQ(keyed_file_reach(platform::Env::host(), dir.file("K.DAT"), dir.file(c.to_create)),
              c.reach)
        << c.to_create;
    // The same names in the current directory.
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(keyed_file_reach(platform::Env::host(), "K.DAT", c.to_create), c.reach)
        << c.to_create << " in the current directory";
    std::filesystem::current_path(previous);
  }
}

}  // namespace
}  // namespace lorvik::recman
