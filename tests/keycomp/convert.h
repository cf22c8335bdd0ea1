// Runs the compiler or the lister in memory for tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>

#include "cmdfile/memory_files.h"
#include "keycomp/compiler.h"
#include "keycomp/lister.h"

namespace lorvik::keycomp {

struct Converted {
  std::string output;
  std::string console;
  Conversion result;
};

// Converts in memory through an input buffer of the given size; reading fails
// after `fail_after` bytes when that is given.
template <typename Convert>
Converted convert(const std::string& input_bytes, std::size_t buffer_size, Convert convert_file,
                  std::size_t fail_after = std::numeric_limits<std::size_t>::max()) {
  lorvik::testing::MemoryReadable input(input_bytes, fail_after);
  lorvik::testing::MemoryWritable output;
  platform::StringConsole console;
  Conversion result;
  {
    cmdfile::InputBuffer in(input, buffer_size);
    platform::ByteWriter out(output, 11);
    result = convert_file(in, out, console);
    if (!out.finish().is_ok()) result = Conversion::write_failed;
  }
  return {output.bytes(), console.output(), result};
}

// Converts with a large input buffer, where most of the input lies in it at
// once, and again with a tiny one, where every item and entry crosses a
// buffer boundary; both must give the same.
template <typename Convert>
Converted convert_both_ways(const std::string& input_bytes, Convert convert_file) {
  Converted large = convert(input_bytes, 64 * 1024, convert_file);
  const Converted tiny = convert(input_bytes, 7, convert_file);
  EXPECT_EQ(large.output, tiny.output);
  EXPECT_EQ(large.console, tiny.console);
  EXPECT_EQ(large.result, tiny.result);
  return large;
}

inline Converted compile_text(const std::string& text) {
  return convert_both_ways(text, compile_command_file);
}

inline Converted list_compiled(const std::string& compiled) {
  return convert_both_ways(compiled, list_command_file);
}

// Bytes given by their values.
inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

inline const std::string kHeader = "lkc4.0\r\n";

// A menu selection of exactly this text.
inline std::string selection(const std::string& text) {
  return bytes({0x0D, 0xFF}) + text + '\0';
}

inline const char* conversion_name(Conversion c) {
  switch (c) {
    case Conversion::done: return "done";
    case Conversion::failed: return "failed";
    case Conversion::write_failed: return "write_failed";
    case Conversion::read_failed: return "read_failed";
  }
  return "?";
}

}  // namespace lorvik::keycomp
