// Arbitrary view records through the view reader and the expression writer.
// The input is a run of records, each a 16-bit length and that many bytes;
// they are read as the records of the view named by the first one.  What
// the reader accepts must be written again by the view writer and read back
// the same, and every well-formed expression it holds is written as
// keystrokes (constants through the value formatter).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dictionary/view_reader.h"
#include "dictionary/view_writer.h"
#include "mervane/resident.h"
#include "platform/console.h"
#include "translator/view_steps.h"

using namespace lorvik;
using dictionary::Bytes;
namespace view = dictionary::view;

namespace {

class NullFile final : public platform::WritableFile {
 public:
  platform::Status write(std::string_view) override { return platform::Status::ok(); }
  platform::Status sync() override { return platform::Status::ok(); }
  platform::Status close() override { return platform::Status::ok(); }
};

std::vector<Bytes> split(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> records;
  std::size_t at = 0;
  while (at + 2 <= size && records.size() < 64) {
    const std::size_t n = static_cast<std::size_t>(data[at] | data[at + 1] << 8) % 1100;
    at += 2;
    const std::size_t take = std::min(n, size - at);
    records.emplace_back(data + at, data + at + take);
    at += take;
  }
  return records;
}

std::vector<Bytes> encoded(const std::vector<dictionary::ViewRecord>& records) {
  std::vector<Bytes> out;
  for (const auto& r : records) out.push_back(r.encode());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<Bytes> records = split(data, size);
  if (records.empty()) return 0;
  const std::string name(records[0].begin(),
                         records[0].begin() + static_cast<std::ptrdiff_t>(
                                                  std::min<std::size_t>(records[0].size(), 20)));
  view::MemoryViewRecords source(records);
  view::ViewReader in(source, name);
  view::ViewDefinition d;
  if (!view::read_view(in, d).ok()) return 0;

  // The writer stores what was read; reading that gives the same records.
  std::vector<dictionary::ViewRecord> stored;
  if (view::encode_view(d, stored).ok()) {
    for (const Bytes& r : encoded(stored)) {
      if (r.size() > dictionary::ViewRecord::kMaxSize) std::abort();
    }
    view::MemoryViewRecords again_source(encoded(stored));
    view::ViewReader again_in(again_source, dictionary::view_of(d.name));
    view::ViewDefinition again;
    if (!view::read_view(again_in, again).ok()) std::abort();
    std::vector<dictionary::ViewRecord> restored;
    if (!view::encode_view(again, restored).ok()) std::abort();
    if (encoded(restored) != encoded(stored)) std::abort();
  }

  // The expressions, written as a computed field's and as the restriction.
  recman::Caller caller(recman::kDeftransPolicy, mervane::resident_machine());
  dictionary::Dictionary dict(caller, "", "");
  NullFile file;
  translator::ScriptWriter out(file);
  platform::StringConsole console;
  const translator::FixedYearClock clock(1995);
  translator::ViewRun run(dict, name, out, console, clock);
  std::size_t computed = 0;
  std::size_t at = view::kBufferHeaderSize;
  for (const view::FieldEntry& f : d.fields) {
    translator::ViewField field;
    field.field_id = f.field_id;
    field.type = f.type;
    field.name = f.name;
    if (f.computed() && computed < d.computed.size() && translator::well_formed(d.computed[computed])) {
      field.expression = d.computed[computed];
    }
    if (f.computed()) ++computed;
    run.fields.push_back(field);
    auto entry = view::decode_buffer_entry(d.buffer, at);
    run.entries.push_back(entry.value_or(view::BufferEntry{}));
  }
  for (const translator::ViewField& f : run.fields) {
    if (!f.expression) continue;
    run.mode = translator::ExpressionMode::user_defined;
    run.computed_type = f.type;
    translator::write_expression(run, *f.expression);
  }
  if (d.restriction && translator::well_formed(*d.restriction)) {
    run.mode = translator::ExpressionMode::restriction;
    translator::write_expression(run, *d.restriction);
  }
  return 0;
}
