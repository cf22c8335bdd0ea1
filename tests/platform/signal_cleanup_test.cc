// The one handler for the signals that end a program, with the terminal's
// restore and the outputs being written registered in every order.
#include "platform/signal_cleanup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/interrupt_removal.h"
#include "platform/terminal.h"
#include "support/files.h"
#include "support/pty.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace lorvik::platform {
namespace {

using lorvik::testing::file_exists;
using lorvik::testing::in_child_process;
using lorvik::testing::Pty;
using lorvik::testing::TempDir;
using lorvik::testing::write_file;

bool terminal_is_cooked(int fd) {
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) return false;
  return (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0;
}

// The steps a child takes before the signal comes.
enum class Step { output, begin_session, end_session };

struct Order {
  const char* what;
  std::vector<Step> steps;
  // Whether the terminal is in raw mode just before the signal.
  bool raw_at_signal;
};
void PrintTo(const Order& o, std::ostream* os) { *os << o.what; }

class SignalOrders : public ::testing::TestWithParam<std::tuple<Order, int>> {};

// For each order and each signal: the output is removed, the terminal is
// left as it was found, and the program ends by the signal.
TEST_P(SignalOrders, TheTerminalIsRestoredAndTheOutputRemoved) {
  const auto& [order, signo] = GetParam();
  Pty pty;
  ASSERT_GE(pty.terminal, 0);
  ASSERT_TRUE(terminal_is_cooked(pty.terminal));
  TempDir dir;
  const std::string name = dir.file("OUT.LKC");
  const int result = in_child_process([&] {
    Env& env = Env::host();
    PosixTerminal terminal(pty.terminal, pty.terminal);
    std::optional<RemoveOnInterrupt> removal;
    for (Step step : order.steps) {
      if (step == Step::output) {
        write_file(name, "lkc4.0\r\n");
        removal.emplace(env, name);
        if (!removal->armed()) return 20;
      } else if (step == Step::begin_session) {
        terminal.begin_session();
      } else {
        terminal.end_session();
      }
    }
    if (terminal_is_cooked(pty.terminal) == order.raw_at_signal) return 21;
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default action
    ::raise(signo);
    return 0;
  });
  EXPECT_EQ(result, 128 + signo);
  EXPECT_TRUE(terminal_is_cooked(pty.terminal));
  EXPECT_FALSE(file_exists(name));
}

INSTANTIATE_TEST_SUITE_P(
    EveryOrder, SignalOrders,
    ::testing::Combine(
        ::testing::Values(
            Order{"output first", {Step::output, Step::begin_session}, true},
            Order{"terminal first", {Step::begin_session, Step::output}, true},
            Order{"output inside a session that ended",
                  {Step::begin_session, Step::output, Step::end_session}, false},
            Order{"output after a session", {Step::begin_session, Step::end_session, Step::output},
                  false}),
        ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE)));

// Each action writes its mark to the pipe whose descriptor it is given.
struct Mark {
  int fd;
  char mark;
};
void write_mark(void* context) {
  const Mark* m = static_cast<const Mark*>(context);
  [[maybe_unused]] const ssize_t n = ::write(m->fd, &m->mark, 1);
}

std::string drain(int fd) {
  std::string got;
  char c;
  while (::read(fd, &c, 1) == 1) got += c;
  return got;
}

// What the actions wrote, and how the child ended, for a child that
// registers as `body` says and then gets SIGTERM.
std::pair<std::string, int> marks_of(const std::function<int(int fd)>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {"no pipe", -1};
  const int result = in_child_process([&] {
    ::close(pipe_fds[0]);
    return body(pipe_fds[1]);
  });
  ::close(pipe_fds[1]);
  std::string got = drain(pipe_fds[0]);
  ::close(pipe_fds[0]);
  return {got, result};
}

TEST(SignalCleanup, ActionsRunOnceEachTheLastRegisteredFirstAndReleasedOnesNot) {
  const auto [marks, result] = marks_of([](int fd) {
    Mark a{fd, 'a'}, b{fd, 'b'}, c{fd, 'c'}, d{fd, 'd'};
    SignalCleanup first = SignalCleanup::action(write_mark, &a);
    SignalCleanup second = SignalCleanup::action(write_mark, &b);
    SignalCleanup third = SignalCleanup::action(write_mark, &c);
    second.release();
    SignalCleanup fourth = SignalCleanup::action(write_mark, &d);  // may take second's place
    ::raise(SIGTERM);
    return 0;
  });
  EXPECT_EQ(marks, "dca");
  EXPECT_EQ(result, 128 + SIGTERM);
}

// A handler the program had before the first registration is called after
// the actions, and the program goes on as it decides.
TEST(SignalCleanup, TheHandlerThatWasThereBeforeIsCalledAfterTheActions) {
  static int g_fd = -1;
  const auto [marks, result] = marks_of([](int fd) {
    g_fd = fd;
    struct sigaction before {};
    before.sa_handler = [](int) {
      [[maybe_unused]] const ssize_t n = ::write(g_fd, "p", 1);
    };
    sigemptyset(&before.sa_mask);
    ::sigaction(SIGINT, &before, nullptr);
    Mark a{fd, 'a'};
    SignalCleanup action = SignalCleanup::action(write_mark, &a);
    ::raise(SIGINT);
    if (action.armed()) return 30;  // spent: it does not run twice
    ::raise(SIGINT);
    return 7;
  });
  EXPECT_EQ(marks, "app");
  EXPECT_EQ(result, 7);
}

// Every place of the table taken: a further registration is not armed, and
// the ones that hold places still run.
TEST(SignalCleanup, AFullTableRefusesFurtherRegistrations) {
  const auto [marks, result] = marks_of([](int fd) {
    Mark m{fd, 'm'};
    std::vector<SignalCleanup> held;
    for (std::size_t i = 0; i < SignalCleanup::kSlots; ++i) {
      held.push_back(SignalCleanup::action(write_mark, &m));
      if (!held.back().armed()) return 40;
    }
    if (SignalCleanup::action(write_mark, &m).armed()) return 41;
    ::raise(SIGHUP);
    return 0;
  });
  EXPECT_EQ(marks, std::string(SignalCleanup::kSlots, 'm'));
  EXPECT_EQ(result, 128 + SIGHUP);
}

}  // namespace
}  // namespace lorvik::platform
