#include "platform/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace lorvik::platform {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kSequenceWaitMs = 50;  // a lone ESC is one that nothing follows within this

// The cursor shapes as DECSCUSR numbers them: steady underline for overwrite,
// steady block for insert (the larger cursor, as on the PC), 0 the user's own.
constexpr std::string_view kShapeOverwrite = "\x1b[4 q";
constexpr std::string_view kShapeInsert = "\x1b[2 q";
constexpr std::string_view kShapeNormal = "\x1b[0 q";

Key plain(std::uint8_t scan_code) { return Key{0, scan_code}; }

// The key of a CSI or SS3 sequence by its final byte and parameters; nullopt
// for one the editor has no key for.
std::optional<Key> sequence_key(char final_byte, int first, int modifier) {
  const bool ctrl = modifier == 5;
  switch (final_byte) {
    case 'A': return plain(scan::up);
    case 'B': return plain(scan::down);
    case 'C': return plain(ctrl ? scan::ctrl_right : scan::right);
    case 'D': return plain(ctrl ? scan::ctrl_left : scan::left);
    case 'H': return plain(ctrl ? scan::ctrl_home : scan::home);
    case 'F': return plain(ctrl ? scan::ctrl_end : scan::end);
    case 'Z': return plain(scan::tab);
    case '~':
      switch (first) {
        case 1:
        case 7: return plain(ctrl ? scan::ctrl_home : scan::home);
        case 4:
        case 8: return plain(ctrl ? scan::ctrl_end : scan::end);
        case 2: return plain(scan::insert);
        case 3: return plain(scan::del);
        case 5: return plain(ctrl ? scan::ctrl_page_up : scan::page_up);
        case 6: return plain(ctrl ? scan::ctrl_page_down : scan::page_down);
        default: return std::nullopt;
      }
    default: return std::nullopt;
  }
}

// The rest of a sequence after ESC '[': parameters, then the final byte.
// Returns false when the input ended or paused inside it.
bool read_csi(const ByteSource& next, char* final_byte, int* first, int* modifier) {
  int params[2] = {0, 0};
  int index = 0;
  for (;;) {
    const int b = next(kSequenceWaitMs);
    if (b < 0) return false;
    if (b >= '0' && b <= '9') {
      if (index < 2 && params[index] < 1000) params[index] = params[index] * 10 + (b - '0');
    } else if (b == ';') {
      ++index;
    } else if (b >= 0x40 && b <= 0x7E) {
      *final_byte = static_cast<char>(b);
      *first = params[0];
      *modifier = params[1];
      return true;
    } else if (b < 0x20 || b > 0x3F) {
      return false;  // not a sequence after all
    }
  }
}

// What the signal handler needs to put the terminal back.
struct SavedTerminal {
  volatile std::sig_atomic_t active = 0;
  int input_fd = 0;
  int output_fd = 1;
  bool screen = false;  // the output is the terminal: the cursor shape is put back
  termios mode{};  // as the program found it
  termios raw{};   // the editor's
};
SavedTerminal g_saved;

// SIGINT, SIGTERM, SIGHUP, SIGQUIT and a closed pipe on the standard output
// put the terminal back through the one signal handler (signal_cleanup.h).
// Ctrl+Z puts it back here before the program stops, and the raw mode is
// taken again when it goes on.
constexpr int kRestoreSignals[] = {SIGTSTP, SIGCONT};
struct sigaction g_previous[sizeof kRestoreSignals / sizeof kRestoreSignals[0]];

void restore_saved_terminal() {
  if (!g_saved.active) return;
  ::tcsetattr(g_saved.input_fd, TCSANOW, &g_saved.mode);
  if (g_saved.screen) {
    [[maybe_unused]] const ssize_t n =
        ::write(g_saved.output_fd, kShapeNormal.data(), kShapeNormal.size());
  }
  g_saved.active = 0;
}

void restore_for_cleanup(void*) { restore_saved_terminal(); }

extern "C" void restore_on_signal(int sig);

void take_signal(int sig) {
  struct sigaction action {};
  action.sa_handler = restore_on_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

extern "C" void restore_on_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGCONT) {
    // Back from a stop: the editor's mode again.
    if (!g_saved.active) {
      ::tcsetattr(g_saved.input_fd, TCSANOW, &g_saved.raw);
      g_saved.active = 1;
    }
    take_signal(SIGTSTP);
    errno = saved_errno;
    return;
  }
  restore_saved_terminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  // Only a stop comes back here; its handler is taken again at SIGCONT.
  errno = saved_errno;
}

}  // namespace

