#include "translator/script_writer.h"

#include <string>

#include "cmdfile/text_writer.h"

namespace lorvik::translator {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEnterKeyword = "ENTER";
constexpr std::string_view kEscKeyword = "ESC";
constexpr std::string_view kConstantKeyword = "CONSTANT";
constexpr std::string_view kCompleteKeyword = "COMPLETE";
constexpr std::string_view kYesKeyword = "YES";
constexpr std::string_view kNoKeyword = "NO";

void put_separator(platform::ByteWriter& out, LineMode mode) {
  if (mode == LineMode::end_line) {
    out.write(kLineEnd);
  } else {
    out.put(' ');
  }
}

// The text without its control bytes (kept in `storage` when any are left
// out).  Stored text may hold line ends and other control bytes, which would
// end a token and let the rest be read as commands; the compiler would not
// type them anyway.
std::string_view printable(std::string_view text, std::string& storage) {
  if (!cmdfile::holds_any(text, cmdfile::is_control_byte)) return text;
  storage = cmdfile::without(text, cmdfile::is_control_byte);
  return storage;
}

}  // namespace

ScriptWriter::ScriptWriter(platform::WritableFile& file) : out_(file, kGatherBuffer) {}

Status ScriptWriter::commit() {
  const bool handed_over = gathering_ ? out_.ok() : out_.flush();
  if (status_.ok() && !handed_over) status_ = kWriteFailed;
  return status_;
}

Status ScriptWriter::flush() {
  gathering_ = false;
  return commit();
}

Status ScriptWriter::write_token(char delimiter, std::string_view text, LineMode mode) {
  if (!status_.ok()) return status_;
  std::string kept;
  text = printable(text, kept);
  if (delimiter == '"') {
    put_text_pieces(text);
    // Typed text is entered: a blank, the ENTER keyword and one more blank,
    // then the line end of end_line.
    out_.put(' ');
    cmdfile::write_token(out_, '.', kEnterKeyword);
    out_.put(' ');
    if (mode == LineMode::end_line) out_.write(kLineEnd);
  } else {
    cmdfile::write_token(out_, delimiter, text);
    put_separator(out_, mode);
  }
  return commit();
}

Status ScriptWriter::write_keyword(std::string_view word, LineMode mode) {
  return write_token('.', word, mode);
}

Status ScriptWriter::write_text(std::string_view text, LineMode mode) {
  return write_token('"', text, mode);
}

Status ScriptWriter::write_choice(std::string_view name, LineMode mode) {
  return write_token('%', name, mode);
}

Status ScriptWriter::write_quoted(std::string_view text, LineMode mode) {
  if (!status_.ok()) return status_;
  std::string kept;
  put_text_pieces(printable(text, kept));
  put_separator(out_, mode);
  return commit();
}

void ScriptWriter::put_text_pieces(std::string_view text) {
  // A text longer than one item of the compiler goes out as consecutive text
  // tokens, one blank apart, which type the same keystrokes as one.  Each
  // piece is escaped on its own, so no escape is cut in two.
  do {
    const std::string_view piece = text.substr(0, cmdfile::kItemContentLimit);
    cmdfile::write_token(out_, '"', piece);
    text.remove_prefix(piece.size());
    if (!text.empty()) out_.put(' ');
  } while (!text.empty());
}

Status ScriptWriter::write_enter(LineMode mode) { return write_keyword(kEnterKeyword, mode); }

Status ScriptWriter::write_esc(LineMode mode) { return write_keyword(kEscKeyword, mode); }

Status ScriptWriter::write_constant(LineMode mode) { return write_keyword(kConstantKeyword, mode); }

Status ScriptWriter::write_complete(LineMode mode) { return write_keyword(kCompleteKeyword, mode); }

Status ScriptWriter::write_yes_no(bool flag, LineMode mode) {
  return write_keyword(flag ? kYesKeyword : kNoKeyword, mode);
}

Status ScriptWriter::write_number(std::int16_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
  return write_text(digits, LineMode::end_line);
}

Status ScriptWriter::write_comment(std::string_view text) {
  if (!status_.ok()) return status_;
  out_.put(';');
  out_.write(kLineEnd);
  out_.put(';');
  out_.write("          ");
  // The comment stays one line whatever the text holds.
  if (cmdfile::holds_any(text, cmdfile::is_control_byte)) {
    out_.write(cmdfile::without(text, cmdfile::is_control_byte));
  } else {
    out_.write(text);
  }
  out_.write(kLineEnd);
  out_.put(';');
  out_.write(kLineEnd);
  return commit();
}

Status ScriptWriter::write_line_end() { return write_raw({}, true); }

Status ScriptWriter::write_raw(std::string_view text, bool line_end) {
  if (!status_.ok()) return status_;
  out_.write(text);
  if (line_end) out_.write(kLineEnd);
  return commit();
}

Status ScriptWriter::close() {
  if (closed_) return status_;
  closed_ = true;
  if (!out_.finish().is_ok() && status_.ok()) status_ = kWriteFailed;
  return status_;
}

}  // namespace lorvik::translator
