// Any bytes as a help text file: the reader must end, and every record it
// hands on must be a well-formed help record within its limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbank/memory_file.h"
#include "msgbank/help_record.h"
#include "msgbank/help_text.h"

namespace {

using namespace lorvik;

class CheckingStore final : public msgbank::MessageStore {
 public:
  void begin_message(std::int32_t number) override {
    if (number < 0 || number > 99999999) __builtin_trap();
    number_ = number;
  }
  bool store_message(std::span<const std::uint8_t> record) override {
    if (record.size() <= msgbank::kNumberLength || record.size() > msgbank::kMaxRecordLength) {
      __builtin_trap();
    }
    if (msgbank::read_number(record) != number_) __builtin_trap();
    if (record.back() != 0) __builtin_trap();
    int lines = 0;
    std::size_t start = msgbank::kNumberLength;
    for (std::size_t i = start; i < record.size(); ++i) {
      if (record[i] == '"' || record[i] == '\r' || record[i] == '\n') __builtin_trap();
      if (record[i] != 0) continue;
      const std::string_view line(reinterpret_cast<const char*>(record.data()) + start,
                                  i - start);
      if (msgbank::visible_length(line) > msgbank::kMaxVisible) __builtin_trap();
      ++lines;
      start = i + 1;
    }
    if (lines < 1 || lines > msgbank::kMaxLines) __builtin_trap();
    // Every third store fails, so that the reader's stop is exercised too.
    return ++stores_ % 3 != 0;
  }

 private:
  std::int32_t number_ = -1;
  int stores_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  msgbank::MemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
  platform::ByteReader reader(file, 7);
  platform::StringConsole console;
  CheckingStore store;
  msgbank::TextTotals totals;
  msgbank::read_help_text(reader, console, store, totals);
  return 0;
}
