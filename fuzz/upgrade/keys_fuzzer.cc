// UPGRADE's keyboard path: terminal bytes decoded into keys and edited into
// a field.  The first byte chooses the field's width (1 to 64); the rest is
// what the terminal sends.  The field keeps its width, every edit ends with
// Enter or ESC, and nothing is read past the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/terminal.h"
#include "upgrade/line_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvik;
  if (size == 0) return 0;
  const std::size_t width = 1 + data[0] % 64;
  std::size_t at = 1;
  const platform::ByteSource next = [&](int) { return at < size ? data[at++] : -1; };
  platform::ScriptedTerminal screen({});
  std::string field(width, ' ');
  for (;;) {
    bool ended = false;
    const std::uint8_t key = upgrade::edit_field(
        field,
        [&] {
          if (auto k = platform::decode_key(next)) return *k;
          ended = true;
          return platform::Key{27, platform::scan::escape};
        },
        screen);
    if (key != upgrade::kEnter && key != upgrade::kEscape) std::abort();
    if (field.size() != width) std::abort();
    if (ended) break;
  }
  return 0;
}
