// The keyboard and the screen under UPGRADE's line editor, where DOS had the
// BIOS keyboard and video services: keystrokes as a character and a scan
// code, the field drawn at its place, the cursor shape that shows insert mode.
//
//   PosixTerminal terminal;                   // the process's stdin and stdout
//   {
//     TerminalSession session(terminal);     // raw mode until the session ends
//     terminal.begin_field();
//     terminal.draw_field("NAME      ", 4);
//     std::optional<Key> key = terminal.read_key();
//   }                                         // the terminal is as it was
//
// When the standard input is not a terminal its bytes are handed on one by one
// as characters with scan code 0 (the way a response file's bytes are taken),
// nothing is drawn and the input's end is the end of the keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/signal_cleanup.h"

namespace lorvik::platform {

// One keystroke as the BIOS keyboard service gives it.
struct Key {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the keys the line editor tells apart.
namespace scan {
inline constexpr std::uint8_t escape = 0x01;
inline constexpr std::uint8_t backspace = 0x0E;
inline constexpr std::uint8_t tab = 0x0F;  // with character 0: back-tab (Shift+TAB)
inline constexpr std::uint8_t enter = 0x1C;
inline constexpr std::uint8_t home = 0x47;
inline constexpr std::uint8_t up = 0x48;
inline constexpr std::uint8_t page_up = 0x49;
inline constexpr std::uint8_t left = 0x4B;
inline constexpr std::uint8_t right = 0x4D;
inline constexpr std::uint8_t end = 0x4F;
inline constexpr std::uint8_t down = 0x50;
inline constexpr std::uint8_t page_down = 0x51;
inline constexpr std::uint8_t insert = 0x52;
inline constexpr std::uint8_t del = 0x53;
inline constexpr std::uint8_t ctrl_left = 0x73;
inline constexpr std::uint8_t ctrl_right = 0x74;
inline constexpr std::uint8_t ctrl_end = 0x75;
inline constexpr std::uint8_t ctrl_page_down = 0x76;
inline constexpr std::uint8_t ctrl_home = 0x77;
inline constexpr std::uint8_t ctrl_page_up = 0x84;
}  // namespace scan

enum class CursorShape { overwrite, insert, normal };

class Terminal {
 public:
  virtual ~Terminal() = default;

  // True when the keys come from a keyboard: fields are drawn and keys carry
  // scan codes.  False for a byte stream (a pipe, a file).
  virtual bool is_keyboard() const = 0;

  // Raw mode for the keyboard (no echo, no line buffering) until end_session,
  // which puts back the terminal's mode and cursor shape.  The terminal is
  // put back as well when the process is ended by SIGINT, SIGTERM, SIGHUP,
  // SIGQUIT or SIGPIPE in between.  Both do nothing for a byte stream.
  virtual void begin_session() {}
  virtual void end_session() {}

  // The next keystroke; nullopt when the input has ended or failed.
  virtual std::optional<Key> read_key() = 0;

  // The field being edited starts at the cursor as it stands now.
  virtual void begin_field() = 0;
  // Draws `text` from the field's start and puts the cursor `column` places
  // after the start (control bytes are shown, not sent as such).
  virtual void draw_field(std::string_view text, std::size_t column) = 0;
  // Blanks `width` places from the field's start; the cursor goes there.
  virtual void clear_field(std::size_t width) = 0;
  virtual void set_cursor_shape(CursorShape shape) = 0;
};

// The session of a terminal for as long as a scope lives.
class TerminalSession {
 public:
  explicit TerminalSession(Terminal& terminal) : terminal_(terminal) {
    terminal_.begin_session();
  }
  ~TerminalSession() { terminal_.end_session(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

 private:
  Terminal& terminal_;
};

// Turns the bytes a VT100/xterm-style terminal sends into keystrokes.
// `next(wait_ms)` gives the next input byte (0..255), waiting at most
// `wait_ms` milliseconds (-1: as long as it takes); -1 when none came or the
// input ended.  Sequences the editor has no key for are skipped.  nullopt
// when the input ended before a key.
//   ESC alone                  character 27, scan escape
//   CR, LF                     13, enter          0x7F, 0x08  8, backspace
//   TAB                        9, tab             ESC [ Z     0, tab (back-tab)
//   ESC [ A/B/C/D, ESC O A..D  arrows             ESC [ H/F, ESC O H/F, ESC [1~ 7~ 4~ 8~: Home, End
//   ESC [2~ 3~ 5~ 6~           Ins, Del, PgUp, PgDn
//   with ";5" (Control)        ctrl left, right, Home, End, PgUp, PgDn
using ByteSource = std::function<int(int wait_ms)>;
std::optional<Key> decode_key(const ByteSource& next);

// The process's terminal: standard input and standard output.
class PosixTerminal final : public Terminal {
 public:
  PosixTerminal(int input_fd = 0, int output_fd = 1);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool is_keyboard() const override { return keyboard_; }
  void begin_session() override;
  void end_session() override;
  std::optional<Key> read_key() override;
  void begin_field() override;
  void draw_field(std::string_view text, std::size_t column) override;
  void clear_field(std::size_t width) override;
  void set_cursor_shape(CursorShape shape) override;

 private:
  int read_byte(int wait_ms);
  void send(std::string_view bytes);

  // Whether the field may be drawn: keys from a terminal and the screen
  // text going to one (redirected output gets no cursor sequences).
  bool screen() const { return keyboard_ && screen_; }

  int input_fd_;
  int output_fd_;
  bool keyboard_;
  bool screen_;
  bool raw_ = false;
  bool input_ended_ = false;
  // Puts the terminal back when a signal ends the program during the session.
  SignalCleanup restore_registration_;
};

// A terminal for tests: keys from a script, and a record of what was drawn.
class ScriptedTerminal final : public Terminal {
 public:
  struct Draw {
    std::string text;
    std::size_t column;
    friend bool operator==(const Draw&, const Draw&) = default;
  };

  // keyboard: whether it answers as a keyboard (fields drawn) or as a byte
  // stream.  Once the keys are used up the input has ended.
  explicit ScriptedTerminal(std::vector<Key> keys, bool keyboard = true)
      : keys_(std::move(keys)), keyboard_(keyboard) {}
  // A byte stream: each byte a key with scan code 0.
  static ScriptedTerminal stream(std::string_view bytes);

  bool is_keyboard() const override { return keyboard_; }
  void begin_session() override { ++sessions_begun_; }
  void end_session() override { ++sessions_ended_; }
  std::optional<Key> read_key() override;
  void begin_field() override { ++fields_; }
  void draw_field(std::string_view text, std::size_t column) override {
    draws_.push_back({std::string(text), column});
  }
  void clear_field(std::size_t width) override { draws_.push_back({std::string(width, ' '), 0}); }
  void set_cursor_shape(CursorShape shape) override { shapes_.push_back(shape); }

  const std::vector<Draw>& draws() const { return draws_; }
  const std::vector<CursorShape>& shapes() const { return shapes_; }
  int fields() const { return fields_; }
  std::size_t keys_left() const { return keys_.size() - next_; }
  int sessions_begun() const { return sessions_begun_; }
  int sessions_ended() const { return sessions_ended_; }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
  bool keyboard_;
  std::vector<Draw> draws_;
  std::vector<CursorShape> shapes_;
  int fields_ = 0;
  int sessions_begun_ = 0;
  int sessions_ended_ = 0;
};

}  // namespace lorvik::platform
