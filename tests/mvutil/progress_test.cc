// The progress line: what it says, how often it is drawn, and that it is
// removed at the end.
#include <gtest/gtest.h>

#include "mvutil/progress.h"
#include "platform/console.h"

namespace lorvik::mvutil {
namespace {

using std::chrono::milliseconds;

TEST(ProgressLine, SaysRecordsRateAndPercentage) {
  struct Case {
    std::uint64_t records;
    double seconds;
    std::uint64_t position;
    std::uint64_t total;
    std::string want;
  };
  // Row by row: 1500 records in 0.5 s are 3000 a second, and 50 of 200 is 25%. One record in 2 s
  // shows as 0 a second, and a total of 0 drops the percentage. Zero seconds drop the rate, and
  // position 9 of 8 is held at 100%. 999 of 1000 is cut to 99%, not rounded up.
  const Case cases[] = {
      {1500, 0.5, 50, 200, "load: 1500 records, 3000 records/s, 25%"},
      {1, 2.0, 0, 0, "load: 1 record, 0 records/s"},
      {7, 0.0, 9, 8, "load: 7 records, 100%"},
      {123456, 4.0, 999, 1000, "load: 123456 records, 30864 records/s, 99%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressLine::format("load", c.records, c.seconds, c.position, c.total), c.want);
  }
}

TEST(ProgressLine, DrawsAtMostFiveTimesASecondAndRemovesItself) {
  platform::StringConsole terminal;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  {
    // The clock is a callback that reads now by reference, so the test moves time on without
    // sleeping.
    ProgressLine line(&terminal, "save", [&] { return now; });
    line.set_total(4000);
    // The first 200 ms draw nothing: short work shows no line at all.
    for (int i = 1; i < 200; ++i) {
      now += milliseconds(1);
      line.update(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(i));
    }
    EXPECT_EQ(terminal.output(), "");
    now += milliseconds(1);
    line.update(200, 200);
    // 200 records in 200 ms make 1000 a second, and 200 of 4000 is 5%.
    EXPECT_EQ(terminal.output(), "\rsave: 200 records, 1000 records/s, 5%\x1b[K");

    // Two more seconds of records, one a millisecond: ten more lines.
    for (int i = 201; i <= 2200; ++i) {
      now += milliseconds(1);
      line.update(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(i));
    }
    std::size_t draws = 0;
    for (std::size_t at = 0; (at = terminal.output().find('\r', at)) != std::string::npos; ++at) ++draws;
    // The 2000 ms of the loop hold ten intervals of 200 ms; with the first draw that makes 11,
    // each with one carriage return.
    EXPECT_EQ(draws, 11u);
    // Emptied here so that the check after the block sees just what the destructor writes.
    terminal.clear();
  }
  EXPECT_EQ(terminal.output(), "\r\x1b[K");
}

TEST(ProgressLine, ShowsAFixedLineAtOnceAndNothingWithoutATerminal) {
  platform::StringConsole terminal;
  {
    ProgressLine line(&terminal, "verify");
    line.show("checking 12 records");
    EXPECT_EQ(terminal.output(), "\rverify: checking 12 records\x1b[K");
    line.finish();
    EXPECT_EQ(terminal.output(), "\rverify: checking 12 records\x1b[K\r\x1b[K");
  }
  // The destructor adds nothing after an explicit finish.
  EXPECT_EQ(terminal.output(), "\rverify: checking 12 records\x1b[K\r\x1b[K");

  // With a null terminal each call must do nothing; the test passes by getting through them.
  ProgressLine none(nullptr, "load");
  none.show("x");
  none.update(1, 1);
  none.finish();
}

}  // namespace
}  // namespace lorvik::mvutil
