#include "keycomp/compiler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cmdfile/compiled_form.h"
#include "platform/dos_name.h"
#include "cmdfile/fixed_key_table.h"
#include "cmdfile/input_buffer.h"
#include "cmdfile/output_buffer.h"
#include "cmdfile/vocabulary.h"

namespace lorvik::keycomp {

namespace {

constexpr int kEnd = cmdfile::InputBuffer::kEnd;
constexpr int kControlZ = 0x1A;

bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// For each start character, the bytes that end or change the reading of its
// item's content: its own delimiter, the backslash, the line ends, TAB and
// Control-Z.
struct StopTable {
  std::array<bool, 256> stops{};
  char start;
  explicit constexpr StopTable(char start_character) : start(start_character) {
    for (unsigned char c : {'\\', '\r', '\n', '\t', '\x1A'}) stops[c] = true;
    stops[static_cast<unsigned char>(start_character)] = true;
  }
};
constexpr StopTable kCommandStops('.');
constexpr StopTable kTextStops('"');
constexpr StopTable kSelectionStops('%');
constexpr StopTable kStringStops('#');

// The position of the first stop among the first `limit` bytes at p, or limit.
[[gnu::always_inline]] inline std::size_t first_stop(const char* p, std::size_t limit, const StopTable& stops) {
  std::size_t n = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time against each stop character.
  const __m128i start = _mm_set1_epi8(stops.start);
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i control_z = _mm_set1_epi8('\x1A');
  for (; n + 16 <= limit; n += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, start), _mm_cmpeq_epi8(x, backslash)),
                     _mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf))),
        _mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, control_z)));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return n + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (n < limit && !stops.stops[static_cast<unsigned char>(p[n])]) ++n;
  return n;
}

const StopTable* stops_for(int c) {
  switch (c) {
    case '.': return &kCommandStops;
    case '"': return &kTextStops;
    case '%': return &kSelectionStops;
    case '#': return &kStringStops;
    default: return nullptr;
  }
}

// Bytes looked at together by the plain readers.
constexpr std::size_t kBlock = 16;

// A character that an item's content may hold without care: blank to '}'.
inline bool ordinary(char c) { return c >= ' ' && c <= '}'; }

// Masks of the kBlock bytes at p, bit i for byte i.
#if defined(__SSE2__)
inline __m128i load_block(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Bytes that end an item closed by `delimiter` or need care inside it.
inline unsigned stop_mask(const char* p, char delimiter) {
  const __m128i x = load_block(p);
  const __m128i stops = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(delimiter)),
                   _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
      _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(' ')), _mm_cmpgt_epi8(x, _mm_set1_epi8('}'))));
  return static_cast<unsigned>(_mm_movemask_epi8(stops));
}
// Blanks, CRs and LFs.
inline unsigned space_mask(const char* p) {
  const __m128i x = load_block(p);
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                   _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\r')),
                                _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))))));
}
inline unsigned carriage_return_mask(const char* p) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(load_block(p), _mm_set1_epi8('\r'))));
}
inline unsigned line_feed_mask(const char* p) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(load_block(p), _mm_set1_epi8('\n'))));
}
inline unsigned line_end_mask(const char* p) {
  const __m128i x = load_block(p);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
      _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\n')))));
}
#else
template <typename Test>
unsigned block_mask(const char* p, Test test) {
  unsigned mask = 0;
  for (std::size_t i = 0; i < kBlock; ++i) mask |= test(p[i]) ? 1u << i : 0u;
  return mask;
}
inline unsigned stop_mask(const char* p, char delimiter) {
  return block_mask(p, [delimiter](char c) { return c == delimiter || c == '\\' || !ordinary(c); });
}
inline unsigned space_mask(const char* p) {
  return block_mask(p, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
}
inline unsigned carriage_return_mask(const char* p) {
  return block_mask(p, [](char c) { return c == '\r'; });
}
inline unsigned line_feed_mask(const char* p) {
  return block_mask(p, [](char c) { return c == '\n'; });
}
inline unsigned line_end_mask(const char* p) {
  return block_mask(p, [](char c) { return c == '\r' || c == '\n'; });
}
#endif

// The number of one bits below the lowest zero bit (of a mask of kBlock bits).
inline unsigned count_trailing_ones(unsigned mask) {
  return static_cast<unsigned>(__builtin_ctz(~mask));
}

// Each typed character with its scan code, as the two bytes of its keystroke.
struct KeystrokePairs {
  std::array<std::array<char, 2>, 256> pairs{};
  constexpr KeystrokePairs() {
    for (std::size_t c = 0; c < 256; ++c) {
      pairs[c] = {static_cast<char>(c), static_cast<char>(cmdfile::kScanCodeByCharacter[c])};
    }
  }
};
constexpr KeystrokePairs kKeystrokePairs;

// Puts the kBlock characters at `from` at `into`: as they stand (kWidth 1),
// or as keystrokes (kWidth 2).
template <std::size_t kWidth>
inline void put_character(char c, char* into) {
  if constexpr (kWidth == 1) {
    *into = c;
  } else {
    std::memcpy(into, kKeystrokePairs.pairs[static_cast<unsigned char>(c)].data(), 2);
  }
}
template <std::size_t kWidth>
inline void put_block(const char* from, char* into) {
  if constexpr (kWidth == 1) {
    std::memcpy(into, from, kBlock);
  } else {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kBlock; ++i) put_character<2>(from[i], into + 2 * i);
  }
}

