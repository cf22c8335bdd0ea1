/*
 * Hands out the default owner name, fixed when the program is compiled.
 */
#include "dictionary/dictionary.h"
#include "dictionary_config/default_owner.h"

namespace lorvik::dictionary {

std::string_view default_owner_name() { return LORVIK_DEFAULT_OWNER; }

}  // namespace lorvik::dictionary
