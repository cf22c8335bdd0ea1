/*
 * Escapes text into tokens, either at the end of a string, in worst-case room cut back afterwards,
 * or straight to a ByteWriter with no string between.
 */
#include "cmdfile/text_writer.h"

namespace lorvik::cmdfile {

void append_escaped(std::string& out, char delimiter, std::string_view text) {
  const std::size_t old_size = out.size();
  // This may move the bytes of `out`, so `text` must not be a view into it.
  out.resize(old_size + 2 * text.size());
  char* end = put_escaped(out.data() + old_size, delimiter, text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void append_token(std::string& out, char delimiter, std::string_view text) {
  const std::size_t old_size = out.size();
  // Room for a backslash before every character and for both delimiters: a.b closed by '.' gets 8
  // bytes and keeps 6.
  out.resize(old_size + 2 * text.size() + 2);
  char* p = out.data() + old_size;
  *p++ = delimiter;
  p = put_escaped(p, delimiter, text);
  *p++ = delimiter;
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void write_token(platform::ByteWriter& out, char delimiter, std::string_view text) {
  out.put(delimiter);
  // Each escaped character adds one to the length, so equal lengths mean there is none.
  if (escaped_length(delimiter, text) == text.size()) {
    // Nothing to escape: the text goes in whole.
    out.write(text);
    out.put(delimiter);
    return;
  }
  for (char c : text) {
    if (needs_escape(delimiter, c)) out.put('\\');
    out.put(c);
  }
  out.put(delimiter);
}

}  // namespace lorvik::cmdfile
