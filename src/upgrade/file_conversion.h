// The frame both the layout and the command file conversion run in: the
// report lines, the opening of the file, the copy beside it (replacement_file.h)
// and its putting in place, the outcome.
//
//   \r\n  ["PATH" is a directory, a FIFO or a device: passed over |
//          Error opening "PATH" | Error creating temporary storage file |
//          <heading> "PATH" . . . <what the copy reports>]  \r\n <outcome> \r\n
//   [Reason: <why> \r\n]  for a file not converted, which fails the run
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "upgrade/conversion_outcome.h"
#include "upgrade/replacement_file.h"
#include "upgrade/session.h"

namespace lorvik::upgrade {

struct ConversionTexts {
  std::string_view heading;  // "Converting layout file"
  std::string_view stem;     // of the temporary file's name: "layout"
  std::string_view already_converted;
  std::string_view not_converted;
  // The reason given for a file whose copy stopped at its contents.
  std::string_view unreadable;
};

// Writes the copy of the open file into the replacement; converted only when
// the whole copy was handed to it.
using CopyFile = std::function<Outcome(platform::ReadableFile& file, ReplacementFile& copy)>;

Outcome convert_file(Session& session, const std::string& path, const ConversionTexts& texts,
                     const CopyFile& copy_file);

}  // namespace lorvik::upgrade
