// The fuzzer's bytes choose the items of a text command file; its compiled
// form, listed and compiled again, must come back byte for byte.
#include <cstddef>
#include <cstdint>

#include "convert_in_memory.h"
#include "keycomp/item_generator.h"

namespace {

class BytesChoices final : public lorvik::keycomp::testing::ChoiceSource {
 public:
  BytesChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // A choice among one or none uses no input. Otherwise bytes are read high byte first, one for n
  // up to 256, two up to 65536: n = 300 with bytes 1 and 45 gives 301, so 1.
  std::size_t pick(std::size_t n) override {
    if (n <= 1) return 0;
    std::size_t value = 0;
    for (std::size_t range = 1; range < n; range <<= 8) {
      // Past the end of the input, zeros stand in, so a short input still yields a choice below n.
      value = (value << 8) | (pos_ < size_ ? data_[pos_++] : 0);
    }
    return value % n;
  }

 private:
  // Borrowed from the fuzzer, so valid only during the call.
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvik::keycomp;
  BytesChoices choices(data, size);
  const std::string text = testing::generate_command_file(choices, 200);
  const fuzzing::Result compiled = fuzzing::compile(text);
  if (compiled.conversion != Conversion::done) fuzzing::fail();
  const fuzzing::Result listed = fuzzing::list(compiled.output);
  if (listed.conversion != Conversion::done) fuzzing::fail();
  const fuzzing::Result again = fuzzing::compile(listed.output);
  // Only the compiled forms are compared; the listed text may differ from the generated one.
  if (again.conversion != Conversion::done || again.output != compiled.output) fuzzing::fail();
  return 0;
}
