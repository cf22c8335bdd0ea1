#include "keycomp/lister.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "cmdfile/compiled_form.h"
#include "cmdfile/fixed_key_table.h"
#include "cmdfile/output_buffer.h"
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
// A notice shows this much of the item it names.
constexpr std::size_t kShownLength = 80;

// Menu texts with the command items that list them: ".KEYWORD. ", built once.
class MenuTokens {
 public:
  static constexpr std::size_t kTextWidth = 24;   // longer than any menu text
  static constexpr std::size_t kTokenWidth = 16;  // the longest keyword and three
  using Table = cmdfile::FixedKeyTable<kTextWidth, kTokenWidth>;

  static const Table& get() {
    static const Table table = [] {
      Table built;
      for (const auto& row : cmdfile::command_keywords()) {
        std::string token;
        cmdfile::append_token(token, '.', row.keyword);
        token.push_back(' ');
        built.add(row.menu_text, token);
      }
      return built;
    }();
    return table;
  }
};

// For each scan code after a zero byte, the command item of its key name with
// its blank (".NAME. "), or length 0 for a code without a name; built once.
struct KeyToken {
  std::array<char, MenuTokens::kTokenWidth> text{};
  std::size_t length = 0;
};
using KeyTokens = std::array<KeyToken, 256>;

const KeyTokens& key_tokens() {
  static const KeyTokens tokens = [] {
    KeyTokens built{};
    for (std::size_t code = 0; code < built.size(); ++code) {
      const auto name = cmdfile::key_name_for_scan_code(static_cast<std::uint8_t>(code));
      if (!name) continue;
      std::string token;
      cmdfile::append_token(token, '.', *name);
      token.push_back(' ');
      token.copy(built[code].text.data(), built[code].text.size());
      built[code].length = token.size();
    }
    return built;
  }();
  return tokens;
}

class Lister {
 public:
  Lister(cmdfile::InputBuffer& in, platform::ByteWriter& out, platform::Console& console)
      : out_(out), reader_(in, kTextLimit), console_(console) {}

  // False when a write failed.
  bool run() {
    cmdfile::BodyEntry entry;
    for (;;) {
      if (!list_buffered_entries()) return false;
      reader_.next(&entry);
      if (entry.kind == cmdfile::BodyEntry::Kind::end) break;
      if (entry.kind == cmdfile::BodyEntry::Kind::keystroke &&
          cmdfile::is_typed_character(entry.first)) {
        // A run of typed keystrokes: the rest of it is taken in bulk.
        pending_[pending_length_++] = static_cast<char>(entry.first);
        if (pending_length_ == kPendingLimit) write_pending();
        while (std::size_t taken = reader_.take_typed_run(pending_.data() + pending_length_,
                                                           kPendingLimit - pending_length_)) {
          pending_length_ += taken;
          if (pending_length_ == kPendingLimit) write_pending();
        }
        if (!out_.ok()) return false;
        continue;
      }
      list_entry(&entry);
      if (!out_.ok()) return false;
    }
    write_pending();
    if (line_length_ > 0) end_line();
    out_.put('\x1A');
    return out_.flush();
  }

 private:
  void list_entry(cmdfile::BodyEntry* entry) {
    using Kind = cmdfile::BodyEntry::Kind;
    switch (entry->kind) {
      case Kind::keystroke:
        // Typed keystrokes are taken by run(); of the rest only the control
        // keystrokes are listed.
        list_keystroke(entry->first, entry->second);
        break;
      case Kind::extended_key:
        write_pending();
        list_key(entry->second);
        break;
      case Kind::menu_selection:
        write_pending();
        if (entry->more) {
          write_long_item('%', entry);
        } else {
          list_selection(entry->text, entry->in_buffer);
        }
        break;
      case Kind::string:
        write_pending();
        if (entry->more) {
          write_long_item('#', entry);
        } else if (cmdfile::holds_any(entry->text, cmdfile::breaks_item)) {
          write_without_breaking_bytes('#', entry->text);
        } else if (!(entry->cut_by_end && entry->text.empty())) {
          write_item('#', entry->text, entry->in_buffer);
        }
        break;
      case Kind::end:
        break;
    }
  }

  // The first 32 bytes at the text's start, cleared from its end on (the
  // text is shorter and lies in the input's buffer, which has slack).
  static void pad_from_buffer(std::string_view text, char (&padded)[2 * 16]) {
    static_assert(MenuTokens::kTextWidth <= 2 * 16 && cmdfile::InputBuffer::kSlack >= 2 * 16);
#if defined(__SSE2__)
    const __m128i length = _mm_set1_epi8(static_cast<char>(text.size()));
    const __m128i low = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i high = _mm_add_epi8(low, _mm_set1_epi8(16));
    const auto* from = reinterpret_cast<const __m128i*>(text.data());
    _mm_store_si128(reinterpret_cast<__m128i*>(padded),
                    _mm_and_si128(_mm_loadu_si128(from), _mm_cmplt_epi8(low, length)));
    _mm_store_si128(reinterpret_cast<__m128i*>(padded + 16),
                    _mm_and_si128(_mm_loadu_si128(from + 1), _mm_cmplt_epi8(high, length)));
#else
    std::memcpy(padded, text.data(), text.size());
#endif
  }

