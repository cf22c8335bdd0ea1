// The compiler and the lister over bytes in memory, for the fuzz targets.
#pragma once

#include <string>

#include "cmdfile/memory_files.h"
#include "keycomp/compiler.h"
#include "keycomp/lister.h"

namespace lorvik::keycomp::fuzzing {

struct Result {
  std::string output;
  Conversion conversion;
};

template <typename Convert>
Result convert(const std::string& input, Convert convert_file) {
  lorvik::testing::MemoryReadable in_file(input);
  lorvik::testing::MemoryWritable out_file;
  platform::StringConsole console;
  Conversion conversion;
  {
    cmdfile::InputBuffer in(in_file, 512);
    platform::ByteWriter out(out_file, 512);
    conversion = convert_file(in, out, console);
    if (!out.finish().is_ok()) conversion = Conversion::write_failed;
  }
  return {out_file.bytes(), conversion};
}

inline Result compile(const std::string& text) { return convert(text, compile_command_file); }
inline Result list(const std::string& compiled) { return convert(compiled, list_command_file); }

// Stops the run with a report the fuzzer keeps.
[[noreturn]] inline void fail() { __builtin_trap(); }

}  // namespace lorvik::keycomp::fuzzing
