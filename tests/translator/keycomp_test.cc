// The command files of the translator's tests are compiled with keycomp after
// each test (see DeftransTest::TearDown); keycomp must be there to do it.
#include <gtest/gtest.h>

#include "deftrans_fixture.h"

namespace lorvik::translator::testing {
namespace {

TEST(Keycomp, IsThereToCompileTheCommandFiles) {
  ASSERT_TRUE(lorvik::testing::file_exists(built_program("keycomp")))
      << "keycomp is not built: the command files written by these tests cannot be compiled";
  // A command file with an unknown command is caught.
  lorvik::testing::TempDir dir;
  lorvik::testing::write_file(dir.file("BAD.LKA"), ".NOSUCHKEYWORD.\r\n");
  EXPECT_NE(keycomp_complaints(dir.path(), "BAD.LKA"), "");
}

}  // namespace
}  // namespace lorvik::translator::testing
