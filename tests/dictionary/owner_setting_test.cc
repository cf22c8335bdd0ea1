// This test is compiled with the dictionary library and builder of its own,
// their owner name setting "#\"Qz" (a '#', a backslash, a double quote): the
// characters that must survive the way from the build setting into the code.
#include <gtest/gtest.h>

#include "dictionary/builder.h"
#include "dictionary/dictionary.h"
#include "mervane/resident.h"
#include "support/temp_dir.h"

namespace lorvik::dictionary {
namespace {

TEST(OwnerSetting, CarriesHashBackslashAndQuoteIntoTheDictionary) {
  EXPECT_EQ(default_owner_name(), "#\\\"Qz");

  testing::TempDir dir;
  DictionaryBuilder b(dir.path());
  b.file("Customers", "CUST.DAT").field("Number", Type::integer, 4).index({"Number"});
  ASSERT_EQ(b.build(), recman::status::ok) << b.failure();

  recman::Caller caller(recman::kDeftransPolicy, mervane::resident_machine());
  Dictionary with_setting(caller, dir.path(), std::string(default_owner_name()));
  EXPECT_EQ(with_setting.open(Kind::file_definition), recman::status::ok);
  const auto file = with_setting.read_file(recman::op::get_equal, 1, name_key("Customers"));
  EXPECT_EQ(file.status, recman::status::ok);
  with_setting.close(Kind::file_definition);

  // The tables are protected with exactly that name: one character less is
  // another owner name.
  Dictionary wrong(caller, dir.path(), "#\\\"Q");
  EXPECT_EQ(wrong.open(Kind::file_definition), recman::status::bad_owner);
  wrong.close(Kind::file_definition);
}

}  // namespace
}  // namespace lorvik::dictionary
