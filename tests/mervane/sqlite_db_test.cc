// The statement wrapper: what is bound is what the database sees.
#include "mervane/sqlite_db.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace lorvik::mervane {
namespace {

// An empty key entry or record is an empty BLOB, never NULL: a NULL would
// match no comparison and break a NOT NULL column, however the empty view
// was made.
TEST(StatementBinding, AnEmptyViewIsAnEmptyBlobWhateverItsDataPointer) {
  Database db;
  ASSERT_EQ(db.open(":memory:", true), SQLITE_OK);
  const std::string_view null_view;
  const std::string_view cut = std::string_view("abc").substr(3);
  const std::span<const std::uint8_t> null_span;
  struct Case {
    const char* what;
    bool bind_view;
    std::string_view view;
  };
  for (const Case& c : {Case{"string_view{}", true, null_view}, Case{"cut view", true, cut},
                        Case{"span{}", false, {}}}) {
    Statement q;
    ASSERT_EQ(q.prepare(db.get(), "SELECT ?1 IS NULL, typeof(?1), length(?1)"), SQLITE_OK);
    if (c.bind_view) {
      q.bind_static(1, c.view);
    } else {
      q.bind_static(1, null_span);
    }
    ASSERT_EQ(q.step(), SQLITE_ROW) << c.what;
    EXPECT_EQ(q.column_int(0), 0) << c.what;
    EXPECT_EQ(q.column_text(1), "blob") << c.what;
    EXPECT_EQ(q.column_int(2), 0) << c.what;
  }
}

}  // namespace
}  // namespace lorvik::mervane
