// The share of a load or an export that is MSGBANK's own: reading help text
// into records, and writing records as help text, with no record manager.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "msgbank/exporter.h"
#include "msgbank/help_text.h"
#include "msgbank/memory_file.h"

namespace {

using namespace lorvik;

// Two benchmarks time the conversion between help text and message records in opposite directions,
// with both ends in memory. The reading one parses a generated text into a store that just adds up
// sizes; the writing one turns prepared records back into text. Inputs are built before the timed
// loops, while readers, writers and stores are made anew in each pass.
constexpr int kMessages = 100000;

// The same lines as run.sh generates.
std::string bench_text() {
  std::string text;
  const std::string line =
      ",\"$e1Help$e0 text of a message for the benchmark, codes $eF4and$e0 more, item ";
  for (int i = 1; i <= kMessages; ++i) {
    const std::string number = std::to_string(i);
    // The item number is padded to seven digits, so 42 ends its line as 0000042. More than seven
    // digits would wrap the unsigned count of zeros.
    text += number + line + std::string(7 - number.size(), '0') + number + "\"\r\n";
  }
  return text;
}

class CountingStore final : public msgbank::MessageStore {
 public:
  void begin_message(std::int32_t) override {}
  bool store_message(std::span<const std::uint8_t> record) override {
    // Adding up the sizes gives the benchmark a result to hold on to without the cost of keeping
    // records.
    bytes += record.size();
    return true;
  }
  std::size_t bytes = 0;
};

void BM_ReadHelpText(benchmark::State& state) {
  const std::string text = bench_text();
  for (auto _ : state) {
    msgbank::MemoryFile file(text);
    platform::ByteReader reader(file);
    platform::StringConsole console;
    CountingStore store;
    msgbank::TextTotals totals;
    msgbank::read_help_text(reader, console, store, totals);
    benchmark::DoNotOptimize(store.bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ReadHelpText)->Unit(benchmark::kMillisecond);

void BM_WriteHelpRecords(benchmark::State& state) {
  std::vector<std::string> records;
  for (int i = 1; i <= kMessages; ++i) {
    // The item number is not padded here, so these texts are a little shorter than those of
    // bench_text.
    records.push_back(msgbank::help_record(
        i, {"$e1Help$e0 text of a message for the benchmark, codes $eF4and$e0 more, item " +
            std::to_string(i)}));
  }
  for (auto _ : state) {
    msgbank::MemoryOutput file;
    platform::ByteWriter out(file);
    for (const std::string& record : records) {
      msgbank::write_help_record(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(record.data()),
                                        record.size()),
          out);
    }
    out.finish();
    benchmark::DoNotOptimize(file.bytes().size());
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_WriteHelpRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
