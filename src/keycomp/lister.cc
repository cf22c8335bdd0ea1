#include "keycomp/lister.h"

#include <string>
#include <string_view>

#include "cmdfile/compiled_form.h"
#include "cmdfile/text_writer.h"
#include "cmdfile/vocabulary.h"

namespace lorvik::keycomp {

namespace {

// Typed keystrokes gathered into one text item at most.
constexpr std::size_t kPendingLimit = 499;
// Selection and string texts longer than this are written while they are read.
constexpr std::size_t kTextLimit = 1000;
// Items join the output line while it stays within this length.
constexpr std::size_t kLineLength = 75;
// Escaped texts this long or longer get lines of their own.
constexpr std::size_t kPieceLength = 79;

class Lister {
 public:
  Lister(cmdfile::InputBuffer& in, platform::ByteWriter& out)
      : out_(out), reader_(in, kTextLimit) {
    pending_.reserve(kPendingLimit);
    line_.reserve(2 * kPieceLength);
  }

  void run() {
    cmdfile::BodyEntry entry;
    for (;;) {
      // Runs of typed keystrokes are taken in bulk, the rest entry by entry.
      while (reader_.take_typed_run(&pending_, kPendingLimit - pending_.size()) > 0) {
        if (pending_.size() == kPendingLimit) write_pending();
      }
      reader_.next(&entry);
      if (entry.kind == cmdfile::BodyEntry::Kind::end) break;
      list_entry(&entry);
      if (!out_.ok()) return;
    }
    write_pending();
    if (!line_.empty()) end_line();
    out_.put('\x1A');
  }

 private:
  void list_entry(cmdfile::BodyEntry* entry) {
    using Kind = cmdfile::BodyEntry::Kind;
    switch (entry->kind) {
      case Kind::keystroke:
        if (const auto* control =
                cmdfile::control_keystroke_for_pair(entry->first, entry->second)) {
          write_pending();
          write_item('.', control->name);
        } else if ((entry->first >= 0x20 && entry->first <= 0x7E) || entry->first == 0xC4) {
          pending_.push_back(static_cast<char>(entry->first));
          if (pending_.size() == kPendingLimit) write_pending();
        }
        break;
      case Kind::extended_key:
        write_pending();
        if (const auto name = cmdfile::key_name_for_scan_code(entry->second)) {
          write_item('.', *name);
        }
        break;
      case Kind::menu_selection:
        write_pending();
        if (entry->more) {
          write_long_item('%', entry);
        } else if (!entry->text.empty()) {
          if (const auto keyword = cmdfile::keyword_for_menu_text(entry->text)) {
            write_item('.', *keyword);
          } else {
            write_item('%', entry->text);
          }
        }
        break;
      case Kind::string:
        write_pending();
        if (entry->more) {
          write_long_item('#', entry);
        } else if (!(entry->cut_by_end && entry->text.empty())) {
          write_item('#', entry->text);
        }
        break;
      case Kind::end:
        break;
    }
  }

  void write_pending() {
    if (pending_.empty()) return;
    write_item('"', pending_);
    pending_.clear();
  }

  void end_line() {
    line_.append("\r\n");
    out_.write(line_);
    line_.clear();
  }

  void write_item(char delimiter, std::string_view text) {
    const std::size_t length = cmdfile::escaped_length(delimiter, text);
    if (!line_.empty() && line_.size() + length > kLineLength) end_line();
    if (length < kPieceLength) {
      cmdfile::append_token(line_, delimiter, text);
      line_.push_back(' ');
    } else if (delimiter == '"') {
      write_text_pieces(text);
    } else {
      // A selection or a string must stay one item: it goes whole on a line
      // of its own.
      cmdfile::append_token(line_, delimiter, text);
      end_line();
    }
  }

  // A long text item goes out as text items of at most 79 escaped characters,
  // one to a line, never split between a backslash and what it escapes.  A
  // last piece of exactly 79 is followed by an empty item.
  void write_text_pieces(std::string_view text) {
    std::size_t piece_length = 0;
    do {
      line_.push_back('"');
      piece_length = 0;
      while (!text.empty()) {
        const char c = text.front();
        const bool escaped = cmdfile::needs_escape('"', c);
        if (piece_length + (escaped ? 2 : 1) > kPieceLength) break;
        if (escaped) line_.push_back('\\');
        line_.push_back(c);
        piece_length += escaped ? 2 : 1;
        text.remove_prefix(1);
      }
      line_.push_back('"');
      end_line();
    } while (!text.empty() || piece_length == kPieceLength);
  }

  // A selection or string longer than the text buffer: written whole on a
  // line of its own, piece by piece as it is read.
  void write_long_item(char delimiter, cmdfile::BodyEntry* entry) {
    if (!line_.empty()) end_line();
    out_.put(delimiter);
    for (;;) {
      line_.clear();
      cmdfile::append_escaped(line_, delimiter, entry->text);
      out_.write(line_);
      if (!entry->more) break;
      reader_.read_more_text(entry);
    }
    line_.clear();
    out_.put(delimiter);
    out_.write("\r\n");
  }

  platform::ByteWriter& out_;
  cmdfile::BodyReader reader_;
  std::string pending_;
  std::string line_;
};

}  // namespace

Conversion list_command_file(cmdfile::InputBuffer& in, platform::ByteWriter& out,
                             platform::Console& console) {
  switch (cmdfile::read_header(in)) {
    case cmdfile::HeaderCheck::not_command_file:
      console.write(" KEYCOMP file error: Input file is not a valid .LKC file\r\n");
      return Conversion::failed;
    case cmdfile::HeaderCheck::incomplete:
      return in.status().is_ok() ? Conversion::failed : Conversion::read_failed;
    case cmdfile::HeaderCheck::valid:
      break;
  }
  Lister(in, out).run();
  if (!out.ok()) return Conversion::write_failed;
  if (!in.status().is_ok()) return Conversion::read_failed;
  return Conversion::done;
}

}  // namespace lorvik::keycomp
