/*
 * Brings an old field name up to date in two stages. convert() first looks for an entry in the
 * rename map through typed_name(); without one it falls back on the replacement table and, if the
 * name is still invalid, on the global character. The name is changed in the caller's own array.
 */
#include "upgrade/field_names.h"

#include <algorithm>
#include <array>

#include "platform/bytes.h"
#include "recman/interface.h"
#include "recman/recman.h"

namespace lorvik::upgrade {

namespace {

// A rename map entry: kind (1 for a field), the old name, the new name.
constexpr std::uint16_t kFieldKind = 1;
constexpr std::size_t kOldNameAt = 2;
constexpr std::size_t kNewNameAt = kOldNameAt + kNameWidth;
constexpr std::size_t kEntryLength = kNewNameAt + kNameWidth;

}  // namespace

bool FieldNames::typed_name(std::span<char, kNameWidth> name) {
  KeyedFile& map = session_.file(Slot::rename_map);
  if (!map.is_open()) return false;
  // The key is laid out as an entry begins: 2 bytes of kind and 20 of old name, 22 in all. A file
  // entry with the same name has kind 0 and does not match.
  std::array<std::uint8_t, kOldNameAt + kNameWidth> key{};
  platform::put_u16(key, 0, kFieldKind);
  std::copy(name.begin(), name.end(), key.begin() + kOldNameAt);
  std::array<std::uint8_t, kEntryLength> entry{};
  std::uint16_t length = kEntryLength;
  if (!session_.call(map, recman::op::get_equal, entry, length, 0, key).ok()) {
    return false;
  }
  std::copy_n(entry.begin() + kNewNameAt, kNameWidth, name.begin());
  return true;
}

bool FieldNames::convert(std::span<char, kNameWidth> name) {
  // A typed name is taken as it is, without the replacement table.
  if (typed_name(name)) return name_is_invalid(name);
  bool invalid = table_.fix_name(name);
  const std::uint8_t global = session_.settings().global_replacement;
  if (invalid && global != kNoGlobalReplacement) {
    prefix_global_character(name, static_cast<char>(global));
    invalid = name_is_invalid(name);
  }
  return invalid;
}

}  // namespace lorvik::upgrade
