#include "cmdfile/text_writer.h"

namespace lorvik::cmdfile {

std::size_t escaped_length(char delimiter, std::string_view text) {
  std::size_t length = text.size();
  for (char c : text) {
    if (needs_escape(delimiter, c)) ++length;
  }
  return length;
}

void append_escaped(std::string& out, char delimiter, std::string_view text) {
  for (char c : text) {
    if (needs_escape(delimiter, c)) out.push_back('\\');
    out.push_back(c);
  }
}

void append_token(std::string& out, char delimiter, std::string_view text) {
  const std::size_t old_size = out.size();
  out.resize(old_size + 2 * text.size() + 2);
  char* p = out.data() + old_size;
  *p++ = delimiter;
  for (char c : text) {
    if (needs_escape(delimiter, c)) *p++ = '\\';
    *p++ = c;
  }
  *p++ = delimiter;
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void write_token(platform::ByteWriter& out, char delimiter, std::string_view text) {
  out.put(delimiter);
  for (char c : text) {
    if (needs_escape(delimiter, c)) out.put('\\');
    out.put(c);
  }
  out.put(delimiter);
}

}  // namespace lorvik::cmdfile
