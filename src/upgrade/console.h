// UPGRADE's console: the two output streams, the keystroke source and the
// prompts.
//
// Screen text (prompts, questions, the messages that end the run) goes to the
// standard output; report text (progress lines, warnings, the outcome of each
// conversion) to the log file of /L:, or else to the standard output as
// well, in the order of the calls.  The text of an edited field is drawn on
// the terminal and is part of neither stream.
//
// Keys come from the response file of /I: while it lasts: each byte is a
// character with scan code 0, a carriage return also takes the line feed
// after it, and its end, a read failure or the byte 0x1A closes it for the
// rest of the run.  Then they come from the terminal; when the standard input
// is not a terminal its bytes are taken the same way, and its end answers ESC
// to every later prompt.  A TAB becomes the key Ctrl+Right and a back-tab
// Ctrl+Left, both of which the editor ignores.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_io.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/terminal.h"

namespace lorvik::upgrade {

// A piece of stored data (a name, a path, a selection text) as it may be put
// into a message: each control byte (below 0x20, 0x7F, 0x80-0x9F) shown as
// '.', so that what a file holds can never act as a terminal command.  Used
// for the text of both streams.
std::string shown(std::string_view stored);

class UpgradeConsole {
 public:
  UpgradeConsole(platform::Console& screen, platform::Terminal& terminal);
  ~UpgradeConsole();
  UpgradeConsole(const UpgradeConsole&) = delete;
  UpgradeConsole& operator=(const UpgradeConsole&) = delete;

  void screen(std::string_view text);
  void report(std::string_view text);
  void screen_number(int value) { screen(std::to_string(value)); }
  void report_number(int value) { report(std::to_string(value)); }
  // label, the name (in double quotes when `quoted`), "\r\n".
  void screen_name_line(std::string_view label, std::string_view name, bool quoted);
  void report_name_line(std::string_view label, std::string_view name, bool quoted);

  // The report goes to this file from now on (the previous log file, if any,
  // is closed).
  void set_log(std::unique_ptr<platform::WritableFile> log);
  bool log_is_screen() const { return log_ == nullptr; }
  // Keys come from this file first (a previous response file is closed).
  void set_response(std::unique_ptr<platform::ReadableFile> response);
  bool response_open() const { return response_ != nullptr; }

  platform::Key read_key();
  // edit_field over the console's keys and terminal; kEnter or kEscape.
  std::uint8_t edit_field(std::span<char> field);
  // The prompt, then a 64-character field, blank at the start.  On Enter
  // `directory` is the typed text without leading and trailing blanks.
  std::uint8_t ask_directory(std::string_view prompt, std::string* directory);

  // Closes the log file and the response file.  False when a report line
  // could not be written to the log file (at any time of the run).
  bool close_files();
  bool log_failed() const { return log_failed_; }

  platform::Terminal& terminal() { return terminal_; }

 private:
  std::optional<platform::Key> response_key();
  platform::Key stream_key();
  void close_log();

  platform::Console& screen_;
  platform::Terminal& terminal_;
  std::unique_ptr<platform::WritableFile> log_;
  std::unique_ptr<platform::ByteWriter> log_writer_;
  bool log_failed_ = false;
  std::unique_ptr<platform::ReadableFile> response_;
  std::unique_ptr<platform::ByteReader> response_reader_;
  std::optional<platform::Key> pushed_back_;  // a stream byte read after a CR
  bool input_ended_ = false;
};

}  // namespace lorvik::upgrade