std::optional<Key> decode_key(const ByteSource& next) {
  for (;;) {
    const int b = next(-1);
    if (b < 0) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(b);
    switch (byte) {
      case 0x0D:
      case 0x0A: return Key{13, scan::enter};
      case 0x7F:
      case 0x08: return Key{8, scan::backspace};
      case 0x09: return Key{9, scan::tab};
      case 0x00: continue;  // Ctrl+Space: no key of the editor
      case kEsc: break;
      default: return Key{byte, 0};
    }
    const int introducer = next(kSequenceWaitMs);
    if (introducer < 0) return Key{27, scan::escape};
    char final_byte = 0;
    int first = 0;
    int modifier = 0;
    if (introducer == '[') {
      if (!read_csi(next, &final_byte, &first, &modifier)) continue;
    } else if (introducer == 'O') {
      const int f = next(kSequenceWaitMs);
      if (f < 0) continue;
      final_byte = static_cast<char>(f);
    } else if (introducer == kEsc) {
      return Key{27, scan::escape};  // ESC ESC: the second one is taken as ESC
    } else {
      continue;  // Alt with a key: none of the editor's
    }
    if (auto key = sequence_key(final_byte, first, modifier)) return key;
  }
}

PosixTerminal::PosixTerminal(int input_fd, int output_fd)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      keyboard_(::isatty(input_fd) == 1),
      screen_(::isatty(output_fd) == 1) {}

PosixTerminal::~PosixTerminal() { end_session(); }

void PosixTerminal::begin_session() {
  if (!keyboard_ || raw_) return;
  termios mode{};
  if (::tcgetattr(input_fd_, &mode) != 0) return;
  g_saved.input_fd = input_fd_;
  g_saved.output_fd = output_fd_;
  g_saved.screen = screen_;
  g_saved.mode = mode;
  g_saved.active = 1;
  struct sigaction action {};
  action.sa_handler = restore_on_signal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
    ::sigaction(kRestoreSignals[i], nullptr, &g_previous[i]);
    // A signal ignored when the program started (nohup) stays ignored.
    if (g_previous[i].sa_handler != SIG_IGN) ::sigaction(kRestoreSignals[i], &action, nullptr);
  }
  restore_registration_ = SignalCleanup::action(restore_for_cleanup, nullptr);
  // Keys one at a time, unechoed; Ctrl+C still raises SIGINT, which puts the
  // terminal back before the process ends.
  termios raw = mode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | ISTRIP));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_saved.raw = raw;
  ::tcsetattr(input_fd_, TCSANOW, &raw);
  raw_ = true;
}

void PosixTerminal::end_session() {
  if (!raw_) return;
  raw_ = false;
  restore_registration_.release();
  restore_saved_terminal();
  for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
    ::sigaction(kRestoreSignals[i], &g_previous[i], nullptr);
  }
}

int PosixTerminal::read_byte(int wait_ms) {
  if (input_ended_) return -1;
  if (wait_ms >= 0) {
    pollfd p{input_fd_, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, wait_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return -1;
  }
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(input_fd_, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    input_ended_ = true;
    return -1;
  }
}

std::optional<Key> PosixTerminal::read_key() {
  if (!keyboard_) {
    const int b = read_byte(-1);
    if (b < 0) return std::nullopt;
    return Key{static_cast<std::uint8_t>(b), 0};
  }
  return decode_key([this](int wait_ms) { return read_byte(wait_ms); });
}

void PosixTerminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(output_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the screen is gone: the field is simply not shown
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PosixTerminal::begin_field() {
  if (screen()) send("\x1b" "7");  // save the cursor: the field's start
}

void PosixTerminal::draw_field(std::string_view text, std::size_t column) {
  if (!screen()) return;
  std::string out = "\x1b" "8";
  // A control byte in a stored name (C0, DEL or C1) would be a command to
  // the terminal: it is shown as a dot (the field itself keeps it).
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    out += (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F)) ? '.' : c;
  }
  out += "\x1b" "8";
  if (column > 0) out += "\x1b[" + std::to_string(column) + "C";
  send(out);
}

void PosixTerminal::clear_field(std::size_t width) {
  if (!screen()) return;
  send("\x1b" "8" + std::string(width, ' ') + "\x1b" "8");
}

void PosixTerminal::set_cursor_shape(CursorShape shape) {
  if (!screen()) return;
  switch (shape) {
    case CursorShape::overwrite: send(kShapeOverwrite); break;
    case CursorShape::insert: send(kShapeInsert); break;
    case CursorShape::normal: send(kShapeNormal); break;
  }
}

ScriptedTerminal ScriptedTerminal::stream(std::string_view bytes) {
  std::vector<Key> keys;
  for (char c : bytes) keys.push_back(Key{static_cast<std::uint8_t>(c), 0});
  return ScriptedTerminal(std::move(keys), false);
}

std::optional<Key> ScriptedTerminal::read_key() {
  if (next_ >= keys_.size()) return std::nullopt;
  return keys_[next_++];
}

}  // namespace lorvik::platform
