// Builds a dictionary of a release before 4.00 (test fixtures, the old-release
// sample installation, the upgrade benchmark), through the record manager.
//
//   OldFormBuilder b(dir, /*user_security=*/true);
//   b.dictionary().file("SALES:1990", "SALES.DAT").field("AMT(1)", Type::money, 8);
//   b.user("ADMIN", "SECRET", 9, 0x41);
//   ASSERT_EQ(b.build(), 0);
//
// What build() writes, in the directory given:
//   FILE.DDF and INDEX.DDF in the release 4 form;
//   FIELD.DDF in the old form: 30-byte records (no Qe$Flags), four keys in
//     five segments with the "UPPER" collating sequence: key 0 the field id,
//     key 1 the file id (duplicates), key 2 the name (case-folded, unique),
//     key 3 file id and name (case-sensitive), a key the old dictionary does
//     not describe in INDEX.DDF;
//   with user security, USER.DDF in the old form: 42-byte records, Qu$Flags
//     one byte at offset 41, key 0 the user id (20 bytes, no duplicates).
// The dictionary describes its own tables first (Q$File, Q$Field, Q$Index and
// with user security Q$User, flagged 0x10), in the old form.  No ATTRIB.DDF.
// With with_defaults(), the DEFAULTS table of per-field display defaults:
// described as "Q$Defaults" (location "defaults.ddf", flag 0x10; fields
// Qd$ID, Qd$Kind, Qd$Value) and written as DEFAULTS.DDF, 23-byte records of
// field id (2), kind (1), value (20, blank-filled), key 0 id and kind.
// Every table gets the owner name (default_owner_name() unless changed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/builder.h"
#include "recman/file_specification.h"
#include "recman/status.h"

namespace lorvik::dictionary {

inline constexpr std::uint16_t kOldFieldRecordLength = 30;
inline constexpr std::uint16_t kOldUserRecordLength = 42;
inline constexpr std::uint16_t kDefaultsRecordLength = 23;

class OldFormBuilder {
 public:
  OldFormBuilder(std::string directory, bool user_security);

  // Where the files and fields of the installation are declared (the own
  // tables are declared already).
  DictionaryBuilder& dictionary() { return builder_; }
  OldFormBuilder& owner(std::string name);
  // A user of the old USER.DDF (needs user security).
  OldFormBuilder& user(std::string_view id, std::string_view password, std::uint8_t level,
                       std::uint8_t flags);

  // Declares the DEFAULTS table (after the files whose fields it serves, so
  // that their field ids come first).
  OldFormBuilder& with_defaults();
  // A DEFAULTS record: the value (at most 20 characters, kept as given with
  // its blanks) of `kind` ('H', 'M', ...) for a field by its id.
  OldFormBuilder& default_value(std::uint16_t field_id, char kind, std::string_view value);
  static recman::FileSpecification defaults_specification();

  // ok, or the first failing status (failure() says what failed).
  recman::Status build();
  const std::string& failure() const { return failure_; }

  // The specifications the old tables are created with.
  static recman::FileSpecification old_field_specification();
  static recman::FileSpecification old_user_specification();

 private:
  recman::Status write_old_table(std::string_view file_name,
                                 const recman::FileSpecification& spec,
                                 const std::vector<Bytes>& records);

  std::string directory_;
  bool user_security_;
  std::string owner_;
  DictionaryBuilder builder_;
  std::vector<Bytes> users_;
  bool defaults_ = false;
  std::vector<Bytes> defaults_records_;
  std::string failure_;
};

}  // namespace lorvik::dictionary
