// The conversion of an old dictionary's FIELD.DDF and USER.DDF.
#include <gtest/gtest.h>

#include "dictionary/records.h"
#include "old_dictionary_fixture.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lorvik::upgrade::testing {
namespace {

using lorvik::testing::TempDir;

TEST(Conversion, SmokeRun) {
  TempDir dir;
  dictionary::OldFormBuilder b(dir.path(), true);
  declare_small_installation(b);
  b.user("ADMIN", "SECRET", 9, 0x41);
  ASSERT_EQ(b.build(), 0) << b.failure();
  const RunResult r = run_with_input({"/D:" + dir.path()}, "_\r\n.\r\n,\r\n[\r\n]\r\n-\r\n^\r\n?\r\n");
  std::cerr << lorvik::testing::printable(r.screen) << "\n";
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace lorvik::upgrade::testing
