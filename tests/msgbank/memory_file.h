// In-memory files for the help text reader and the exporter (the shared test
// ones), and help records built from their lines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "cmdfile/memory_files.h"

namespace lorvik::msgbank {

using MemoryFile = lorvik::testing::MemoryReadable;
using MemoryOutput = lorvik::testing::MemoryWritable;

// A help record as bytes: the number, least significant byte first, then
// each line with its zero byte.
inline std::string help_record(std::int32_t number, std::initializer_list<std::string> lines) {
  std::string record;
  const auto value = static_cast<std::uint32_t>(number);
  for (int i = 0; i < 4; ++i) record += static_cast<char>((value >> (8 * i)) & 0xFF);
  for (const std::string& line : lines) {
    record += line;
    record += '\0';
  }
  return record;
}

}  // namespace lorvik::msgbank
