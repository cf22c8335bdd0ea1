// Any bytes as a layout file.  The first byte chooses what the rest is: 0
// puts the release 4.2 version text before it, 1 the release 2 one, any
// other value takes the rest as the whole file; so that the items are
// reached without a seed corpus.
//
// Every file is read in both readings and translated as DEFTRANS does; no
// read may crash, recurse without bound or take memory out of proportion
// to the file; whatever a reading takes, the writer writes in a form that
// the same reading takes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cmdfile/memory_files.h"
#include "layoutfile/layout_reader.h"
#include "layoutfile/layout_writer.h"
#include "platform/console.h"
#include "translator/layout_constant.h"
#include "translator/layout_translation.h"
#include "translator/script_writer.h"

using namespace lorvik;
using layoutfile::Release2Reading;

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

void round_trip(const std::string& file, Release2Reading reading) {
  testing::MemoryReadable in(file);
  layoutfile::Layout layout;
  if (!layoutfile::read_layout(in, reading, &layout).ok()) return;
  // Each item costs the file at least seven bytes, each expression node two.
  if (layout.items.size() > file.size() / 7 || layout.nodes.size() > file.size() / 2) fail();
  const std::string written = layoutfile::encode_layout(layout, reading);
  testing::MemoryReadable again_in(written);
  layoutfile::Layout again;
  if (!layoutfile::read_layout(again_in, reading, &again).ok()) fail();
  if (layoutfile::encode_layout(again, reading) != written) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string file;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] <= 1) {
    file.append("\xFF\xFF");
    file.append(data[0] == 0 ? layoutfile::kVersion42 : layoutfile::kVersion2);
  }
  file.append(rest);

  round_trip(file, Release2Reading::deftrans);
  round_trip(file, Release2Reading::upgrade);

  testing::MemoryReadable in(file);
  testing::MemoryWritable out_file;
  platform::StringConsole console;
  translator::ScriptWriter out(out_file);
  const translator::Status status =
      translator::translate_layout(in, out, console, translator::summary_constant_text);
  // A layout is translated or refused with its message: nothing else.
  if (!status.ok() && !status.is_reported()) fail();
  return 0;
}
