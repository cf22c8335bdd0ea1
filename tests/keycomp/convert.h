// Runs the compiler or the lister in memory for tests.
#pragma once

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

inline Converted compile_text(const std::string& text) {
  lorvik::testing::MemoryReadable input(text);
  lorvik::testing::MemoryWritable output;
  platform::StringConsole console;
  Conversion result;
  {
    platform::ByteReader in(input, 7);
    platform::ByteWriter out(output, 11);
    result = compile_command_file(in, out, console);
    if (!out.finish().is_ok()) result = Conversion::write_failed;
  }
  return {output.bytes(), console.output(), result};
}

inline Converted list_compiled(const std::string& compiled) {
  lorvik::testing::MemoryReadable input(compiled);
  lorvik::testing::MemoryWritable output;
  platform::StringConsole console;
  Conversion result;
  {
    platform::ByteReader in(input, 7);
    platform::ByteWriter out(output, 11);
    result = list_command_file(in, out, console);
    if (!out.finish().is_ok()) result = Conversion::write_failed;
  }
  return {output.bytes(), console.output(), result};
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
