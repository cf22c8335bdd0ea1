// A session of UPGRADE as the layout and command file phases find it: a
// release 4 dictionary in a directory of its own with FIELD.DDF open, a
// rename map holding the names an operator typed, the replacement table of
// the dictionary phase; the report on a string console.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/terminal.h"
#include "recman/recman.h"
#include "support/temp_dir.h"
#include "upgrade/console.h"
#include "upgrade/field_names.h"
#include "upgrade/names.h"
#include "upgrade/session.h"

namespace lorvik::upgrade::testing {

// A text blank-filled to 20 characters, as a name is stored.
inline std::string padded(std::string_view text) {
  std::string s(text);
  s.resize(20, ' ');
  return s;
}

// The bytes of a menu selection of this text in a compiled command file.
inline std::string selection(std::string_view text) {
  return std::string("\x0D\xFF") + std::string(text) + std::string(1, '\0');
}

class ConversionFixture {
 public:
  // Fields of the dictionary: ORDERS with "Ship Date" (DATE), "Region"
  // (STRING), "AMT_1_" (MONEY), "QUANTITY" (INTEGER), "SALESORDERS"
  // (STRING); the table replaces every invalid character with '_'.
  explicit ConversionFixture(platform::Env& env = platform::Env::host(),
                             std::uint8_t global = kNoGlobalReplacement);
  ~ConversionFixture();

  // A rename map entry that the operator typed (or kept with ESC: the same
  // name twice).
  void typed(std::string_view old_name, std::string_view new_name,
             RenameKind kind = RenameKind::field);

  const lorvik::testing::TempDir& dir() const { return dir_; }
  Session& session() { return *session_; }
  const ReplacementTable& table() const { return table_; }
  std::string report() const { return screen_.output(); }
  void clear_report() { screen_.clear(); }
  // The files of the directory other than the dictionary's.
  std::map<std::string, std::string> other_files() const;

 private:
  lorvik::testing::TempDir dir_;
  platform::StringConsole screen_;
  platform::ScriptedTerminal terminal_;
  UpgradeConsole console_;
  recman::Caller caller_;
  std::unique_ptr<Session> session_;
  ReplacementTable table_;
};

}  // namespace lorvik::upgrade::testing
