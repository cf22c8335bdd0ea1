// A request that meets another process's lock: it waits as long as the lock
// is held, and says so on the standard error after two seconds and then
// every ten seconds.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "engine_client.h"
#include "mervane/engine.h"
#include "mervane/resident.h"
#include "platform/console.h"
#include "platform/dos_machine.h"
#include "recman/keyed_file.h"
#include "recman/recman.h"
#include "support/temp_dir.h"

namespace lorvik::mervane {
namespace {

using std::chrono::seconds;
using testing::Bytes;

const std::string kNotice = "waiting for /data/HELP.HLP, which another program holds\n";

std::string times(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A record manager that refuses the next `refusals` requests as locked,
// each one a second after the one before, and then takes them.
struct RefusingResident {
  explicit RefusingResident(bool multi_user) {
    ResidentOptions options;
    options.multi_user = multi_user;
    options.wait = std::chrono::microseconds{0};
    options.notices = &notices;
    options.clock = [this] { return std::chrono::steady_clock::time_point{} + now; };
    install_resident(machine, [this](const Request&) {
      Reply reply;
      if (refusals > 0) {
        --refusals;
        now += seconds{1};
        reply.not_taken = true;
        reply.locked_file = locked_file;
      }
      return reply;
    }, options);
  }

  recman::Status request() {
    recman::PositionBlock position{};
    std::array<std::uint8_t, 16> data{};
    std::array<std::uint8_t, 255> key{};
    std::uint16_t length = 16;
    return caller.record_manager_call(recman::op::get_first, position, data, length, key, 0);
  }

  platform::HostDosMachine machine;
  platform::StringConsole notices;
  recman::Caller caller{recman::kMsgbankPolicy, machine};
  seconds now{0};
  int refusals = 0;
  std::string locked_file = "/data/HELP.HLP";
};

TEST(LockWait, TheFirstNoticeAfterTwoSecondsThenOneEveryTen) {
  struct Case {
    const char* what;
    int refusals;  // a second apart: the request waits refusals - 1 seconds
    std::string notices;
  };
  const Case cases[] = {
      {"a wait of a second says nothing", 2, ""},
      {"two seconds: one notice", 3, kNotice},
      {"nine seconds after it, no second one", 12, kNotice},
      {"ten seconds after it, the second", 13, times(2, kNotice)},
      {"twenty-four seconds", 25, times(3, kNotice)},
  };
  for (const bool multi_user : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (multi_user ? ", multi-user" : ", single-user"));
      RefusingResident rm(multi_user);
      rm.refusals = c.refusals;
      // The wait has no end of its own: the request is taken once the lock goes.
      EXPECT_EQ(rm.request(), recman::status::ok);
      EXPECT_EQ(rm.refusals, 0);
      EXPECT_EQ(rm.notices.output(), c.notices);
    }
  }
}

TEST(LockWait, EachWaitIsTimedFromItsOwnStart) {
  RefusingResident rm(true);
  rm.refusals = 2;
  ASSERT_EQ(rm.request(), recman::status::ok);
  // Another wait after a request was taken: its two seconds start afresh.
  rm.refusals = 2;
  ASSERT_EQ(rm.request(), recman::status::ok);
  EXPECT_EQ(rm.notices.output(), "");
  rm.refusals = 3;
  ASSERT_EQ(rm.request(), recman::status::ok);
  EXPECT_EQ(rm.notices.output(), kNotice);
}

TEST(LockWait, TheNoticeShowsTheNamesControlBytesAsDots) {
  RefusingResident rm(true);
  rm.locked_file = "/data/\x1b[2J\tH\x7f.HLP";
  rm.refusals = 3;
  ASSERT_EQ(rm.request(), recman::status::ok);
  EXPECT_EQ(rm.notices.output(), "waiting for /data/.[2J.H..HLP, which another program holds\n");
}

// The notices of the wait below: the first one lets the other process go.
class ReleasingConsole final : public platform::Console {
 public:
  explicit ReleasingConsole(int release_fd) : release_fd_(release_fd) {}
  void write(std::string_view text) override {
    text_.append(text);
    if (release_fd_ >= 0) {
      const char go = 'g';
      EXPECT_EQ(::write(release_fd_, &go, 1), 1);
      ::close(release_fd_);
      release_fd_ = -1;
    }
  }
  int read_char() override { return -1; }
  const std::string& text() const { return text_; }

 private:
  int release_fd_;
  std::string text_;
};

TEST(LockWait, AnInsertWaitsForAnotherProcesssWriteLockAndNamesTheFile) {
  lorvik::testing::TempDir dir;
  const std::string file = dir.file("WAIT.DAT");
  {
    Engine engine;
    testing::Client client(engine);
    ASSERT_EQ(client.create(file, testing::spec_bytes(8, 512, {{1, 4, 0x00}})), 0);
  }
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The other program: it holds the file's write lock until told to go.
    ::close(ready[0]);
    ::close(release[1]);
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) ::_exit(2);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(3);
    const char up = 'r';
    if (::write(ready[1], &up, 1) != 1) ::_exit(4);
    // Without a notice it lets go after a minute all the same, so that the
    // test fails rather than hangs.
    pollfd told{release[0], POLLIN, 0};
    const int waited = ::poll(&told, 1, 60000);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ::_exit(waited == 1 ? 0 : 5);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char up = 0;
  ASSERT_EQ(::read(ready[0], &up, 1), 1);
  ::close(ready[0]);

  ReleasingConsole notices(release[1]);
  Engine engine;
  platform::HostDosMachine machine;
  ResidentOptions options;
  options.notices = &notices;
  install_resident(machine, [&engine](const Request& r) { return engine.execute(r); }, options);
  recman::Caller caller(recman::kMsgbankPolicy, machine);
  recman::KeyedFile keyed(caller);
  ASSERT_EQ(keyed.open(file, "", recman::open_mode::normal), recman::status::ok);
  const Bytes record = testing::bytes("ABCDrest");
  EXPECT_EQ(keyed.insert(record), recman::status::ok);
  EXPECT_EQ(keyed.close(), recman::status::ok);
  int holder_status = -1;
  ASSERT_EQ(::waitpid(holder, &holder_status, 0), holder);
  EXPECT_TRUE(WIFEXITED(holder_status) && WEXITSTATUS(holder_status) == 0) << holder_status;
  EXPECT_EQ(notices.text(), "waiting for " + file + ", which another program holds\n");

  testing::RawConnection check(file);
  EXPECT_EQ(check.count("SELECT count(*) FROM mervane_record"), 1);
}

}  // namespace
}  // namespace lorvik::mervane
