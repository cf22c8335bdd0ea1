// Tokens of text command files.  A token is its delimiter ('.', '"', '%' or
// '#'), its text, and the delimiter again; inside the text each occurrence of
// the delimiter and each backslash is preceded by a backslash, and nothing else
// is changed.  Every writer of text command files goes through these routines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/byte_io.h"

namespace lorvik::cmdfile {

// Whether `c` takes a backslash before it in a token closed by `delimiter`.
inline bool needs_escape(char delimiter, char c) { return c == delimiter || c == '\\'; }

// The length of `text` once escaped for a token closed by `delimiter`.
std::size_t escaped_length(char delimiter, std::string_view text);

// Appends `text` escaped for `delimiter`, without the delimiters.
void append_escaped(std::string& out, char delimiter, std::string_view text);

// Appends the whole token: delimiter, escaped text, delimiter.
void append_token(std::string& out, char delimiter, std::string_view text);

// Writes the whole token to `out`.
void write_token(platform::ByteWriter& out, char delimiter, std::string_view text);

}  // namespace lorvik::cmdfile