  // A keystroke that is not typed: listed when it is a control keystroke.
  void list_keystroke(std::uint8_t character, std::uint8_t scan_code) {
    if (const auto* control = cmdfile::control_keystroke_for_pair(character, scan_code)) {
      write_pending();
      write_item('.', control->name);
    }
  }

  // The key after a zero byte, when it has a name.
  void list_key(std::uint8_t scan_code) {
    if (const KeyToken& token = key_tokens_[scan_code]; token.length > 0) {
      write_token(token.text.data(), token.length);
    }
  }

  // A menu selection of no more than the text buffer holds: the command item
  // of its menu text, or else the selection item.
  void list_selection(std::string_view text, bool in_buffer) {
    if (text.empty()) return;
    const MenuTokens::Table::Entry* token = nullptr;
    if (text.size() < MenuTokens::kTextWidth) {
      alignas(16) char padded[2 * 16] = {};
      if (in_buffer) {
        pad_from_buffer(text, padded);
      } else {
        std::memcpy(padded, text.data(), text.size());
      }
      token = menu_tokens_.find(padded, text.size());
    }
    if (token != nullptr) {
      write_command_token(*token);
    } else if (cmdfile::holds_any(text, cmdfile::breaks_item)) {
      write_without_breaking_bytes('%', text);
    } else {
      write_item('%', text, in_buffer);
    }
  }

  // A selection or string text holding a CR, LF, TAB or Control-Z (no file
  // the compiler writes has them): a line end would end the item, and what
  // follows would compile to commands of its own.  The text is listed
  // without those bytes, with a notice naming it; an empty selection is then
  // left out, as any empty selection is.
  void write_without_breaking_bytes(char delimiter, std::string_view text) {
    cleaned_ = cmdfile::without(text, cmdfile::breaks_item);
    item_line_ = line_number_;
    if (delimiter == '#' || !cleaned_.empty()) write_item(delimiter, cleaned_);
    control_notice(delimiter, cleaned_);
  }

  // " Control characters left out on line number N: " and the item as
  // listed, up to its first 80 characters.
  void control_notice(char delimiter, std::string_view listed) {
    std::string text = " Control characters left out on line number ";
    text += std::to_string(item_line_);
    text += ": ";
    text += delimiter;
    text += listed.substr(0, kShownLength);
    text += "\r\n";
    console_.write(text);
  }

  // Lists the entries that lie whole in what is buffered while pairs are
  // due: typed runs, short selections, keys and keystrokes, without making a
  // BodyEntry of each.  Anything else is left to the reader.  False when a
  // write failed.
  bool list_buffered_entries() {
    const std::string_view run = reader_.pairs_buffered();
    const char* const begin = run.data();
    const char* const end = begin + run.size();
    const char* p = begin;
    while (end - p >= 2) {
      const auto first = static_cast<std::uint8_t>(p[0]);
      const auto second = static_cast<std::uint8_t>(p[1]);
      if (cmdfile::is_typed_character(first)) {
        const std::size_t pairs_there = std::min(static_cast<std::size_t>(end - p) / 2,
                                                 kPendingLimit - pending_length_);
        const std::size_t taken =
            cmdfile::BodyReader::typed_run_at(p, pairs_there, pending_.data() + pending_length_);
        pending_length_ += taken;
        p += 2 * taken;
        if (pending_length_ == kPendingLimit) write_pending();
      } else if (first == cmdfile::kSelectionLead && second == cmdfile::kSelectionMark) {
        const std::size_t zero = cmdfile::BodyReader::first_zero_nearby(p + 2);
        if (zero >= 32 || static_cast<std::size_t>(end - p) <= 2 + zero) break;
        write_pending();
        list_selection({p + 2, zero}, true);
        p += 3 + zero;
      } else if (first == 0) {
        if (second == cmdfile::kFchainScanCode || second == cmdfile::kFmenuScanCode) break;
        write_pending();
        list_key(second);
        p += 2;
      } else {
        list_keystroke(first, second);
        p += 2;
      }
      if (!out_.ok()) break;
    }
    reader_.take(static_cast<std::size_t>(p - begin));
    return out_.ok();
  }

  void write_pending() {
    if (pending_length_ == 0) return;
    write_item('"', {pending_.data(), pending_length_}, true);
    pending_length_ = 0;
  }

  void end_line() {
    out_.put('\r');
    out_.put('\n');
    line_length_ = 0;
    ++line_number_;
  }

  // A command item made beforehand, with its blank.
  void write_command_token(const MenuTokens::Table::Entry& token) {
    write_token(token.value.data(), token.value_length);
  }
  // `token` has MenuTokens::kTokenWidth bytes, of which `length` count.
  void write_token(const char* token, std::size_t length) {
    const std::size_t name_length = length - 3;  // without its delimiters and blank
    if (line_length_ > 0 && line_length_ + name_length > kLineLength) end_line();
    char* into = out_.room(MenuTokens::kTokenWidth);
    std::memcpy(into, token, MenuTokens::kTokenWidth);
    out_.commit(length);
    line_length_ += length;
  }