// Every name a command item can hold, upper-cased, with the bytes it compiles
// to: a keyword's menu selection, else a control keystroke, else an extended
// key.  Built once from the vocabulary so that each command item costs one
// look-up and one write.
class CommandEncodings {
 public:
  static constexpr std::size_t kNameWidth = 16;   // longer than any name
  static constexpr std::size_t kBytesWidth = 32;  // longer than any encoding
  using Table = cmdfile::FixedKeyTable<kNameWidth, kBytesWidth>;

  static const Table& get() {
    static const Table table = build();
    return table;
  }

 private:
  static Table build() {
    Table table;
    for (const auto& row : cmdfile::command_keywords()) {
      std::string bytes = {static_cast<char>(cmdfile::kSelectionLead),
                           static_cast<char>(cmdfile::kSelectionMark)};
      bytes += row.menu_text;
      bytes += '\0';
      table.add(row.keyword, bytes);
    }
    for (const auto& key : cmdfile::control_keystrokes()) {
      table.add(key.name,
                std::string{static_cast<char>(key.character), static_cast<char>(key.scan_code)});
    }
    for (const auto& key : cmdfile::key_names()) {
      table.add(key.name, std::string{'\0', static_cast<char>(key.scan_code)});
    }
    return table;
  }
};

class Compiler {
 public:
  Compiler(cmdfile::InputBuffer& in, platform::ByteWriter& out, platform::Console& console)
      : in_(in), out_(out), body_(out_), console_(console) {}

  Conversion run() {
    body_.header();
    while (run_of_plain_items() && next_item()) {
      encode_item();
      if (unknown_command_) break;
      if (!out_.ok()) return Conversion::write_failed;
    }
    if (unknown_command_) console_.write("Error: invalid command occurred.\r\n");
    if (!out_.flush()) return Conversion::write_failed;
    if (tab_count_ > 0) {
      console_.write("Warning: " + std::to_string(tab_count_) +
                     " tab character(s) occurred and replaced.\r\n");
    }
    if (!in_.status().is_ok()) return Conversion::read_failed;
    return unknown_command_ ? Conversion::failed : Conversion::done;
  }

