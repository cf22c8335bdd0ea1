// The one table of statuses: numbers the programs rely on keep their names,
// no number means two things, the users' list says the same, and the
// engine's numbers are the table's.
#include "recman/status.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "mervane/status_codes.h"
#include "support/files.h"

namespace lorvik::recman {
namespace {

TEST(StatusCodes, TheProgramsStatusesKeepTheirNumbersAndNoNumberIsUsedTwice) {
  std::set<int> seen;
  for (const StatusInfo& info : kStatusTable) {
    EXPECT_TRUE(seen.insert(info.code).second) << info.code;
  }
  // The numbers of the record manager's own interface, which no renumbering
  // may move.
  const std::pair<std::int16_t, Status> relied_on[] = {
      {0, status::ok},
      {4, status::key_not_found},
      {5, status::duplicate_key},
      {9, status::end_of_file},
      {11, status::bad_file_name},
      {12, status::file_not_found},
      {20, status::not_resident},
      {22, status::data_buffer_short},
      {26, status::bad_key_count},
      {28, status::bad_record_length},
      {29, status::bad_key_length},
  };
  for (const auto& [code, named] : relied_on) {
    EXPECT_EQ(named.code(), code) << named;
    ASSERT_NE(find_status(code), nullptr) << code;
  }
  EXPECT_EQ(status::end_of_file.name(), "end_of_file");
  EXPECT_EQ(status::end_of_file.meaning(), "no further record along the key");
  EXPECT_EQ(Status(7).name(), "");
  EXPECT_EQ(Status(7).meaning(), "");
}

TEST(StatusCodes, TheUsersListHoldsEveryStatusWithItsMeaning) {
  const std::string doc =
      lorvik::testing::read_file(std::string(LORVIK_SOURCE_DIR) + "/docs/statuses.md");
  for (const StatusInfo& info : kStatusTable) {
    const std::string row = "| " + std::to_string(info.code) + " | `" + std::string(info.name) +
                            "` | " + std::string(info.meaning) + " |\n";
    EXPECT_NE(doc.find(row), std::string::npos) << row;
  }
}

TEST(StatusCodes, TheEngineAnswersTheTablesNumbers) {
  EXPECT_EQ(mervane::st::not_a_keyed_file, status::not_a_keyed_file.code());
  EXPECT_EQ(mervane::st::data_beyond_buffer, status::data_beyond_buffer.code());
  EXPECT_EQ(&mervane::kStatusTable, &kStatusTable);
}

TEST(StatusCodes, PrintWithTheirNames) {
  std::ostringstream out;
  out << status::file_not_found << " " << Status(7);
  EXPECT_EQ(out.str(), "12 (file_not_found) 7");
}

}  // namespace
}  // namespace lorvik::recman
