/*
 * Sets up on disk what a conversion needs: a dictionary is built first, then a session opens its
 * field file and gains an empty rename map, which typed() fills through the same open slot. Setup
 * failures are recorded as test failures but do not stop the constructor.
 */
#include "conversion_fixture.h"

#include <gtest/gtest.h>

#include "dictionary/builder.h"
#include "dictionary/dictionary.h"
#include "dictionary/table_writer.h"
#include "platform/dos_name.h"
#include "mervane/resident.h"
#include "old_dictionary_fixture.h"
#include "upgrade/name_phase.h"

namespace lorvik::upgrade::testing {

using dictionary::Type;

ConversionFixture::ConversionFixture(platform::Env& env, std::uint8_t global)
    : terminal_(platform::ScriptedTerminal::stream("")),
      console_(screen_, terminal_),
      caller_(recman::kUpgradePolicy, mervane::resident_machine()) {
  dictionary::DictionaryBuilder b(dir_.path());
  b.file("ORDERS", "ORD.DAT")
      .field("Ship Date", Type::date, 4)
      .field("Region", Type::string, 10)
      .field("AMT_1_", Type::money, 8)
      .field("QUANTITY", Type::integer, 2)
      .field("SALESORDERS", Type::string, 20);
  EXPECT_TRUE(b.build().ok());
  session_ = std::make_unique<Session>(
      Settings{dir_.path(), std::string(dictionary::default_owner_name()), {}, global}, env,
      console_, caller_);
  EXPECT_TRUE(session_->open_dictionary_file(Slot::field, "field", false).ok());
  const dictionary::TableProtection unprotected{"", 1, recman::open_mode::accelerated};
  EXPECT_TRUE(dictionary::create_table(session_->file(Slot::rename_map),
                                       dir_.file(std::string(kRenameMapName)),
                                       rename_map_specification(), unprotected)
                  .ok());
  // With this table "AMT(1)" is mended to "AMT_1_", a field the dictionary above holds.
  for (char c : kInvalidNameCharacters) table_.set(c, '_');
}

ConversionFixture::~ConversionFixture() {
  // Runs before any member is destroyed, so the files are closed while their directory still
  // exists; a slot that never opened is passed over.
  for (Slot slot : {Slot::field, Slot::rename_map}) {
    if (session_->file(slot).is_open()) session_->file(slot).close();
  }
}

void ConversionFixture::typed(std::string_view old_name, std::string_view new_name,
                              RenameKind kind) {
  // The kind is part of the entry, so one old name, such as "ORD(1)", can have different answers
  // as a field and as a file.
  auto entry = rename_entry(kind, dictionary::make_name(old_name), dictionary::make_name(new_name));
  std::uint16_t length = entry.size();
  EXPECT_TRUE(
      session_->call(session_->file(Slot::rename_map), recman::op::insert, entry, length, 0).ok());
}

std::map<std::string, std::string> ConversionFixture::other_files() const {
  std::map<std::string, std::string> files = directory_contents(dir_.path());
  for (auto it = files.begin(); it != files.end();) {
    const std::string upper = platform::to_upper_ascii(it->first);
    // Matches anywhere in the name and in either case; a leftover such as "command.tmp" stays in
    // the result, so tests notice it.
    const bool keyed = upper.find(".DDF") != std::string::npos ||
                       upper.find(".MRV") != std::string::npos;
    it = keyed ? files.erase(it) : std::next(it);
  }
  return files;
}

}  // namespace lorvik::upgrade::testing