  // The output line is written as it grows; line_length_ counts what it holds.
  // `roomy`: kPieceLength bytes may be read from the text's start, whatever
  // its length (the pending run has room to spare, the input's buffer has
  // slack), so it is copied in one fixed-size piece.
  void write_item(char delimiter, std::string_view text, bool roomy = false) {
    // Most texts hold nothing to escape (names of commands never do), and
    // are copied as they stand.
    const std::size_t length = delimiter == '.' ? text.size()
                               : roomy       ? cmdfile::escaped_length_roomy(delimiter, text)
                                             : cmdfile::escaped_length(delimiter, text);
    const bool plain = length == text.size();
    if (line_length_ > 0 && line_length_ + length > kLineLength) end_line();
    item_line_ = line_number_;
    if (length < kPieceLength) {
      // Blocks of escaped text may be written up to 16 bytes past its end.
      char* into = out_.room(kPieceLength + 3 + 16);
      into[0] = delimiter;
      char* end = into + 1 + length;
      if (plain && roomy) {
        std::memcpy(into + 1, text.data(), kPieceLength);
      } else if (plain) {
        std::memcpy(into + 1, text.data(), length);
      } else if (roomy) {
        cmdfile::put_escaped_roomy(into + 1, delimiter, text);
      } else {
        cmdfile::put_escaped(into + 1, delimiter, text);
      }
      end[0] = delimiter;
      end[1] = ' ';
      out_.commit(length + 3);
      line_length_ += length + 3;
    } else if (delimiter == '"') {
      write_text_pieces(text);
    } else {
      // A selection or a string must stay one item: it goes whole on a line
      // of its own.
      write_whole_line(delimiter, text);
    }
  }

  // A text of at most the text buffer's length, with its delimiters.
  void write_whole_line(char delimiter, std::string_view text) {
    char* into = out_.room(2 * text.size() + 2);
    into[0] = delimiter;
    char* end = cmdfile::put_escaped(into + 1, delimiter, text);
    *end++ = delimiter;
    out_.commit(static_cast<std::size_t>(end - into));
    end_line();
  }

  // A long text item goes out as text items of at most 79 escaped characters,
  // one to a line, never split between a backslash and what it escapes.  A
  // last piece of exactly 79 is followed by an empty item.
  void write_text_pieces(std::string_view text) {
    std::size_t piece_length = 0;
    do {
      char* into = out_.room(kPieceLength + 4);
      std::size_t n = 0;
      into[n++] = '"';
      piece_length = 0;
      while (!text.empty()) {
        const char c = text.front();
        const std::size_t width = cmdfile::needs_escape('"', c) ? 2 : 1;
        if (piece_length + width > kPieceLength) break;
        if (width == 2) into[n++] = '\\';
        into[n++] = c;
        piece_length += width;
        text.remove_prefix(1);
      }
      into[n++] = '"';
      out_.commit(n);
      end_line();
    } while (!text.empty() || piece_length == kPieceLength);
  }

  // A selection or string longer than the text buffer: written whole on a
  // line of its own, piece by piece as it is read.
  void write_long_item(char delimiter, cmdfile::BodyEntry* entry) {
    if (line_length_ > 0) end_line();
    item_line_ = line_number_;
    out_.put(delimiter);
    bool left_out = false;
    std::string shown;
    for (;;) {
      std::string_view text = entry->text;
      if (cmdfile::holds_any(text, cmdfile::breaks_item)) {
        cleaned_ = cmdfile::without(text, cmdfile::breaks_item);
        text = cleaned_;
        left_out = true;
      }
      if (shown.size() < kShownLength) shown.append(text.substr(0, kShownLength - shown.size()));
      char* into = out_.room(2 * text.size());
      out_.commit(static_cast<std::size_t>(cmdfile::put_escaped(into, delimiter, text) - into));
      if (!entry->more) break;
      reader_.read_more_text(entry);
    }
    out_.put(delimiter);
    end_line();
    if (left_out) control_notice(delimiter, shown);
  }

  cmdfile::OutputBuffer out_;
  cmdfile::BodyReader reader_;
  const MenuTokens::Table& menu_tokens_ = MenuTokens::get();
  const KeyTokens& key_tokens_ = key_tokens();
  // The run of typed keystrokes not yet written, with the reader's slack.
  std::array<char, kPendingLimit + std::max(cmdfile::BodyReader::kTypedRunSlack, kPieceLength)>
      pending_;
  std::size_t pending_length_ = 0;
  std::size_t line_length_ = 0;
  platform::Console& console_;
  // The line of the listing being written, and the one the last item began on.
  std::uint64_t line_number_ = 1;
  std::uint64_t item_line_ = 1;
  // A text without its control bytes.
  std::string cleaned_;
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
  if (!Lister(in, out, console).run()) return Conversion::write_failed;
  if (!in.status().is_ok()) return Conversion::read_failed;
  return Conversion::done;
}

}  // namespace lorvik::keycomp
