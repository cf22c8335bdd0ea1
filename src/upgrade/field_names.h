// Field names met in layouts and command files, brought up to what the
// dictionary phase made of them: the name the operator typed for it (the
// rename map, while it is open), or else the replacement table's mending and,
// for a name still invalid, the global replacement character put first.
#pragma once

#include <span>

#include "upgrade/names.h"
#include "upgrade/session.h"

namespace lorvik::upgrade {

class FieldNames {
 public:
  FieldNames(Session& session, const ReplacementTable& table)
      : session_(session), table_(table) {}

  // Changes `name` (20 bytes, blank-filled) in place; true when the result
  // is still not a valid name.
  bool convert(std::span<char, kNameWidth> name);

 private:
  // The operator's name for the old field name `name`, put in its place;
  // false when the map is closed or holds none.
  bool typed_name(std::span<char, kNameWidth> name);

  Session& session_;
  const ReplacementTable& table_;
};

}  // namespace lorvik::upgrade
