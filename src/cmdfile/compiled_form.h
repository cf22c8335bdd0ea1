// The compiled command file: a header line and a body of two-byte keystrokes
// (character code, scan code) as the keyboard service delivers them, with menu
// selections (0x0D 0xFF, text, 0x00) and the zero-terminated operands of the
// FCHAIN and FMENU keys among them.  There is no count and no trailer: the
// body ends where the file ends.
//
// BodyWriter writes entries; read_header and BodyReader read them back
// through an InputBuffer, in fixed memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cmdfile/input_buffer.h"
#include "cmdfile/output_buffer.h"
#include "cmdfile/vocabulary.h"

namespace lorvik::cmdfile {

// The header line every writer puts first.
inline constexpr std::string_view kCompiledHeader = "lkc4.0\r\n";
// A reader accepts any first line beginning with these (release 2 files say
// "lkc2.0").
inline constexpr std::string_view kCompiledHeaderPrefix = "lkc";
// The two bytes that begin a menu selection.
inline constexpr std::uint8_t kSelectionLead = 0x0D;
inline constexpr std::uint8_t kSelectionMark = 0xFF;
// Free selection text shorter than this is padded with blanks to it.
inline constexpr std::size_t kSelectionWidth = 20;

// Whether a keystroke with this character reads back as typed text: a blank
// to '~', or the PC's line character 0xC4 (which appears in menu texts).
inline bool is_typed_character(std::uint8_t c) { return (c >= 0x20 && c <= 0x7E) || c == 0xC4; }

class BodyWriter {
 public:
  explicit BodyWriter(OutputBuffer& out) : out_(out) {}

  void header() { out_.write(kCompiledHeader); }
  // A typed keystroke; false (and nothing written) for a character that
  // cannot be typed.
  bool typed(char c) {
    const auto scan = scan_code_for_character(c);
    if (!scan) return false;
    out_.put(c);
    out_.put(static_cast<char>(*scan));
    return true;
  }
  // A typed keystroke for each character of `text` that can be typed; the
  // others are left out.
  void typed_text(std::string_view text);
  void control(const ControlKeystroke& key) {
    out_.put(static_cast<char>(key.character));
    out_.put(static_cast<char>(key.scan_code));
  }
  void extended_key(std::uint8_t scan_code) {
    out_.put('\0');
    out_.put(static_cast<char>(scan_code));
  }
  // A menu selection of exactly this text.
  void menu_selection(std::string_view text) { selection(text, 0); }
  // A menu selection of free text, padded with blanks to 20 when shorter.
  void free_selection(std::string_view text) { selection(text, kSelectionWidth); }
  // A string operand: the bytes and a zero byte.
  void string(std::string_view text);

  // The same for a text of at most kShortText bytes from whose start
  // kShortText bytes may be read (an item in an InputBuffer or in a buffer of
  // that size): copied in one fixed-size piece.
  static constexpr std::size_t kShortText = 80;
  void short_free_selection(std::string_view text) { short_selection(text, kSelectionWidth); }
  void short_string(std::string_view text);

 private:
  void selection(std::string_view text, std::size_t width);
  void short_selection(std::string_view text, std::size_t width);

  OutputBuffer& out_;
};

enum class HeaderCheck {
  valid,             // a first line beginning "lkc" and its line end
  not_command_file,  // a first line that does not begin "lkc"
  incomplete,        // the file is empty or ends inside the header line
};

// Reads the header line: up to its CR or LF, then one more byte (the LF of the
// pair).  A first line that does not begin "lkc" is only reported when the
// line ends before the file does.
HeaderCheck read_header(InputBuffer& in);

// One entry of a body.
struct BodyEntry {
  enum class Kind {
    end,             // the end of the file (an odd last byte is dropped)
    keystroke,       // first, second: a typed or control keystroke, or any other pair
    extended_key,    // second: the scan code after the zero byte
    menu_selection,  // text
    string,          // text: an operand of FCHAIN or FMENU
  };
  Kind kind = Kind::end;
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  // Selection or string text, without its zero byte; at most the reader's
  // text limit.  When the text is longer, `more` is set and the rest is read
  // with BodyReader::read_more_text.  It stays valid until the reader is
  // called again.
  std::string_view text;
  // Where a text that did not lie whole in the input's buffer is gathered.
  std::string storage;
  bool more = false;
  // The file ended before the text's zero byte.
  bool cut_by_end = false;
  // The text lies in the input's buffer, so that InputBuffer::kSlack bytes
  // past its end may be read.
  bool in_buffer = false;
};

// Reads a body entry by entry, taking pairs whole so that a scan code 0x0D or
// 0x1B is never read as the start of another entry.  After FCHAIN one string
// follows; after FMENU every remaining byte belongs to strings.
class BodyReader {
 public:
  explicit BodyReader(InputBuffer& in, std::size_t text_limit = 1000)
      : in_(in), text_limit_(text_limit) {}

