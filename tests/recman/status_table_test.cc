// What the compiled checks of the status table (status.h) cannot see: that
// the users' list says what the table says, row for row and nothing more,
// and how a status prints.  The engine's answers are tested status by status
// in tests/mervane/status_answers_test.cc.
#include "recman/status.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "support/files.h"

namespace lorvik::recman {
namespace {

std::string users_list() {
  return lorvik::testing::read_file(std::string(LORVIK_SOURCE_DIR) + "/docs/statuses.md");
}

TEST(StatusTable, TheUsersListHoldsEveryStatusWithItsMeaning) {
  const std::string doc = users_list();
  for (const StatusInfo& info : kStatusTable) {
    const std::string row = "| " + std::to_string(info.code) + " | `" + std::string(info.name) +
                            "` | " + std::string(info.meaning) + " |\n";
    EXPECT_NE(doc.find(row), std::string::npos) << row;
  }
}

TEST(StatusTable, TheUsersListNamesNoStatusTheTableLacks) {
  const std::string doc = users_list();
  const std::regex row(R"(\n\| (-?[0-9]+) \| `([a-z_]+)` \|)");
  int rows = 0;
  for (std::sregex_iterator it(doc.begin(), doc.end(), row), end; it != end; ++it) {
    ++rows;
    const int code = std::stoi((*it)[1].str());
    const StatusInfo* info = find_status(static_cast<std::int16_t>(code));
    ASSERT_NE(info, nullptr) << "the list has " << code << ", the table does not";
    EXPECT_EQ(info->name, (*it)[2].str()) << code;
  }
  EXPECT_EQ(rows, static_cast<int>(kStatusTable.size()));
}

TEST(StatusTable, StatusesPrintWithTheirNames) {
  std::ostringstream out;
  out << status::file_not_found << " " << Status(7);
  EXPECT_EQ(out.str(), "12 (file_not_found) 7");
}

}  // namespace
}  // namespace lorvik::recman
