// The kinds of a translation's status stay apart though their numbers meet,
// and a view read's status keeps its meaning on the way up.
#include "translator/translation_status.h"

#include <gtest/gtest.h>

namespace lorvik::translator {
namespace {

using dictionary::view::ViewStatus;

TEST(TranslationStatus, KindsWithTheSameNumberAreNotTheSameStatus) {
  const Status write_failed = platform::dos_error::write_failed;  // 29
  const Status bad_key_length = recman::status::bad_key_length;  // 29
  EXPECT_EQ(write_failed.code(), bad_key_length.code());
  EXPECT_NE(write_failed, bad_key_length);
  EXPECT_EQ(write_failed.kind(), Status::Kind::dos);
  EXPECT_EQ(bad_key_length.kind(), Status::Kind::record_manager);
  // The view's 251 is no record manager status 251 would be.
  EXPECT_NE(Status(ViewCode::damaged), Status(recman::Status(251)));
}

TEST(TranslationStatus, AViewReadKeepsItsMeaning) {
  struct Case {
    ViewStatus read;
    Status expected;
    Status::Kind kind;
  };
  const Case cases[] = {
      {ViewStatus(), Status(), Status::Kind::ok},
      {ViewStatus::damaged(), ViewCode::damaged, Status::Kind::own},
      {ViewStatus::bad_version(), ViewCode::bad_version, Status::Kind::own},
      {ViewStatus::does_not_fit(), ViewCode::does_not_fit, Status::Kind::own},
      {ViewStatus(recman::status::end_of_file), recman::status::end_of_file,
       Status::Kind::record_manager},
      {ViewStatus(dictionary::status::wrong_record_length), dictionary::status::wrong_record_length,
       Status::Kind::record_manager},
  };
  for (const Case& c : cases) {
    const Status st = c.read;
    EXPECT_EQ(st, c.expected) << c.read;
    EXPECT_EQ(st.kind(), c.kind) << c.read;
    EXPECT_EQ(st.code(), c.read.code()) << c.read;
  }
}

TEST(TranslationStatus, AReportedFailureIsNoCode) {
  EXPECT_TRUE(Status::reported().is_reported());
  EXPECT_FALSE(Status::reported().ok());
  EXPECT_NE(Status::reported(), Status(recman::Status(-1)));
}

}  // namespace
}  // namespace lorvik::translator
