// DEFTRANS's command line from any command tail: split by its rule, then
// checked.  Whatever it accepts keeps the names within their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/command_tail.h"
#include "translator/command_line.h"

using namespace lorvik;

namespace {

// The length test must come first: with text shorter than end the subtraction would wrap round and
// substr would throw.
bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  const auto parameters = platform::split_command_tail(tail, platform::TailRule::backslash_escapes);
  const auto settings = translator::parse_command_line(parameters);
  if (!settings) return 0;
  // An accepted tail has 1 to 5 parameters; accepting none, or 6, aborts.
  if (parameters.empty() || parameters.size() > 5) std::abort();
  if (settings->name.empty() || settings->name.size() > translator::kMaxNameLength) std::abort();
  if (settings->output_file.size() > translator::kMaxNameLength) std::abort();
  if (!ends_with(settings->output_file, ".lka")) std::abort();
  // The name's ending is checked only for a layout whose lists() is false; in the other cases any
  // ending passes here. The output file has no such exception: its ending is required for both
  // kinds and counts towards kMaxNameLength.
  if (settings->kind == translator::Kind::layout && !settings->lists() &&
      !ends_with(settings->name, ".lyt")) {
    std::abort();
  }
  if (settings->owner("default").size() > translator::kMaxOwnerLength) std::abort();
  return 0;
}
