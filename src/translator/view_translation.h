// The translation of one stored view into the keystrokes that define it
// again: files and joins, sort definition, fields and computed fields,
// restriction expression, view buffer; then the field, restriction and sort
// commands.
#pragma once

#include <cstdint>
#include <string_view>

#include "dictionary/dictionary.h"
#include "platform/console.h"
#include "translator/script_writer.h"
#include "translator/value_format.h"

namespace lorvik::translator {

// FILE, FIELD, INDEX and VIEW are open and the view exists.  ok, or the
// status of the first step that failed (reported after a message of its
// own; the view's own codes, a dictionary read's or a write's status without
// one).
Status translate_view(dictionary::Dictionary& dict, std::string_view view_name, ScriptWriter& out,
                      platform::Console& console, const Clock& clock);

}  // namespace lorvik::translator
