/*
 * Brings one 20 byte name up to date by asking the rename map first and the replacement table
 * second. The map's key is the front part of its entry, so the same builder serves for entries and
 * for lookups.
 */
#include "upgrade/field_names.h"

#include <algorithm>
#include <array>

#include "platform/bytes.h"
#include "recman/interface.h"
#include "recman/recman.h"

namespace lorvik::upgrade {

std::array<std::uint8_t, kRenameEntryLength> rename_entry(
    RenameKind kind, std::span<const char, kNameWidth> old_name,
    std::span<const char, kNameWidth> new_name) {
  std::array<std::uint8_t, kRenameEntryLength> entry{};
  platform::put_u16(entry, 0, static_cast<std::uint16_t>(kind));
  std::copy(old_name.begin(), old_name.end(), entry.begin() + kRenameOldNameAt);
  std::copy(new_name.begin(), new_name.end(), entry.begin() + kRenameNewNameAt);
  return entry;
}

std::optional<std::array<char, kNameWidth>> renamed(Session& session, RenameKind kind,
                                                    std::span<const char, kNameWidth> old_name) {
  KeyedFile& map = session.file(Slot::rename_map);
  if (!map.is_open()) return std::nullopt;
  // The old name also fills the new name's place, which does not matter: the key is only the first
  // 22 bytes, 2 of kind and 20 of old name.
  const auto whole = rename_entry(kind, old_name, old_name);
  const std::span<const std::uint8_t> key(whole.data(), kRenameNewNameAt);
  std::array<std::uint8_t, kRenameEntryLength> entry{};
  std::uint16_t length = kRenameEntryLength;
  if (!session.call(map, recman::op::get_equal, entry, length, 0, key).ok()) {
    return std::nullopt;
  }
  std::array<char, kNameWidth> name;
  std::copy_n(entry.begin() + kRenameNewNameAt, kNameWidth, name.begin());
  return name;
}

bool FieldNames::convert(std::span<char, kNameWidth> name) {
  auto typed = renamed(session_, RenameKind::field, name);
  if (!typed && lookup_ == Lookup::field_then_file) typed = renamed(session_, RenameKind::file, name);
  if (typed) {
    std::copy(typed->begin(), typed->end(), name.begin());
    // A name found in the map is final. It is checked but not mended, so an invalid one is
    // reported as such.
    return name_is_invalid(name);
  }
  bool invalid = table_.fix_name(name);
  const std::uint8_t global = session_.settings().global_replacement;
  if (invalid && global != kNoGlobalReplacement) {
    prefix_global_character(name, static_cast<char>(global));
    // The added character can make the name valid, so the earlier answer no longer holds.
    invalid = name_is_invalid(name);
  }
  return invalid;
}

}  // namespace lorvik::upgrade
