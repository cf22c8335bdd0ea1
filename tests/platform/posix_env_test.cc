/*
 * Checks file access by DOS names on a real directory tree, and the failures that FaultEnv adds.
 * The tests lay out files, directories and links under their host names, reach them through an Env
 * with other case, backslashes or a drive letter, and then look at the host files again. Existing
 * names are matched ignoring case, while a name that matches nothing is created as spelled.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::platform {
namespace {

using lorvik::testing::read_file;
using lorvik::testing::TempDir;
using lorvik::testing::write_file;

// Returns the whole file, or the status text in angle brackets, so that a failed open shows its
// reason in the comparison. The 3-byte buffer makes the reader refill several times.
std::string slurp(Env& env, const std::string& dos_name) {
  std::unique_ptr<ReadableFile> f;
  Status s = env.open_read(dos_name, &f);
  if (!s.is_ok()) return "<" + s.to_string() + ">";
  ByteReader r(*f, 3);
  std::string out;
  for (int c = r.get(); c != ByteReader::kEnd; c = r.get()) out += static_cast<char>(c);
  return out;
}

// A new file is made only where nothing stands: an existing file, a link
// (dangling or not) and a directory all keep their place and their bytes.
TEST(PosixEnv, CreateNewReplacesNothing) {
  TempDir dir;
  ::mkdir(dir.file("Data").c_str(), 0777);
  write_file(dir.file("Data/TAKEN.TMP"), "the user's");
  // One link leads here and the other to NOWHERE, which does not exist. Following them would
  // overwrite this text or create that file, and the checks after the loop would show it.
  write_file(dir.file("TARGET"), "target");
  ::symlink(dir.file("TARGET").c_str(), dir.file("Data/LINK.TMP").c_str());
  ::symlink(dir.file("NOWHERE").c_str(), dir.file("Data/DANGLING.TMP").c_str());
  ::mkdir(dir.file("Data/SUB.TMP").c_str(), 0777);
  Env& env = Env::host();
  for (const char* name : {"TAKEN.TMP", "LINK.TMP", "DANGLING.TMP", "SUB.TMP"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<WritableFile> f;
    EXPECT_TRUE(env.create_new(dir.path() + "\\data\\" + name, &f).is_already_exists());
    // A refusal hands out no file object.
    EXPECT_EQ(f, nullptr);
  }
  EXPECT_EQ(read_file(dir.file("Data/TAKEN.TMP")), "the user's");
  EXPECT_EQ(read_file(dir.file("TARGET")), "target");
  EXPECT_FALSE(lorvik::testing::file_exists(dir.file("NOWHERE")));

  // The directory is found ignoring case; the new name stands as given.
  std::unique_ptr<WritableFile> f;
  ASSERT_TRUE(env.create_new(dir.path() + "/DATA/new.tmp", &f).is_ok());
  ASSERT_TRUE(f->write("fresh").is_ok());
  ASSERT_TRUE(f->close().is_ok());
  EXPECT_EQ(read_file(dir.file("Data/new.tmp")), "fresh");
  std::unique_ptr<WritableFile> missing;
  // A missing directory is reported, not created.
  EXPECT_TRUE(env.create_new(dir.path() + "/none/new.tmp", &missing).is_not_found());
}

TEST(PosixEnv, OpensExistingNamesIgnoringCaseComponentByComponent) {
  TempDir dir;
  ::mkdir(dir.file("Data").c_str(), 0777);
  write_file(dir.file("Data/FILE.DDF"), "dictionary");
  Env& env = Env::host();
  // The drive prefix is dropped, then data is matched to Data and file.ddf to FILE.DDF.
  EXPECT_EQ(slurp(env, "C:" + dir.path() + "\\data\\file.ddf"), "dictionary");
  EXPECT_EQ(slurp(env, dir.path() + "/DATA/File.Ddf"), "dictionary");
  EXPECT_TRUE(env.file_exists(dir.path() + "\\DATA\\FILE.ddf"));
  // The directory is there, but it does not count as a file.
  EXPECT_FALSE(env.file_exists(dir.path() + "\\DATA"));
  std::unique_ptr<ReadableFile> f;
  EXPECT_TRUE(env.open_read(dir.path() + "/missing.ddf", &f).is_not_found());
  EXPECT_FALSE(env.open_read(dir.path() + "/data", &f).is_ok()) << "a directory is no file";
}

TEST(PosixEnv, CreateReplacesACaseInsensitiveMatchOrCreatesTheNameAsGiven) {
  TempDir dir;
  write_file(dir.file("OUT.LKC"), "old contents");
  Env& env = Env::host();
  std::unique_ptr<WritableFile> f;
  // On a case-sensitive file system a plain create would put out.lkc beside OUT.LKC. Here the
  // existing file is opened and emptied first, so none of the longer old text is left behind the
  // three new bytes.
  ASSERT_TRUE(env.create(dir.path() + "/out.lkc", &f).is_ok());
  ASSERT_TRUE(f->write("new").is_ok());
  ASSERT_TRUE(f->close().is_ok());
  EXPECT_EQ(read_file(dir.file("OUT.LKC")), "new");
  EXPECT_FALSE(lorvik::testing::file_exists(dir.file("out.lkc")));

  // Nothing matches this name, so its mixed case is kept.
  ASSERT_TRUE(env.create(dir.path() + "\\Fresh.Lka", &f).is_ok());
  ASSERT_TRUE(f->close().is_ok());
  EXPECT_TRUE(lorvik::testing::file_exists(dir.file("Fresh.Lka")));
}

TEST(PosixEnv, FindFirstAndNextListMatchesInNameOrder) {
  TempDir dir;
  write_file(dir.file("b.LYT"), "");
  write_file(dir.file("A.lyt"), "");
  write_file(dir.file("c.lka"), "");
  ::mkdir(dir.file("d.lyt").c_str(), 0777);
  Env& env = Env::host();
  std::unique_ptr<FileSearch> search;
  FoundFile found;
  // With false as the second argument the directory d.lyt is left out, although its name fits the
  // pattern.
  ASSERT_TRUE(env.find_first(dir.path() + "\\*.LYT", false, &search, &found).is_ok());
  // find_first already delivers the first match, so the list starts with it and next adds the
  // rest. The files were made in the order b, A, which shows that the result is sorted.
  std::vector<std::string> names{found.name};
  while (search->next(&found).is_ok()) names.push_back(found.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.lyt", "b.LYT"}));
  // When nothing matches, find_first itself reports that there are no more files.
  EXPECT_TRUE(env.find_first(dir.path() + "/*.vtb", false, &search, &found).is_no_more_files());
}

TEST(FaultEnv, FailsWritesPastItsBudgetAndChosenCreates) {
  TempDir dir;
  FaultEnv env(Env::host());
  env.fail_writes_after(5);
  std::unique_ptr<WritableFile> f;
  ASSERT_TRUE(env.create(dir.file("x"), &f).is_ok());
  // Three bytes fit the budget of 5; three more would make 6, so the second write fails.
  EXPECT_TRUE(f->write("abc").is_ok());
  EXPECT_FALSE(f->write("def").is_ok());
  // The name to fail is compared ignoring case, so Y.TXT also stops y.txt.
  env.fail_create(dir.file("Y.TXT"));
  EXPECT_FALSE(env.create(dir.file("y.txt"), &f).is_ok());
}

}  // namespace
}  // namespace lorvik::platform

namespace lorvik::platform {
namespace {

TEST(NamesSameFile, SeesTheInputUnderAnotherSpellingOrThroughALink) {
  lorvik::testing::TempDir dir;
  lorvik::testing::write_file(dir.file("IN.LKA"), "text");
  lorvik::testing::write_file(dir.file("OTHER.LKC"), "");
  // Asserted because without the link the check through LINK.LKC would fail for the wrong reason.
  ASSERT_EQ(::symlink(dir.file("IN.LKA").c_str(), dir.file("link.lkc").c_str()), 0);
  Env& env = Env::host();
  EXPECT_TRUE(names_same_file(env, dir.path() + "\\in.lka", dir.path() + "/IN.LKA"));
  // LINK.LKC is first matched to link.lkc and then followed to IN.LKA, so it is the file reached
  // that counts, not its name.
  EXPECT_TRUE(names_same_file(env, dir.path() + "/IN.LKA", dir.path() + "/LINK.LKC"));
  EXPECT_FALSE(names_same_file(env, dir.path() + "/IN.LKA", dir.path() + "/OTHER.LKC"));
  // A name that does not exist, on either side, gives false. A program can therefore compare its
  // output name with its input before the output is made.
  EXPECT_FALSE(names_same_file(env, dir.path() + "/IN.LKA", dir.path() + "/NEW.LKC"));
  EXPECT_FALSE(names_same_file(env, dir.path() + "/MISSING.LKA", dir.path() + "/IN.LKA"));
}

}  // namespace
}  // namespace lorvik::platform
