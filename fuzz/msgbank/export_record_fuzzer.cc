// Any bytes as a help record: export must write well-formed text lines, and
// a record that a help text can express must read back as the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbank/memory_file.h"
#include "msgbank/exporter.h"
#include "msgbank/help_record.h"
#include "msgbank/help_text.h"

namespace {

using namespace lorvik;

class KeepingStore final : public msgbank::MessageStore {
 public:
  void begin_message(std::int32_t) override {}
  bool store_message(std::span<const std::uint8_t> record) override {
    records.emplace_back(record.begin(), record.end());
    return true;
  }
  std::vector<std::vector<std::uint8_t>> records;
};

// What the text form can carry whole: a number of at most 8 digits, at most 51
// lines each ended by its zero byte, every line without quotation marks or
// line ends and with no more than 72 visible characters.
bool expressible(std::span<const std::uint8_t> record) {
  if (record.size() <= msgbank::kNumberLength || record.back() != 0) return false;
  const std::int32_t number = msgbank::read_number(record);
  if (number < 0 || number > 99999999) return false;
  int lines = 0;
  std::size_t start = msgbank::kNumberLength;
  for (std::size_t i = start; i < record.size(); ++i) {
    if (record[i] == '"' || record[i] == '\r' || record[i] == '\n') return false;
    if (record[i] != 0) continue;
    const std::string_view line(reinterpret_cast<const char*>(record.data()) + start, i - start);
    if (msgbank::visible_length(line) > msgbank::kMaxVisible) return false;
    ++lines;
    start = i + 1;
  }
  return lines <= msgbank::kMaxLines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > msgbank::kMaxRecordLength) return 0;
  const std::span<const std::uint8_t> record(data, size);
  msgbank::MemoryOutput text;
  {
    platform::ByteWriter out(text);
    msgbank::write_help_record(record, out);
    if (!out.finish().is_ok()) __builtin_trap();
  }
  const std::string& written = text.bytes();
  if (written.size() < 5 || written.substr(written.size() - 3) != "\"\r\n") __builtin_trap();

  if (!expressible(record)) return 0;
  msgbank::MemoryFile file(written);
  platform::ByteReader reader(file);
  platform::StringConsole console;
  KeepingStore store;
  msgbank::TextTotals totals;
  if (msgbank::read_help_text(reader, console, store, totals) != msgbank::TextOutcome::finished) {
    __builtin_trap();
  }
  if (store.records.size() != 1 || totals.warnings != 0) __builtin_trap();
  if (!std::equal(store.records[0].begin(), store.records[0].end(), record.begin(),
                  record.end())) {
    __builtin_trap();
  }
  return 0;
}
