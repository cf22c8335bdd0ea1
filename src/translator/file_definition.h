// The translation of one file definition of the dictionary into the
// keystrokes that define it again through Lorvik's dictionary menus: disk
// file name and descriptive name, fields, indexes, supplemental indexes and
// field attributes.  The definition is added without creating the data file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dictionary/dictionary.h"
#include "platform/console.h"
#include "platform/env.h"
#include "translator/script_writer.h"

namespace lorvik::translator {

// The most fields and supplemental index entries one definition may hold.
inline constexpr std::size_t kMaxFields = 255;
inline constexpr std::size_t kMaxSupplementalEntries = 24;

// The items of an attribute value as they are typed into the attribute
// menu, from the value as stored: value list (V), range list (R) and
// character list (C) as 'a','b', 'a'..'b' and A..Z; any other kind (a
// default, heading or mask) as stored.
// Escaping for the text token is left to the writer.
std::string attribute_value_items(dictionary::AttributeKind kind,
                                  std::span<const std::uint8_t> value);

// Reads the field, index and attribute tables of `dict` (FILE, FIELD and
// INDEX open; ATTRIB is opened here) and writes the command script for `file`
// to `out`, with progress and failures on the console.  An ATTRIB.DDF that
// is absent (`env` finds no entry of that name) means no attributes; one
// that is there but cannot be opened or read is an error.  True when the
// whole definition was written.
bool translate_file_definition(dictionary::Dictionary& dict, const dictionary::FileRecord& file,
                               ScriptWriter& out, platform::Env& env,
                               platform::Console& console);

}  // namespace lorvik::translator
