// Any bytes as a release 2 layout for UPGRADE's layout conversion.  The
// first byte: bit 0 puts the release 2 header before the rest (so that the
// items are reached without a seed corpus), the other bits choose a disk
// that fills after that many bytes times 8 (0: no limit).  A layout either
// converts into a release 4.2 file that DEFTRANS's reading takes whole, or
// stays byte for byte as it was; nothing else is left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmdfile/memory_files.h"
#include "conversion_harness.h"
#include "layoutfile/layout_reader.h"
#include "upgrade/layout_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvik;
  if (size == 0) return 0;
  std::string input;
  if ((data[0] & 1) != 0) input.append("\xFF\xFFlyt2.0", 8).push_back('\0');
  input.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::uint64_t budget = (data[0] >> 1) == 0 ? ~std::uint64_t{0} : (data[0] >> 1) * 8u;
  std::string output;
  const upgrade::Outcome outcome = fuzzing::check_conversion(
      input, budget,
      [](upgrade::Session& s, const upgrade::ReplacementTable& t, const std::string& p) {
        return upgrade::convert_layout(s, t, p);
      },
      &output);
  if (outcome == upgrade::Outcome::converted) {
    testing::MemoryReadable in(output);
    layoutfile::Layout layout;
    if (!layoutfile::read_layout(in, layoutfile::Release2Reading::deftrans, &layout).ok() ||
        layout.frame.form != layoutfile::Form::release_4_2) {
      std::abort();
    }
  }
  return 0;
}
