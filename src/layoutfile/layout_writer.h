// Writing a Layout (layout.h) as the bytes of a layout file, in the form its
// frame names.  Words the reader keeps without interpreting them are written
// back unchanged, so that a release 4.2 file read and written again is the
// same file byte for byte (names aside, which are written in their shortest
// form: without trailing blanks, then a 0 byte unless they are 20 long).
//
//   std::string bytes = encode_layout(layout);
//   platform::Status st = write_layout(layout, *file);
//
// A release 2 file is written with its names as 20 blank-filled bytes, which
// both readings take alike, and for the points where they differ as the
// reading given.
#pragma once

#include <string>

#include "layoutfile/layout.h"
#include "platform/env.h"
#include "platform/status.h"

namespace lorvik::layoutfile {

std::string encode_layout(const Layout& layout,
                          Release2Reading serves = Release2Reading::deftrans);

// The bytes of encode_layout written to `file`; the first failure.
platform::Status write_layout(const Layout& layout, platform::WritableFile& file,
                              Release2Reading serves = Release2Reading::deftrans);

// The layout as the file `dos_name`, created (replacing) through `env`,
// written and closed; a file that could not be written whole is removed.
platform::Status save_layout(platform::Env& env, std::string_view dos_name, const Layout& layout,
                             Release2Reading serves = Release2Reading::deftrans);

}  // namespace lorvik::layoutfile
