// Arbitrary bytes as an old view file: read against a small dictionary whose
// names the seeds use (CUSTOMERS, ORDERS).  A refused file leaves the view
// empty; an accepted one is turned into the records it would be stored as,
// and each of them fits a VIEW.DDF record.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dictionary/builder.h"
#include "dictionary/dictionary.h"
#include "mervane/resident.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/terminal.h"
#include "recman/recman.h"
#include "upgrade/old_view.h"
#include "upgrade/view_conversion.h"

using namespace lorvik;
using dictionary::Type;

namespace {

// Builds the surroundings one time, so that each fuzz input costs only a file write, a read and a
// conversion. The members are in dependency order: `console` is initialised from `screen` and
// `terminal`, and `session` from `console` and `caller`, so the session is also destroyed before
// them.
struct World {
  std::string dir;
  std::string path;
  platform::StringConsole screen;
  platform::ScriptedTerminal terminal = platform::ScriptedTerminal::stream("");
  upgrade::UpgradeConsole console{screen, terminal};
  recman::Caller caller{recman::kUpgradePolicy, mervane::resident_machine()};
  std::unique_ptr<upgrade::Session> session;
  upgrade::ReplacementTable table;

  World() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/old-view-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    dir = pattern;
    path = dir + "/V.VTB";
    namespace fl = dictionary::index_flags;
    // The dictionary has to be built in `dir` before the session below can open its files there.
    dictionary::DictionaryBuilder b(dir);
    b.file("CUSTOMERS", "CUST.DAT")
        .field("CustNo", Type::string, 6)
        .field("Name", Type::string, 20)
        .field("Balance", Type::integer, 4)
        .index({"CustNo"})
        .index({"Name"}, fl::duplicates);
    b.file("ORDERS", "ORD.DAT")
        .field("OrderNo", Type::string, 6)
        .field("OrdCust", Type::string, 6)
        .field("Amount", Type::integer, 4)
        .index({"OrderNo"})
        .index({"OrdCust"}, fl::duplicates);
    if (!b.build().ok()) std::abort();
    session = std::make_unique<upgrade::Session>(
        upgrade::Settings{dir, std::string(dictionary::default_owner_name()), {},
                          upgrade::kNoGlobalReplacement},
        platform::Env::host(), console, caller);
    using upgrade::Slot;
    for (auto [slot, name] : {std::pair{Slot::file, "file"}, std::pair{Slot::field, "field"},
                              std::pair{Slot::index, "index"}}) {
      if (!session->open_dictionary_file(slot, name, false).ok()) std::abort();
    }
    for (char c : std::string(":.,()@^?")) table.set(c, '_');
  }
};

World& world() {
  static World w;
  // Initialised after `w` is complete, so the exit handler is registered later than the destructor
  // of `w` and runs before it: `world().dir` is still alive when the directory is removed.
  static const bool cleaned = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(world().dir, ignored);
    });
    return true;
  }();
  (void)cleaned;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  {
    // The inner block closes the stream, which flushes the bytes before read_old_view opens the
    // same path. Truncating matters because the path is reused: a 10-byte input after a 50-byte
    // one must not keep the old tail.
    std::ofstream out(w.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  upgrade::OldView view;
  const std::int16_t status = upgrade::read_old_view(*w.session, w.table, w.path, &view);
  if (status != 0) {
    // A refusal part way through must not leave behind what had been read up to then.
    if (!view.files.empty() || !view.fields.empty() || !view.sort.empty() ||
        !view.restriction.empty()) {
      std::abort();
    }
    return 0;
  }
  if (view.fields.size() > upgrade::kOldViewMaxFields) std::abort();
  std::vector<dictionary::ViewRecord> records;
  // A view that was read may still fail to become records; that is an accepted result, and only
  // records from a success are measured.
  if (upgrade::view_records(*w.session, view, dictionary::make_name("Fuzz"), &records).ok()) {
    for (const auto& r : records) {
      if (r.encode().size() > dictionary::ViewRecord::kMaxSize) std::abort();
    }
  }
  return 0;
}