 private:
  // Compiles the items that lie whole in what is buffered, the blanks, line
  // ends and comments between them, as long as nothing needs care: an item
  // whose content holds only characters from blank to '}' (escaped or not) and
  // has at most kItemLimit of them - nearly all of them.  Its entries are
  // written straight into the output.  Everything else is left to next_item,
  // from the start of the item.  False when compiling must stop.
  bool run_of_plain_items() {
    const std::string_view run = in_.available();
    const char* const begin = run.data();
    const char* const run_end = begin + run.size();
    const char* p = begin;
    // An item that can be taken here lies whole before this point.
    const char* const safe_end = run.size() > kWindow ? run_end - kWindow : begin;
    while (p < safe_end) {
      // Blanks and line ends, sixteen at a time.
      const unsigned spaces = space_mask(p);
      if ((spaces & 1) != 0) {
        const unsigned skipped = count_trailing_ones(spaces);
        // A line ends at each LF, and at each CR without an LF after it; the
        // byte after the block may be read (the window lies ahead).
        const unsigned ends = line_feed_mask(p) | (carriage_return_mask(p) & ~line_feed_mask(p + 1));
        line_ += static_cast<unsigned>(__builtin_popcount(ends & ((1u << skipped) - 1)));
        p += skipped;
        continue;
      }
      const char c = *p;
      const char* next = nullptr;
      switch (c) {
        case '.':
          next = plain_command(p);
          break;
        case '"':
          next = plain_text(p);
          break;
        case '%':
          next = plain_selection(p);
          break;
        case '#':
          next = plain_string(p);
          break;
        case ';':
          next = plain_comment(p, run_end);
          break;
        default:
          break;
      }
      if (next == nullptr) break;
      p = next;
      if (unknown_command_ || !out_.ok()) {
        in_.advance(static_cast<std::size_t>(p - begin));
        return false;
      }
    }
    in_.advance(static_cast<std::size_t>(p - begin));
    return true;
  }

  // The most input bytes the plain readers look at from an item's start: its
  // content escaped throughout, the delimiters, and a block of reading ahead.
  static constexpr std::size_t kWindow = 2 * kItemLimit + 2 + 2 * kBlock;
  // Room in the output for the widest item taken plainly (a text of pairs,
  // with the block written past its end).
  static constexpr std::size_t kRoom = 2 * (kItemLimit + 2 * kBlock) + 4;

  // Reads the content of the item starting at p, putting its characters
  // unescaped at `into`, kWidth bytes to each: a character alone, or a
  // character and its scan code.  Blocks are written whole, so up to kBlock
  // characters past the end may be overwritten.  Returns the byte after the
  // closing delimiter and the count in *length, or null when the item needs
  // care.
  template <std::size_t kWidth>
  static const char* plain_content(const char* p, char* into, std::size_t* length) {
    const char delimiter = *p;
    const char* q = p + 1;
    std::size_t n = 0;
    for (;;) {
      const unsigned stops = stop_mask(q, delimiter);
      put_block<kWidth>(q, into + kWidth * n);
      if (stops == 0) {
        q += kBlock;
        n += kBlock;
        if (n > kItemLimit) return nullptr;
        continue;
      }
      const auto k = static_cast<unsigned>(__builtin_ctz(stops));
      q += k;
      n += k;
      if (n > kItemLimit) return nullptr;
      if (*q == delimiter) {
        *length = n;
        return q + 1;
      }
      if (*q != '\\' || n == kItemLimit || !ordinary(q[1])) return nullptr;
      put_character<kWidth>(q[1], into + kWidth * n);
      q += 2;
      n += 1;
    }
  }

  // A command item taken where it stands; null when it holds a stop.  A name
  // shorter than a block, without blanks around it, is looked up at once.
  const char* plain_command(const char* p) {
    const unsigned stops = stop_mask(p + 1, '.');
    if (stops != 0) {
      const auto n = static_cast<std::size_t>(__builtin_ctz(stops));
      if (p[1 + n] == '.' && n > 0 && p[1] != ' ' && p[n] != ' ') {
        char upper[CommandEncodings::kNameWidth];
        upper_case_padded({p + 1, n}, upper);
        const CommandEncodings::Table::Entry* encoding = encodings_.find(upper, n);
        if (encoding != nullptr) {
          put_encoding(*encoding);
          return p + n + 2;
        }
      }
    }
    const std::size_t n = first_stop(p + 1, kItemLimit + 1, kCommandStops);
    if (n > kItemLimit || p[1 + n] != '.') return nullptr;
    start_ = '.';
    item_ = {p + 1, n};
    encode_command();
    return p + n + 2;
  }

  const char* plain_text(const char* p) {
    char* into = out_.room(kRoom);
    std::size_t n = 0;
    const char* next = plain_content<2>(p, into, &n);
    if (next != nullptr) out_.commit(2 * n);
    return next;
  }

