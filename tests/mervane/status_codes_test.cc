/*
 * Checks kStatusTable against a list of recman status constants with their names, and against the
 * rows of docs/statuses.md. Both tests walk the table, so a status added to it needs a number of
 * its own and a matching row in the document.
 */
#include "mervane/status_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "recman/recman.h"
#include "support/files.h"

namespace lorvik::mervane {
namespace {

TEST(StatusCodes, TheProgramsStatusesKeepTheirNumbersAndNoNumberIsUsedTwice) {
  std::set<int> seen;
  for (const StatusInfo& info : kStatusTable) {
    // The second part of insert's result is false when the number is already in the set.
    EXPECT_TRUE(seen.insert(info.code).second) << info.code;
  }
  const std::pair<std::int16_t, std::string_view> relied_on[] = {
      {recman::status::ok, "ok"},
      {recman::status::key_not_found, "key_not_found"},
      {recman::status::duplicate_key, "duplicate_key"},
      {recman::status::end_of_file, "end_of_file"},
      {recman::status::bad_file_name, "bad_file_name"},
      {recman::status::file_not_found, "file_not_found"},
      {recman::status::not_resident, "not_resident"},
      {recman::status::data_buffer_short, "data_buffer_short"},
      {recman::status::bad_key_count, "bad_key_count"},
      {recman::status::bad_record_length, "bad_record_length"},
      {recman::status::bad_key_length, "bad_key_length"},
  };
  for (const auto& [code, name] : relied_on) {
    const StatusInfo* info = find_status(code);
    // Must be an ASSERT, since the next line reads through the pointer.
    ASSERT_NE(info, nullptr) << code;
    EXPECT_EQ(info->name, name);
  }
}

TEST(StatusCodes, TheUsersListHoldsEveryStatusWithItsMeaning) {
  const std::string doc =
      lorvik::testing::read_file(std::string(LORVIK_SOURCE_DIR) + "/docs/statuses.md");
  for (const StatusInfo& info : kStatusTable) {
    // The search is for exact text, so a row with other spacing or without its line end is not
    // found.
    const std::string row = "| " + std::to_string(info.code) + " | `" + std::string(info.name) +
                            "` | " + std::string(info.meaning) + " |\n";
    EXPECT_NE(doc.find(row), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace lorvik::mervane
