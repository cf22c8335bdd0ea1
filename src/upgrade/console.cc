/*
 * Splits UPGRADE's output into screen text and report text, and merges the sources of keys into
 * one. Report text goes to the log writer while one is set, otherwise to the screen. read_key()
 * asks response_key() first and then the terminal, through stream_key() when that is no keyboard;
 * edit_field() hands read_key() to the line editor, so a prompt need not know where its keys come
 * from. A writer or reader is built over the file object held beside it, and the two are replaced
 * together. log_failed_ and input_ended_, once set, stay set.
 */
#include "upgrade/console.h"

#include <algorithm>

#include "upgrade/line_editor.h"

namespace lorvik::upgrade {

namespace {

constexpr int kCarriageReturn = 0x0D;
constexpr int kLineFeed = 0x0A;
constexpr int kEndOfText = 0x1A;
constexpr std::size_t kDirectoryWidth = 64;

// The answer given once input has ended, so that a prompt waiting for Enter or ESC comes to an
// end.
const platform::Key kEscapeKey{kEscape, platform::scan::escape};

std::string name_line(std::string_view label, std::string_view name, bool quoted) {
  std::string line(label);
  if (quoted) line += '"';
  line += shown(name);
  if (quoted) line += '"';
  line += "\r\n";
  return line;
}

}  // namespace

UpgradeConsole::UpgradeConsole(platform::Console& screen, platform::Terminal& terminal)
    : screen_(screen), terminal_(terminal) {}

UpgradeConsole::~UpgradeConsole() { close_files(); }

void UpgradeConsole::screen(std::string_view text) { screen_.write(text); }

// A failed flush is not returned here but kept in log_failed_, where close_files() and
// log_failed() make it known.
void UpgradeConsole::report(std::string_view text) {
  if (!log_writer_) {
    screen_.write(text);
    return;
  }
  log_writer_->write(text);
  // Each report line reaches the file when it is written, as on DOS.
  if (!log_writer_->flush()) log_failed_ = true;
}

std::string shown(std::string_view stored) {
  std::string out(stored);
  for (char& c : out) {
    // Where char is signed, 0xE4 would be negative without the cast, count as below 0x20 and be
    // turned into a dot.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) c = '.';
  }
  return out;
}

void UpgradeConsole::screen_name_line(std::string_view label, std::string_view name,
                                      bool quoted) {
  screen(name_line(label, name, quoted));
}

void UpgradeConsole::report_name_line(std::string_view label, std::string_view name,
                                      bool quoted) {
  report(name_line(label, name, quoted));
}

void UpgradeConsole::close_log() {
  if (!log_writer_) return;
  if (!log_writer_->finish().is_ok()) log_failed_ = true;
  // The writer goes before the file it was built over.
  log_writer_.reset();
  log_.reset();
}

void UpgradeConsole::set_log(std::unique_ptr<platform::WritableFile> log) {
  // The old log must be finished while its file is still held; assigning log_ first would destroy
  // that file under its writer.
  close_log();
  log_ = std::move(log);
  if (log_) log_writer_ = std::make_unique<platform::ByteWriter>(*log_, 4096);
}

void UpgradeConsole::set_response(std::unique_ptr<platform::ReadableFile> response) {
  response_reader_.reset();
  response_ = std::move(response);
  if (response_) response_reader_ = std::make_unique<platform::ByteReader>(*response_, 4096);
}

// The destructor calls this again after an explicit call. The second call finds no writer and no
// reader and changes nothing.
bool UpgradeConsole::close_files() {
  close_log();
  set_response(nullptr);
  return !log_failed_;
}

std::optional<platform::Key> UpgradeConsole::response_key() {
  if (!response_reader_) return std::nullopt;
  const int c = response_reader_->get();
  if (c == platform::ByteReader::kEnd || c == kEndOfText) {
    set_response(nullptr);  // closed for the rest of the run
    return std::nullopt;
  }
  // CR LF has to count as one Enter: a line feed left behind would be stored as a character in the
  // next prompt's field.
  if (c == kCarriageReturn && response_reader_->peek() == kLineFeed) response_reader_->get();
  return platform::Key{static_cast<std::uint8_t>(c), 0};
}

// A byte stream on the standard input, taken as a response file is.
platform::Key UpgradeConsole::stream_key() {
  if (input_ended_) return kEscapeKey;
  std::optional<platform::Key> key = pushed_back_;
  pushed_back_.reset();
  if (!key) key = terminal_.read_key();
  if (!key || key->character == kEndOfText) {
    input_ended_ = true;
    return kEscapeKey;
  }
  if (key->character == kCarriageReturn) {
    // Looking past a CR costs a read here. After 13, 10 the line feed is dropped; after 13, 'A'
    // the 'A' waits in pushed_back_ for the next call. An end of input met here is left for the
    // next call to find.
    std::optional<platform::Key> after = terminal_.read_key();
    if (after && after->character != kLineFeed) pushed_back_ = after;
  }
  return platform::Key{key->character, 0};
}

platform::Key UpgradeConsole::read_key() {
  screen_.flush();  // the prompt shows before the wait
  platform::Key key;
  if (std::optional<platform::Key> from_file = response_key()) {
    key = *from_file;
  } else if (!terminal_.is_keyboard()) {
    key = stream_key();
  } else if (std::optional<platform::Key> typed = terminal_.read_key()) {
    key = *typed;
  } else {
    key = kEscapeKey;  // the keyboard is gone: every prompt ends
  }
  // Left as character 9, a TAB would be stored in the edited field.
  if (key.character == '\t') return platform::Key{0, platform::scan::ctrl_right};
  if (key.character == 0 && key.scan == platform::scan::tab) {
    return platform::Key{0, platform::scan::ctrl_left};
  }
  return key;
}

std::uint8_t UpgradeConsole::edit_field(std::span<char> field) {
  screen_.flush();  // the field is drawn after the prompt before it
  return upgrade::edit_field(field, [this] { return read_key(); }, terminal_);
}

std::uint8_t UpgradeConsole::ask_directory(std::string_view prompt, std::string* directory) {
  screen(prompt);
  std::string field(kDirectoryWidth, ' ');
  const std::uint8_t ending = edit_field(field);
  if (ending == kEnter) {
    // Two blanks, "A B" and more blanks give first = 2 and a last non-blank at 4, so substr(2, 3)
    // keeps the inner blank. A blank field gives an empty directory, still with kEnter. After ESC
    // *directory is left untouched.
    const auto first = field.find_first_not_of(' ');
    *directory = first == std::string::npos
                     ? std::string()
                     : field.substr(first, field.find_last_not_of(' ') - first + 1);
  }
  return ending;
}

}  // namespace lorvik::upgrade
