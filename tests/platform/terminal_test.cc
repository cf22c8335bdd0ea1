// The keys a VT/xterm-style terminal sends, as the line editor receives them.
#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/pty.h"

namespace lorvik::platform {
namespace {

// A source over fixed bytes: a wait for more past the end finds none.
std::vector<Key> decode_all(std::string_view bytes) {
  std::size_t at = 0;
  const ByteSource next = [&](int) {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1;
  };
  std::vector<Key> keys;
  while (auto key = decode_key(next)) keys.push_back(*key);
  return keys;
}

struct Case {
  const char* what;
  std::string bytes;
  Key key;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Decoding : public ::testing::TestWithParam<Case> {};

TEST_P(Decoding, GivesTheKey) {
  const Case& c = GetParam();
  // The sequence, then "x", so that the sequence is seen to end where it should.
  EXPECT_EQ(decode_all(c.bytes + "x"), (std::vector<Key>{c.key, Key{'x', 0}}));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Decoding,
    ::testing::Values(
        Case{"letter", "a", Key{'a', 0}},
        Case{"enter_as_cr", "\r", Key{13, scan::enter}},
        Case{"enter_as_lf", "\n", Key{13, scan::enter}},
        Case{"backspace_as_del_byte", "\x7f", Key{8, scan::backspace}},
        Case{"backspace_as_bs", "\b", Key{8, scan::backspace}},
        Case{"tab", "\t", Key{9, scan::tab}},
        Case{"shift_tab", "\x1b[Z", Key{0, scan::tab}},
        Case{"up", "\x1b[A", Key{0, scan::up}},
        Case{"down_ss3", "\x1bOB", Key{0, scan::down}},
        Case{"right", "\x1b[C", Key{0, scan::right}},
        Case{"left_ss3", "\x1bOD", Key{0, scan::left}},
        Case{"home_csi_h", "\x1b[H", Key{0, scan::home}},
        Case{"home_ss3", "\x1bOH", Key{0, scan::home}},
        Case{"home_tilde_1", "\x1b[1~", Key{0, scan::home}},
        Case{"home_tilde_7", "\x1b[7~", Key{0, scan::home}},
        Case{"end_csi_f", "\x1b[F", Key{0, scan::end}},
        Case{"end_ss3", "\x1bOF", Key{0, scan::end}},
        Case{"end_tilde_4", "\x1b[4~", Key{0, scan::end}},
        Case{"end_tilde_8", "\x1b[8~", Key{0, scan::end}},
        Case{"insert", "\x1b[2~", Key{0, scan::insert}},
        Case{"delete", "\x1b[3~", Key{0, scan::del}},
        Case{"page_up", "\x1b[5~", Key{0, scan::page_up}},
        Case{"page_down", "\x1b[6~", Key{0, scan::page_down}},
        Case{"ctrl_left", "\x1b[1;5D", Key{0, scan::ctrl_left}},
        Case{"ctrl_right", "\x1b[1;5C", Key{0, scan::ctrl_right}},
        Case{"ctrl_home", "\x1b[1;5H", Key{0, scan::ctrl_home}},
        Case{"ctrl_end", "\x1b[1;5F", Key{0, scan::ctrl_end}},
        Case{"ctrl_page_up", "\x1b[5;5~", Key{0, scan::ctrl_page_up}},
        Case{"ctrl_page_down", "\x1b[6;5~", Key{0, scan::ctrl_page_down}},
        Case{"shift_right_is_right", "\x1b[1;2C", Key{0, scan::right}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.what); });

TEST(Decoding, ALoneEscIsEsc) {
  EXPECT_EQ(decode_all("\x1b"), (std::vector<Key>{Key{27, scan::escape}}));
}

TEST(Decoding, SequencesWithoutAKeyAreSkipped) {
  // F1 (SS3 P), F5 (CSI 15~) and Alt+x have no key in the editor.
  EXPECT_EQ(decode_all("\x1bOP\x1b[15~\x1bxa"), (std::vector<Key>{Key{'a', 0}}));
}

TEST(Decoding, TheEndOfInputInsideASequenceEndsTheKeys) {
  EXPECT_TRUE(decode_all("\x1b[1;5").empty());
}

TEST(ScriptedStream, HandsOnBytesWithScanCodeZero) {
  ScriptedTerminal t = ScriptedTerminal::stream("a\r");
  EXPECT_FALSE(t.is_keyboard());
  EXPECT_EQ(t.read_key(), (Key{'a', 0}));
  EXPECT_EQ(t.read_key(), (Key{'\r', 0}));
  EXPECT_EQ(t.read_key(), std::nullopt);
}

}  // namespace
using lorvik::testing::Pty;

// What is waiting on `fd`, read without blocking.
std::string pending(int fd) {
  std::string got;
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 50) > 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Keys from a terminal while the screen text goes to a file or pipe: the
// field's cursor sequences stay out of that output.  On a terminal, the
// field is drawn with every control byte of a stored name (C0, DEL, C1) as
// a dot, so that no name can send the terminal a command.
TEST(PosixTerminal, DrawsTheFieldOnlyOnATerminalAndShowsControlBytesAsDots) {
  Pty keys;
  ASSERT_GE(keys.terminal, 0);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  {
    PosixTerminal redirected(keys.terminal, out[1]);
    EXPECT_TRUE(redirected.is_keyboard());
    redirected.begin_field();
    redirected.draw_field("A\x1b]0;x\x07\x9b", 0);
    redirected.set_cursor_shape(CursorShape::insert);
    redirected.clear_field(3);
  }
  ::close(out[1]);
  EXPECT_EQ(pending(out[0]), "");
  ::close(out[0]);

  Pty screen;
  ASSERT_GE(screen.terminal, 0);
  {
    PosixTerminal terminal(screen.terminal, screen.terminal);
    terminal.draw_field("A\x1b]0;x\x07\x9b", 0);
  }
  EXPECT_EQ(pending(screen.control), "\x1b" "8" "A.]0;x.." "\x1b" "8");
}

}  // namespace lorvik::platform
