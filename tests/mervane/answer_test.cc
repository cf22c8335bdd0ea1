// The engine's answers: busy and a record manager status never stand for
// each other, and SQLite's results become busy only for another's lock.
#include "mervane/answer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "mervane/sqlite_status.h"
#include "recman/status.h"

namespace lorvik::mervane {
namespace {

namespace status = recman::status;

// No bare number makes an answer, and an answer becomes neither a number
// nor a status without asking for it.
static_assert(!std::is_constructible_v<Answer, std::int16_t>);
static_assert(!std::is_constructible_v<Answer, int>);
static_assert(!std::is_convertible_v<Answer, std::int16_t>);
static_assert(!std::is_convertible_v<Answer, recman::Status>);
static_assert(!std::is_constructible_v<recman::Status, Answer>);
static_assert(kBusy.busy() && !Answer(status::ok).busy());

TEST(Answer, EveryStatusStaysItselfAndIsNeverBusy) {
  std::vector<recman::Status> all;
  for (const recman::StatusInfo& info : recman::kStatusTable) all.emplace_back(info.code);
  // Numbers outside the table as well, the engine's old in-band marker among
  // them.
  for (const int n : {-1, -32768, 7, 230}) all.emplace_back(static_cast<std::int16_t>(n));
  for (const recman::Status s : all) {
    SCOPED_TRACE(s.code());
    const Answer a = s;
    EXPECT_FALSE(a.busy());
    EXPECT_EQ(a.status(), s);
    EXPECT_NE(a, kBusy);
  }
  EXPECT_TRUE(kBusy.busy());
  EXPECT_EQ(kBusy, Answer::met_lock());
}

TEST(Answer, SqliteResultsAreBusyOnlyForAnotherConnectionsLock) {
  struct Case {
    int rc;
    bool busy;
    recman::Status status;  // when not busy
  };
  const Case cases[] = {
      {SQLITE_BUSY, true, {}},
      {SQLITE_BUSY_SNAPSHOT, true, {}},
      {SQLITE_BUSY_RECOVERY, true, {}},
      {SQLITE_LOCKED, true, {}},
      {SQLITE_LOCKED_SHAREDCACHE, true, {}},
      {SQLITE_OK, false, status::ok},
      {SQLITE_DONE, false, status::ok},
      {SQLITE_FULL, false, status::disk_full},
      {SQLITE_IOERR_WRITE, false, status::io_error},
      {SQLITE_CORRUPT, false, status::not_a_keyed_file},
      {SQLITE_READONLY_DBMOVED, false, status::read_only},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    const Answer a = status_of(c.rc);
    EXPECT_EQ(a.busy(), c.busy);
    if (!c.busy) {
      EXPECT_EQ(a.status(), c.status);
    }
    EXPECT_EQ(busy_or(c.rc, status::bad_owner), c.busy ? kBusy : Answer(status::bad_owner));
  }
}

}  // namespace
}  // namespace lorvik::mervane