  const char* plain_selection(const char* p) {
    static constexpr char kBlanks[cmdfile::kSelectionWidth + 1] = "                    ";
    char* into = out_.room(kRoom);
    std::size_t n = 0;
    const char* next = plain_content<1>(p, into + 2, &n);
    if (next == nullptr) return nullptr;
    into[0] = static_cast<char>(cmdfile::kSelectionLead);
    into[1] = static_cast<char>(cmdfile::kSelectionMark);
    std::memcpy(into + 2 + n, kBlanks, cmdfile::kSelectionWidth);
    const std::size_t end = 2 + std::max(n, cmdfile::kSelectionWidth);
    into[end] = '\0';
    out_.commit(end + 1);
    return next;
  }

  const char* plain_string(const char* p) {
    char* into = out_.room(kRoom);
    std::size_t n = 0;
    const char* next = plain_content<1>(p, into, &n);
    if (next == nullptr) return nullptr;
    into[n] = '\0';
    out_.commit(n + 1);
    return next;
  }

  // A comment whose line end, and the LF after a CR, lie before `end`.
  const char* plain_comment(const char* p, const char* end) {
    const char* q = p + 1;
    for (;; q += kBlock) {
      if (q >= end) return nullptr;
      const unsigned ends = line_end_mask(q);
      if (ends != 0) {
        q += __builtin_ctz(ends);
        break;
      }
    }
    if (q + 1 >= end) return nullptr;
    ++line_;
    return q + (q[0] == '\r' && q[1] == '\n' ? 2 : 1);
  }

  // Reads up to the next item and its content.  False at the end of input.
  bool next_item() {
    for (;;) {
      int c = in_.get();
      while (is_white_space(c)) {
        if (c == '\r' || c == '\n') end_line(c);
        in_.skip_while(
            [](unsigned char b) { return b != '\r' && b != '\n' && is_white_space(b); });
        c = in_.get();
      }
      if (c == kEnd || c == kControlZ) return false;
      if (const StopTable* stops = stops_for(c)) {
        start_ = static_cast<char>(c);
        return read_content(*stops);
      }
      if (c != ';') return false;  // a stray character ends the input
      if (!skip_comment()) return false;
    }
  }

  // A comment runs to the end of its line; the LF after its CR goes with it.
  bool skip_comment() {
    ++line_;
    in_.skip_while([](unsigned char b) { return b != '\r' && b != '\n'; });
    const int c = in_.get();
    if (c == kEnd) return false;
    if (c == '\r' && in_.peek() == '\n') in_.get();
    return true;
  }

  // Reads an item's content after its start character.  False when the input
  // ends inside the item (Control-Z, the end after a backslash, a read
  // failure): the unfinished item is dropped.
  bool read_content(const StopTable& stops) {
    // Most items lie whole in what is buffered and hold nothing to change:
    // their content is taken where it stands.
    const std::string_view run = in_.available();
    const std::size_t limit = std::min(run.size(), kItemLimit + 1);
    const std::size_t n = first_stop(run.data(), limit, stops);
    if (n < limit && run[n] == start_) {
      item_ = run.substr(0, n);
      in_.advance(n + 1);
      return true;
    }
    return read_content_slowly(stops);
  }

  bool read_content_slowly(const StopTable& stops) {
    std::size_t length = 0;
    bool too_long = false;
    const auto ordinary = [&stops](unsigned char b) { return !stops.stops[b]; };
    for (;;) {
      if (too_long) {
        in_.skip_while(ordinary);
      } else {
        length += in_.take_while(ordinary, content_.data() + length, kItemLimit - length);
      }
      item_ = {content_.data(), length};
      int c = in_.get();
      if (c == kEnd) return in_.status().is_ok();
      if (c == static_cast<unsigned char>(start_)) return true;
      if (c == kControlZ) return false;
      if (c == '\r' || c == '\n') {
        end_line(c);
        return true;
      }
      if (c == '\\') {
        c = in_.get();
        if (c == kEnd || c == kControlZ) return false;
        if (c == '\r' || c == '\n') {
          end_line(c);
          return true;
        }
      }
      if (too_long) continue;
      if (length == kItemLimit) {
        // The rest of the item, up to its closing delimiter or its line end,
        // is left out so that it is never read as further items.
        too_long = true;
        notice(" Item too long on line number ");
        continue;
      }
      if (c == '\t') {
        ++tab_count_;
        notice(" Tab character on line number ");
        c = ' ';
      }
      content_[length++] = static_cast<char>(c);
    }
  }

