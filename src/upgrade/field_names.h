// Names met in views, layouts and command files, brought up to what the
// dictionary phase made of them: the name the operator typed for it, or kept
// with ESC (the rename map, while it is open), or else the replacement
// table's mending and, for a name still invalid, the global replacement
// character put first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "upgrade/names.h"
#include "upgrade/session.h"

namespace lorvik::upgrade {

// The kinds of the rename map's entries.
enum class RenameKind : std::uint16_t { file = 0, field = 1 };

// The rename map entry: kind (2 bytes), old name, new name (20 each); the
// key is the kind and the old name.
inline constexpr std::size_t kRenameOldNameAt = 2;
inline constexpr std::size_t kRenameNewNameAt = kRenameOldNameAt + kNameWidth;
inline constexpr std::size_t kRenameEntryLength = kRenameNewNameAt + kNameWidth;

// The entry for `old_name` of that kind.
std::array<std::uint8_t, kRenameEntryLength> rename_entry(RenameKind kind,
                                                          std::span<const char, kNameWidth> old_name,
                                                          std::span<const char, kNameWidth> new_name);

// The operator's answer for the old name `old_name` of that kind; none when
// the map is closed or holds none.
std::optional<std::array<char, kNameWidth>> renamed(Session& session, RenameKind kind,
                                                    std::span<const char, kNameWidth> old_name);

class FieldNames {
 public:
  // Which entries of the rename map a name is looked up as: field names
  // (layouts), or field names and then file names (command files, whose
  // menu selections name either).
  enum class Lookup { field, field_then_file };

  FieldNames(Session& session, const ReplacementTable& table, Lookup lookup = Lookup::field)
      : session_(session), table_(table), lookup_(lookup) {}

  // Changes `name` (20 bytes, blank-filled) in place; true when the result
  // is still not a valid name.
  bool convert(std::span<char, kNameWidth> name);

 private:
  Session& session_;
  const ReplacementTable& table_;
  Lookup lookup_;
};

}  // namespace lorvik::upgrade
