// Any bytes as a compiled command file: the lister must neither crash nor
// lose its footing, and what it writes must compile.
#include <cstddef>
#include <cstdint>

#include "convert_in_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvik::keycomp;
  const std::string compiled(reinterpret_cast<const char*>(data), size);
  const fuzzing::Result listed = fuzzing::list(compiled);
  if (listed.conversion == Conversion::write_failed ||
      listed.conversion == Conversion::read_failed) {
    fuzzing::fail();
  }
  if (listed.conversion == Conversion::done) {
    if (listed.output.empty() || listed.output.back() != '\x1A') fuzzing::fail();
    const fuzzing::Result again = fuzzing::compile(listed.output);
    if (again.conversion == Conversion::write_failed ||
        again.conversion == Conversion::read_failed) {
      fuzzing::fail();
    }
  } else if (!listed.output.empty()) {
    fuzzing::fail();
  }
  return 0;
}
