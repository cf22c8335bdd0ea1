// Any bytes as a text command file: the compiler must neither crash nor write
// anything but a compiled command file, and its output must list cleanly.
#include <cstddef>
#include <cstdint>

#include "convert_in_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvik::keycomp;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const fuzzing::Result compiled = fuzzing::compile(text);
  if (compiled.conversion == Conversion::write_failed ||
      compiled.conversion == Conversion::read_failed ||
      compiled.output.compare(0, 8, "lkc4.0\r\n") != 0) {
    fuzzing::fail();
  }
  // The most one input character can grow to: "%" alone becomes 23 bytes.
  if (compiled.output.size() > 8 + 23 * size) fuzzing::fail();
  const fuzzing::Result listed = fuzzing::list(compiled.output);
  if (listed.conversion != Conversion::done || listed.output.empty() ||
      listed.output.back() != '\x1A') {
    fuzzing::fail();
  }
  return 0;
}
