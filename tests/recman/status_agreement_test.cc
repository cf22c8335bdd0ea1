// The call interface names the statuses the programs test; the engine keeps
// the table of every status it answers.  The two must mean the same numbers.
#include <gtest/gtest.h>

#include "mervane/status_codes.h"
#include "recman/recman.h"

namespace lorvik::recman {
namespace {

namespace st = mervane::st;

static_assert(status::ok == st::ok);
static_assert(status::key_not_found == st::key_not_found);
static_assert(status::duplicate_key == st::duplicate_key);
static_assert(status::end_of_file == st::end_of_file);
static_assert(status::file_not_found == st::file_not_found);
static_assert(status::not_resident == st::not_resident);
static_assert(status::data_buffer_short == st::data_buffer_short);
static_assert(status::bad_key_count == st::bad_key_count);
static_assert(status::bad_record_length == st::bad_record_length);
static_assert(status::bad_key_length == st::bad_key_length);

TEST(StatusAgreement, EveryStatusTheProgramsTestIsInTheEnginesTable) {
  for (std::int16_t code : {status::key_not_found, status::duplicate_key, status::end_of_file,
                            status::file_not_found, status::not_resident,
                            status::data_buffer_short, status::bad_key_count,
                            status::bad_record_length, status::bad_key_length}) {
    bool listed = false;
    for (const auto& info : mervane::kStatusTable) listed = listed || info.code == code;
    EXPECT_TRUE(listed) << code;
  }
}

}  // namespace
}  // namespace lorvik::recman