  // The next entry; Kind::end at the end of the file (and from then on).
  void next(BodyEntry* entry) {
    if (strings_due_ == 0 && !strings_to_end_ && next_in_buffer(entry)) return;
    next_slowly(entry);
  }
  // Takes the typed keystrokes that come next, as far as they lie whole in
  // what is buffered: pairs whose character is_typed_character.  Puts their characters at `out`, at
  // most `max`, and returns how many; `out` must have room for max + 16 bytes
  // (what lies past the count means nothing).  Other entries are left alone.
  static constexpr std::size_t kTypedRunSlack = 16;
  std::size_t take_typed_run(char* out, std::size_t max);
  // What is buffered while pairs are due (no string operand comes next),
  // else nothing; a caller that takes entries from it says how many bytes
  // with take.
  std::string_view pairs_buffered() {
    if (strings_due_ > 0 || strings_to_end_) return {};
    return in_.available();
  }
  void take(std::size_t n) { in_.advance(n); }
  // The typed keystrokes among the first `pairs_there` pairs at p, as far as
  // they go, with their characters put at `out` as take_typed_run does.
  static std::size_t typed_run_at(const char* p, std::size_t pairs_there, char* out);
  // The position of the first zero byte among the 32 at p (which may run
  // into the input's slack), or 32.
  static std::size_t first_zero_nearby(const char* p) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto* blocks = reinterpret_cast<const __m128i*>(p);
    const unsigned low = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(blocks), zero)));
    const unsigned high = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(blocks + 1), zero)));
    const unsigned both = low | (high << 16);
    return both == 0 ? 32 : static_cast<std::size_t>(__builtin_ctz(both));
#else
    const void* found = std::memchr(p, 0, 32);
    return found == nullptr ? 32 : static_cast<std::size_t>(static_cast<const char*>(found) - p);
#endif
  }

  // The rest of a text that had `more`: up to the text limit again, replacing
  // entry->text and setting entry->more and entry->cut_by_end afresh.
  void read_more_text(BodyEntry* entry);

 private:
  // An entry lying whole in what is buffered: a pair, or a selection with its
  // zero byte.  False (and nothing taken) for anything else.
  [[gnu::always_inline]] bool next_in_buffer(BodyEntry* entry) {
    const std::string_view run = in_.available();
    if (run.size() < 2) return false;
    const auto first = static_cast<std::uint8_t>(run[0]);
    const auto second = static_cast<std::uint8_t>(run[1]);
    entry->more = false;
    entry->cut_by_end = false;
    entry->in_buffer = true;
    entry->first = first;
    entry->second = second;
    if (first == kSelectionLead && second == kSelectionMark) {
      const std::string_view rest = run.substr(2, text_limit_ + 1);
      std::size_t zero = first_zero_nearby(rest.data());
      if (zero >= std::min<std::size_t>(rest.size(), 32)) zero = rest.find('\0');
      if (zero == std::string_view::npos || zero > text_limit_) return false;
      entry->kind = BodyEntry::Kind::menu_selection;
      entry->text = rest.substr(0, zero);
      in_.advance(2 + zero + 1);
      return true;
    }
    if (first == 0) {
      if (second == kFchainScanCode || second == kFmenuScanCode) return false;
      entry->kind = BodyEntry::Kind::extended_key;
    } else {
      entry->kind = BodyEntry::Kind::keystroke;
    }
    entry->text = {};
    in_.advance(2);
    return true;
  }
  static_assert(InputBuffer::kSlack >= 32);
  void next_slowly(BodyEntry* entry);
  void read_text(BodyEntry* entry);

  InputBuffer& in_;
  std::size_t text_limit_;
  int strings_due_ = 0;       // strings that follow before pairs resume
  bool strings_to_end_ = false;
};

}  // namespace lorvik::cmdfile
