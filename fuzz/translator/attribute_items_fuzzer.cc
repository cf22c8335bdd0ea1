// The typed form of stored attribute values from any bytes: the first byte
// picks the kind, the rest (at most 255 bytes) is the value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "translator/file_definition.h"

using namespace lorvik;
using dictionary::AttributeKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr AttributeKind kKinds[] = {AttributeKind::default_value, AttributeKind::value_list,
                                      AttributeKind::range_list, AttributeKind::character_list};
  const AttributeKind kind = kKinds[data[0] % 4];
  const std::span<const std::uint8_t> value(data + 1, std::min<std::size_t>(size - 1, 255));
  const std::string items = translator::attribute_value_items(kind, value);
  switch (kind) {
    case AttributeKind::default_value:
      // Written unchanged.
      if (items != std::string(value.begin(), value.end())) std::abort();
      break;
    case AttributeKind::value_list:
    case AttributeKind::range_list:
      // Every value is quoted: quotes come in pairs.
      if (std::count(items.begin(), items.end(), '\'') % 2 != 0) std::abort();
      break;
    default:
      // A character list never grows by more than its separators and "..".
      if (items.size() > 2 * value.size()) std::abort();
      break;
  }
  return 0;
}
