// The views of the sample installation, over the files sample_dictionary.cc
// declares (call after them).
#pragma once

#include "dictionary/builder.h"

namespace lorvik::dictionary {
void describe_sample_views(DictionaryBuilder& b);
}
