/*
 * Writes and reads the body of a compiled command file, and checks its header line. The body is a
 * run of two-byte pairs, character and scan code, mixed with zero-terminated texts that carry no
 * type of their own: what came before decides whether the next bytes are a pair or a text. The
 * reader keeps that in strings_due_ and strings_to_end_, so entries must be read in order from the
 * first byte after the header. Runs of plain typed characters take a fast path, and next_slowly
 * handles the entries one by one.
 */
#include "cmdfile/compiled_form.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvik::cmdfile {

void BodyWriter::typed_text(std::string_view text) {
  while (!text.empty()) {
    // Each character becomes two bytes, so half the buffer's size is the longest piece whose pairs
    // fit in one reservation.
    const std::string_view piece = text.substr(0, OutputBuffer::kSize / 2);
    text.remove_prefix(piece.size());
    char* into = out_.room(2 * piece.size());
    // Usually every character can be typed and each pair has its place.
    bool all_typed = true;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const std::uint8_t scan = kScanCodeByCharacter[static_cast<unsigned char>(piece[i])];
      into[2 * i] = piece[i];
      into[2 * i + 1] = static_cast<char>(scan);
      all_typed &= scan != 0;
    }
    if (all_typed) {
      out_.commit(2 * piece.size());
      continue;
    }
    // The second pass starts again at the front of the same reservation and closes the gaps. Of
    // three characters whose middle one has scan code 0, six bytes were reserved and four are
    // committed.
    std::size_t n = 0;
    for (char c : piece) {
      const std::uint8_t scan = kScanCodeByCharacter[static_cast<unsigned char>(c)];
      into[n] = c;
      into[n + 1] = static_cast<char>(scan);
      n += scan == 0 ? 0 : 2;  // a character that cannot be typed is overwritten
    }
    out_.commit(n);
  }
}

// A text longer than width is written whole, without blanks. The padding comes from kBlanks, so
// width must not exceed kSelectionWidth.
void BodyWriter::selection(std::string_view text, std::size_t width) {
  static constexpr char kBlanks[kSelectionWidth + 1] = "                    ";
  const char lead[2] = {static_cast<char>(kSelectionLead), static_cast<char>(kSelectionMark)};
  out_.write({lead, 2});
  out_.write(text);
  if (text.size() < width) out_.write({kBlanks, width - text.size()});
  out_.put('\0');
}

// Copies fixed lengths and lets later writes cover the excess. The text may be at most kShortText
// long, but kShortText bytes must be readable at its start, and width may be at most
// kSelectionWidth. With 5 characters and width 20 the blanks start at offset 7, the zero byte goes
// to offset 22 and 23 bytes are committed.
void BodyWriter::short_selection(std::string_view text, std::size_t width) {
  static constexpr char kBlanks[kSelectionWidth + 1] = "                    ";
  char* into = out_.room(2 + kShortText + kSelectionWidth + 1);
  into[0] = static_cast<char>(kSelectionLead);
  into[1] = static_cast<char>(kSelectionMark);
  std::memcpy(into + 2, text.data(), kShortText);
  std::size_t n = 2 + text.size();
  if (text.size() < width) {
    std::memcpy(into + n, kBlanks, kSelectionWidth);
    n = 2 + width;
  }
  into[n++] = '\0';
  out_.commit(n);
}

// Has the same precondition on text as short_selection; the bytes copied beyond the text are not
// committed.
void BodyWriter::short_string(std::string_view text) {
  char* into = out_.room(kShortText + 1);
  std::memcpy(into, text.data(), kShortText);
  into[text.size()] = '\0';
  out_.commit(text.size() + 1);
}

void BodyWriter::string(std::string_view text) {
  out_.write(text);
  out_.put('\0');
}

HeaderCheck read_header(InputBuffer& in) {
  std::size_t length = 0;
  bool prefix_matches = true;
  for (;;) {
    const int c = in.get();
    if (c == InputBuffer::kEnd) return HeaderCheck::incomplete;
    if (c == '\r' || c == '\n') break;
    if (length < kCompiledHeaderPrefix.size() &&
        c != static_cast<unsigned char>(kCompiledHeaderPrefix[length])) {
      // A mismatch is only noted and the line is read on, so input that ends before a line end is
      // incomplete even if its prefix is wrong.
      prefix_matches = false;
    }
    ++length;
  }
  if (!prefix_matches || length < kCompiledHeaderPrefix.size()) {
    return HeaderCheck::not_command_file;
  }
  // Takes the second byte of the line end without looking at its value, which leaves the input at
  // the body's first byte.
  if (in.get() == InputBuffer::kEnd) return HeaderCheck::incomplete;
  return HeaderCheck::valid;
}