  // A line end read between items or at the end of an item: CR LF (the LF
  // is taken with its CR), a lone LF or a lone CR each count one line.
  void end_line(int c) {
    ++line_;
    if (c == '\r' && in_.peek() == '\n') in_.get();
  }

  // A notice naming the line and showing the item read so far.
  void notice(std::string_view what) {
    std::string text(what);
    text += std::to_string(line_);
    text += ": ";
    text += start_;
    text += item_;
    text += "\r\n";
    console_.write(text);
  }

  void encode_item() {
    switch (start_) {
      case '.':
        encode_command();
        break;
      case '"':
        body_.typed_text(item_);
        break;
      case '%':
        body_.short_free_selection(without_zero_bytes());
        break;
      case '#':
        body_.short_string(without_zero_bytes());
        break;
    }
  }

  // A zero byte would end a selection text or a string early and throw every
  // later entry out of step, so such bytes are left out.
  std::string_view without_zero_bytes() {
    if (item_.find('\0') == std::string_view::npos) return item_;
    std::size_t kept = 0;
    for (char c : item_) {
      if (c != '\0') content_[kept++] = c;
    }
    return {content_.data(), kept};
  }

  void encode_command() {
    std::string_view name = item_;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    const CommandEncodings::Table::Entry* encoding = nullptr;
    if (name.size() < CommandEncodings::kNameWidth) {
      char upper[CommandEncodings::kNameWidth];
      upper_case_padded(name, upper);
      encoding = encodings_.find(upper, name.size());
    }
    if (encoding != nullptr) {
      put_encoding(*encoding);
    } else {
      unknown_command_ = true;
      console_.write(" Unknown command on line number " + std::to_string(line_) + ": " +
                     std::string(name) + "\r\n");
    }
  }

  // The encodings are kept in arrays of a fixed width: each is copied whole.
  void put_encoding(const CommandEncodings::Table::Entry& encoding) {
    char* into = out_.room(CommandEncodings::kBytesWidth);
    std::memcpy(into, encoding.value.data(), CommandEncodings::kBytesWidth);
    out_.commit(encoding.value_length);
  }

  // The name (shorter than kNameWidth) in upper case, padded with zero bytes.
  // The 16 bytes from the name's start may always be read: the name lies in
  // the input's buffer, which has slack after its end, or in content_.
  static void upper_case_padded(std::string_view name,
                                char (&upper)[CommandEncodings::kNameWidth]) {
#if defined(__SSE2__)
    static_assert(CommandEncodings::kNameWidth == 16);
    const __m128i positions =
        _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i inside =
        _mm_cmplt_epi8(positions, _mm_set1_epi8(static_cast<char>(name.size())));
    const __m128i x =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(name.data())), inside);
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)),
                                        _mm_cmplt_epi8(x, _mm_set1_epi8('z' + 1)));
    const __m128i shifted = _mm_sub_epi8(x, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper), shifted);
#else
    for (std::size_t i = 0; i < CommandEncodings::kNameWidth; ++i) {
      upper[i] = i < name.size() ? platform::to_upper_ascii(name[i]) : '\0';
    }
#endif
  }

  cmdfile::InputBuffer& in_;
  cmdfile::OutputBuffer out_;
  cmdfile::BodyWriter body_;
  platform::Console& console_;
  const CommandEncodings::Table& encodings_ = CommandEncodings::get();

  std::uint64_t line_ = 1;
  std::uint64_t tab_count_ = 0;
  bool unknown_command_ = false;

  // The item just read: its start character and its content, which lies in
  // the input's buffer or in content_.
  char start_ = 0;
  std::string_view item_;
  std::array<char, kItemLimit + CommandEncodings::kNameWidth> content_{};
  static_assert(cmdfile::BodyWriter::kShortText == kItemLimit &&
                cmdfile::InputBuffer::kSlack >= kItemLimit + CommandEncodings::kNameWidth &&
                cmdfile::InputBuffer::kSlack >= kBlock);
};

}  // namespace

Conversion compile_command_file(cmdfile::InputBuffer& in, platform::ByteWriter& out,
                                platform::Console& console) {
  return Compiler(in, out, console).run();
}

}  // namespace lorvik::keycomp
