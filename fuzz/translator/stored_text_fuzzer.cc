// Stored text of any bytes, written by DEFTRANS's script writer as a text
// token, a quoted answer or a choice token and compiled by KEYCOMP's
// compiler: it must compile to exactly what it stands for, never to
// commands.  A text token types the text's typed characters and then ENTER,
// a quoted answer the characters alone; a choice token is one menu
// selection of the text without its control characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../keycomp/convert_in_memory.h"
#include "cmdfile/vocabulary.h"
#include "cmdfile/memory_files.h"
#include "translator/script_writer.h"

using namespace lorvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool choice = data[0] % 3 == 1;
  const bool quoted = data[0] % 3 == 2;
  const std::string stored(reinterpret_cast<const char*>(data) + 1, size - 1);
  testing::MemoryWritable file;
  {
    translator::ScriptWriter out(file);
    if (choice) {
      out.write_choice(stored, translator::LineMode::end_line);
    } else if (quoted) {
      out.write_quoted(stored, translator::LineMode::end_line);
    } else {
      out.write_text(stored, translator::LineMode::end_line);
    }
    if (!out.close().ok()) keycomp::fuzzing::fail();
  }
  const keycomp::fuzzing::Result compiled = keycomp::fuzzing::compile(file.bytes());
  if (compiled.conversion != keycomp::Conversion::done) keycomp::fuzzing::fail();
  const std::string body = compiled.output.substr(std::string("lkc4.0\r\n").size());

  std::string kept;
  for (char c : stored) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) kept.push_back(c);
  }
  std::string expected;
  if (choice) {
    if (kept.size() < 20) kept.append(20 - kept.size(), ' ');
    expected = std::string("\r\xFF") + kept + '\0';
    // An item longer than the compiler reads is cut there (with a notice);
    // stored names are 20 characters, far within it.
    if (kept.size() > 80) return 0;
  } else {
    for (char c : kept) {
      const auto b = static_cast<unsigned char>(c);
      if (b > 0x7D) continue;  // not a typed character
      expected.push_back(c);
      expected.push_back(static_cast<char>(cmdfile::kScanCodeByCharacter[b]));
    }
    if (!quoted) expected += "\r\x1C";  // ENTER
  }
  if (body != expected) keycomp::fuzzing::fail();
  return 0;
}
