// The conversion of an older dictionary: FIELD.DDF (30-byte records, three
// keys) and USER.DDF (42-byte records, a one-byte Qu$Flags) are rebuilt in the
// release 4 form record by record, and the dictionary's rows that describe
// them are brought up to date.
//
// Each table is moved aside to ".old" and the new one is filled from it; the
// INDEX.DDF rows the conversion changes are protected the same way (moved to
// index.old, and a copy of it worked on).  Any failure puts every file this
// run moved aside back in its place and ends the run with exit code 1, so the
// dictionary is then exactly as it was; on success the ".old" files go.  A
// ".old" file found at the start (left by an interrupted run) stops the run
// before anything is touched.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "upgrade/session.h"

namespace lorvik::upgrade {

// The first step of the dictionary phase.  Ends the run from inside on a
// fatal failure.
void convert_dictionary_files(Session& session);

// A ".old" file of FIELD, USER or INDEX in the dictionary directory (left by
// a run cut during the conversion, whichever step): each is named as the
// directory holds it, with the pointer to the README, and the run ends
// (exit code 1) before the dictionary is opened or changed.
void stop_on_interrupted_conversion(Session& session);

// The stat buffer of an old FIELD.DDF turned into the create buffer of the
// new one (record length 32, four keys, the "UPPER" sequence after segment 4).
void change_field_specification(std::span<std::uint8_t, 665> specification);
// The same for USER.DDF: record length 43, duplicates on key 0.
void change_user_specification(std::span<std::uint8_t, 665> specification);
// Qu$Flags as a word: bit 0x40 of the old byte becomes bit 0x100.
std::uint16_t converted_user_flags(std::uint16_t old_word);

}  // namespace lorvik::upgrade