// Reads up to the zero byte, the end of input or text_limit_ characters. With a limit of 4, "abcd"
// and its zero byte are one whole text, while "abcde" gives "abcd" with more set and leaves "e"
// for read_more_text.
void BodyReader::read_text(BodyEntry* entry) {
  std::string& text = entry->storage;
  text.clear();
  entry->more = false;
  entry->cut_by_end = false;
  entry->in_buffer = false;
  for (;;) {
    const std::string_view run = in_.available();
    if (run.empty()) {
      entry->cut_by_end = true;
      break;
    }
    const std::size_t room = text_limit_ - text.size();
    const std::size_t zero = run.substr(0, room).find('\0');
    if (zero != std::string_view::npos) {
      text.append(run.substr(0, zero));
      in_.advance(zero + 1);
      break;
    }
    const std::size_t n = std::min(room, run.size());
    text.append(run.substr(0, n));
    in_.advance(n);
    if (text.size() == text_limit_) {
      // Full: the text goes on unless its zero byte comes right now.
      if (in_.peek() == 0) {
        in_.get();
      } else {
        entry->more = in_.peek() != InputBuffer::kEnd;
        entry->cut_by_end = !entry->more;
      }
      break;
    }
  }
  entry->text = text;
}

std::size_t BodyReader::take_typed_run(char* out, std::size_t max) {
  // While a string is due the next bytes are text, even if they look like pairs.
  if (strings_due_ > 0 || strings_to_end_) return 0;
  const std::string_view run = in_.available();
  // Halving the size leaves an odd last byte unread, for next_slowly to join with its partner.
  const std::size_t pairs = typed_run_at(run.data(), std::min(run.size() / 2, max), out);
  in_.advance(pairs * 2);
  return pairs;
}

// Only the character byte is judged; the scan code is dropped unchecked. Bytes in out beyond the
// returned count may have been overwritten.
std::size_t BodyReader::typed_run_at(const char* start, std::size_t pairs_there, char* out) {
  std::size_t pairs = 0;
#if defined(__SSE2__)
  // Eight pairs at a time: their character bytes are the even ones.
  const __m128i below = _mm_set1_epi8(0x1F);
  const __m128i above = _mm_set1_epi8(0x7F);
  const __m128i line = _mm_set1_epi8(static_cast<char>(0xC4));
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  while (pairs + 8 <= pairs_there) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 2 * pairs));
    // The comparison is signed, so bytes from 0x80 up are negative and fail it; 0x20 to 0x7E pass,
    // and 0xC4 is let in by the equality.
    const __m128i typed = _mm_or_si128(
        _mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmplt_epi8(x, above)), _mm_cmpeq_epi8(x, line));
    // Mask 0x5555 keeps the character bytes' bits. If pair 3 is the first refused, bit 6 is the
    // lowest set and 6 / 2 gives 3.
    const unsigned refused = ~static_cast<unsigned>(_mm_movemask_epi8(typed)) & 0x5555u;
    // The scan codes are masked off first, as the packing would otherwise saturate the 16-bit
    // values.
    const __m128i characters = _mm_packus_epi16(_mm_and_si128(x, low_bytes), low_bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + pairs), characters);
    if (refused != 0) return pairs + static_cast<std::size_t>(__builtin_ctz(refused)) / 2;
    pairs += 8;
  }
#endif
  for (; pairs < pairs_there; ++pairs) {
    const auto c = static_cast<std::uint8_t>(start[2 * pairs]);
    if (!is_typed_character(c)) break;
    out[pairs] = static_cast<char>(c);
  }
  return pairs;
}

// Valid only while entry->more is set, and needed before the next entry is read: otherwise the
// rest of the text would be taken for pairs.
void BodyReader::read_more_text(BodyEntry* entry) { read_text(entry); }

void BodyReader::next_slowly(BodyEntry* entry) {
  entry->text = {};
  entry->more = false;
  entry->cut_by_end = false;
  entry->in_buffer = false;
  if (strings_due_ > 0 || strings_to_end_) {
    // The count drops before the read, so a string that continues through read_more_text still
    // counts once.
    if (strings_due_ > 0) --strings_due_;
    if (in_.peek() == InputBuffer::kEnd) {
      strings_due_ = 0;
      strings_to_end_ = false;
      entry->kind = BodyEntry::Kind::end;
      return;
    }
    entry->kind = BodyEntry::Kind::string;
    read_text(entry);
    return;
  }
  const int first = in_.get();
  const int second = first == InputBuffer::kEnd ? first : in_.get();
  // A single byte left at the end makes no pair and is reported as the end.
  if (second == InputBuffer::kEnd) {
    entry->kind = BodyEntry::Kind::end;
    return;
  }
  entry->first = static_cast<std::uint8_t>(first);
  entry->second = static_cast<std::uint8_t>(second);
  if (first == kSelectionLead && second == kSelectionMark) {
    entry->kind = BodyEntry::Kind::menu_selection;
    read_text(entry);
    return;
  }
  if (first == 0) {
    entry->kind = BodyEntry::Kind::extended_key;
    // One key is followed by a single string, the other turns everything up to the end of input
    // into strings.
    if (second == kFchainScanCode) strings_due_ = 1;
    if (second == kFmenuScanCode) strings_to_end_ = true;
    return;
  }
  entry->kind = BodyEntry::Kind::keystroke;
}

}  // namespace lorvik::cmdfile
