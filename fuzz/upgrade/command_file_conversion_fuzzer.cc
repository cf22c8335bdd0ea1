// Any bytes as a release 2 compiled command file for UPGRADE's command file
// conversion.  The first byte: bit 0 puts the header line "lkc2.0" before
// the rest, the other bits choose a disk that fills after that many bytes
// times 64 (0: no limit).  A file either converts into one that begins with
// the release 4 header, or stays byte for byte as it was; nothing else is
// left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "conversion_harness.h"
#include "upgrade/command_file_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvik;
  if (size == 0) return 0;
  std::string input;
  if ((data[0] & 1) != 0) input.append("lkc2.0\r\n");
  input.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::uint64_t budget = (data[0] >> 1) == 0 ? ~std::uint64_t{0} : (data[0] >> 1) * 64u;
  std::string output;
  const upgrade::Outcome outcome = fuzzing::check_conversion(
      input, budget,
      [](upgrade::Session& s, const upgrade::ReplacementTable& t, const std::string& p) {
        return upgrade::convert_command_file(s, t, p);
      },
      &output);
  if (outcome == upgrade::Outcome::converted && output.compare(0, 8, "lkc4.0\r\n") != 0) {
    std::abort();
  }
  return 0;
}
