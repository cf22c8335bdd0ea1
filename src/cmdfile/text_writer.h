// Tokens of text command files.  A token is its delimiter ('.', '"', '%' or
// '#'), its text, and the delimiter again; inside the text each occurrence of
// the delimiter and each backslash is preceded by a backslash, and nothing else
// is changed.  Every writer of text command files goes through these routines.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/byte_io.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvik::cmdfile {

// The most characters (escapes counted once) the compiler reads into one
// item; a writer keeps every item within it.
inline constexpr std::size_t kItemContentLimit = 80;

// Bytes that no item can carry as written: a CR or LF ends the item and what
// follows is read as further items, a TAB is read as a blank, a Control-Z
// ends the input.  The compiler never puts them into a selection or string.
inline bool breaks_item(char c) { return c == '\r' || c == '\n' || c == '\t' || c == '\x1A'; }
// Control characters (below 0x20) and DEL: the translator leaves them out of
// every stored text it writes (the compiler would not type them anyway).
inline bool is_control_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// Whether `text` holds a byte of the kind, and `text` without such bytes.
template <typename Kind>
bool holds_any(std::string_view text, Kind kind) {
  for (char c : text) {
    if (kind(c)) return true;
  }
  return false;
}
template <typename Kind>
std::string without(std::string_view text, Kind kind) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (!kind(c)) kept.push_back(c);
  }
  return kept;
}

// Whether `c` takes a backslash before it in a token closed by `delimiter`.
inline bool needs_escape(char delimiter, char c) { return c == delimiter || c == '\\'; }

#if defined(__SSE2__)
// One bit for each of the sixteen characters at `p` that takes a backslash.
inline unsigned escape_hits(const char* p, char delimiter) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
      _mm_cmpeq_epi8(x, _mm_set1_epi8(delimiter)), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')))));
}
#endif

// The length of `text` once escaped for a token closed by `delimiter`.
inline std::size_t escaped_length(char delimiter, std::string_view text) {
  std::size_t length = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen characters at a time: count those that take a backslash.
  for (; i + 16 <= text.size(); i += 16) {
    length += static_cast<std::size_t>(std::popcount(escape_hits(text.data() + i, delimiter)));
  }
#endif
  for (; i < text.size(); ++i) length += needs_escape(delimiter, text[i]) ? 1 : 0;
  return length;
}

// The same for a text after whose end at least 16 more bytes may be read
// (their values mean nothing): the last characters are counted in one block.
inline std::size_t escaped_length_roomy(char delimiter, std::string_view text) {
#if defined(__SSE2__)
  std::size_t length = text.size();
  for (std::size_t i = 0; i < text.size(); i += 16) {
    unsigned hits = escape_hits(text.data() + i, delimiter);
    if (text.size() - i < 16) hits &= (1u << (text.size() - i)) - 1;
    length += static_cast<std::size_t>(std::popcount(hits));
  }
  return length;
#else
  return escaped_length(delimiter, text);
#endif
}

// Puts `text` escaped for `delimiter`, without the delimiters, at `into`,
// which has room for escaped_length bytes (twice the text always suffices);
// returns the end of what was put.
inline char* put_escaped(char* into, char delimiter, std::string_view text) {
  for (char c : text) {
    *into = '\\';
    into += needs_escape(delimiter, c) ? 1 : 0;
    *into++ = c;
  }
  return into;
}

// The same for a text after whose end at least 16 more bytes may be read,
// into room for 16 bytes more than the escaped text: blocks of sixteen
// characters with nothing to escape are copied whole.
inline char* put_escaped_roomy(char* into, char delimiter, std::string_view text) {
#if defined(__SSE2__)
  for (std::size_t i = 0; i < text.size(); i += 16) {
    const std::size_t n = text.size() - i < 16 ? text.size() - i : 16;
    unsigned hits = escape_hits(text.data() + i, delimiter);
    if (n < 16) hits &= (1u << n) - 1;
    if (hits == 0) {
      std::memcpy(into, text.data() + i, 16);
      into += n;
    } else {
      into = put_escaped(into, delimiter, text.substr(i, n));
    }
  }
  return into;
#else
  return put_escaped(into, delimiter, text);
#endif
}

// Appends `text` escaped for `delimiter`, without the delimiters.
void append_escaped(std::string& out, char delimiter, std::string_view text);

// Appends the whole token: delimiter, escaped text, delimiter.
void append_token(std::string& out, char delimiter, std::string_view text);

// Writes the whole token to `out`.
void write_token(platform::ByteWriter& out, char delimiter, std::string_view text);

}  // namespace lorvik::cmdfile
