// The record manager through the whole call path: Caller, far memory, the
// request block, the resident entry and the engine; beside the same work
// handed straight to Engine::execute, so the cost of the path shows.
//
// Records are 100 bytes with a unique 4-byte binary key at position 1.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mervane/engine.h"
#include "mervane/request.h"
#include "mervane/resident.h"
#include "mvutil/mvutil.h"
#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/env.h"
#include "recman/recman.h"

namespace {

using lorvik::recman::Caller;
using lorvik::recman::PositionBlock;
namespace op = lorvik::recman::op;

// Inserts, random gets, scans and a utility load are timed on keyed files in a per-process
// temporary folder. CalledFile and DirectFile offer the same constructor, call and key members, so
// one template body measures either route and the difference is the cost of the call path. Files
// that are only read are built once by filled_file and shared by both routes. The data length goes
// in and comes back through one variable, so the loops set it again before each call.
constexpr std::size_t kRecordLength = 100;

// The folder is made on the first call and its name kept for later ones. The process id in the
// name keeps two runs at the same time apart.
std::string bench_dir() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() /
                     ("lorvik-recman-bench-" + std::to_string(::getpid())))
                        .string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(bench_dir(), ec);
  }
} cleanup;

std::vector<std::uint8_t> zero_terminated(const std::string& s) {
  std::vector<std::uint8_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

std::array<std::uint8_t, kRecordLength> record_of(std::uint32_t k) {
  std::array<std::uint8_t, kRecordLength> r{};
  // The key goes in least significant byte first: k = 258 is stored as 02 01 00 00. The bytes
  // after it are letters that depend on k, so byte 4 of that record is 'a' + 262 % 26, a 'c'.
  for (std::size_t i = 0; i < 4; ++i) r[i] = static_cast<std::uint8_t>(k >> (8 * i));
  for (std::size_t i = 4; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>('a' + (k + i) % 26);
  return r;
}

// Runs the utility inside this process on the same resident machine that CalledFile uses. Its
// diagnostics reach stderr just when the status is not 0.
int mvutil(const std::vector<std::string>& args) {
  lorvik::platform::StringConsole console;
  lorvik::platform::StringConsole diagnostics;
  const int status = lorvik::mvutil::run_mvutil(args, lorvik::platform::Env::host(), console,
                                                diagnostics, lorvik::mervane::resident_machine());
  if (status != 0) std::fprintf(stderr, "%s", diagnostics.output().c_str());
  return status;
}

void create_file(const std::string& name) {
  // The segment is the key at position 1, 4 bytes long, where record_of puts k. BM_Insert and
  // BM_MvutilLoad reuse file names, which is why --replace is passed.
  mvutil({"create", name, "--record-length", std::to_string(kRecordLength), "--page-size", "4096",
          "--segment", "1:4:0x04", "--replace"});
}

// A keyed file open through the call routine.
class CalledFile {
 public:
  CalledFile(const std::string& name, std::int8_t mode)
      : caller_(lorvik::recman::kMsgbankPolicy, lorvik::mervane::resident_machine()) {
    std::vector<std::uint8_t> path = zero_terminated(name);
    std::array<std::uint8_t, 1> owner{};
    std::uint16_t length = 0;
    // An open takes the zero-terminated path in the key argument and the open mode in the key
    // number argument. The result is kept in status_ and not thrown.
    status_ = caller_.record_manager_call(op::open, pos_, owner, length, path, mode).code();
  }
  ~CalledFile() {
    // The close needs the position block that the open filled, and runs while caller_ still
    // exists. In the benchmarks the object outlives the timed loop, so closing is not part of the
    // measured time.
    std::uint16_t length = 0;
    caller_.record_manager_call(op::close, pos_, {}, length, key_, 0);
  }
  std::int16_t status() const { return status_; }

  std::int16_t call(std::int16_t operation, std::span<std::uint8_t> data, std::uint16_t& length,
                    std::int8_t key_number = 0) {
    return caller_.record_manager_call(operation, pos_, data, length, key_, key_number).code();
  }
  // Gives write access to the buffer that call passes on: a get equal expects its key value here
  // beforehand.
  std::array<std::uint8_t, 255>& key() { return key_; }

 private:
  Caller caller_;
  // The same block must go to the open, to each later call and to the close, since it ties them to
  // one open file.
  PositionBlock pos_{};
  std::array<std::uint8_t, 255> key_{};
  std::int16_t status_ = 0;
};

// A keyed file open on an engine of its own, called without the call path.
class DirectFile {
 public:
  // Takes the arguments in the same roles as CalledFile does, but hands them to engine_ with no
  // resident machine between.
  DirectFile(const std::string& name, std::int8_t mode) : engine_(lorvik::platform::Env::host()) {
    std::vector<std::uint8_t> path = zero_terminated(name);
    std::array<std::uint8_t, 1> owner{};
    status_ = execute(op::open, owner, 0, path, mode).status;
  }
  ~DirectFile() { execute(op::close, {}, 0, key_, 0); }
  std::int16_t status() const { return status_; }

  std::int16_t call(std::int16_t operation, std::span<std::uint8_t> data, std::uint16_t& length,
                    std::int8_t key_number = 0) {
    const lorvik::mervane::Reply reply = execute(operation, data, length, key_, key_number);
    // execute takes the length by value, so the reply's length is copied back to give callers the
    // same in-and-out length as CalledFile.
    length = reply.data_length;
    return reply.status;
  }

  lorvik::mervane::Reply execute(std::int16_t operation, std::span<std::uint8_t> data,
                                 std::uint16_t length, std::span<std::uint8_t> key,
                                 std::int8_t key_number) {
    lorvik::mervane::Request r;
    r.operation = operation;
    r.position = pos_;
    r.data = data;
    r.data_length = length;
    r.key = key;
    r.key_number = key_number;
    return engine_.execute(r);
  }
  std::array<std::uint8_t, 255>& key() { return key_; }

 private:
  lorvik::mervane::Engine engine_;
  PositionBlock pos_{};
  std::array<std::uint8_t, 255> key_{};
  std::int16_t status_ = 0;
};

// The path alone: a record manager that does nothing but answer 0.
void BM_CallPathOnly(benchmark::State& state) {
  // A machine of its own keeps the stub handler away from resident_machine(), which the other
  // benchmarks call through.
  lorvik::platform::HostDosMachine machine;
  lorvik::mervane::install_resident(machine, [](const lorvik::mervane::Request& r) {
    return lorvik::mervane::Reply{0, r.data_length, false};
  });
  Caller caller(lorvik::recman::kMsgbankPolicy, machine);
  // This block was never opened; that is fine here because the stub does not look at it.
  PositionBlock pos{};
  std::array<std::uint8_t, kRecordLength> r{};
  std::array<std::uint8_t, 255> key{};
  for (auto _ : state) {
    std::uint16_t length = kRecordLength;
    benchmark::DoNotOptimize(caller.record_manager_call(op::get_next, pos, r, length, key, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallPathOnly);

// A file of n records, made once per size.
const std::string& filled_file(std::uint32_t n) {
  // Google Benchmark may enter a benchmark function several times while it settles on an iteration
  // count, and both routes ask for the same sizes, so the file is remembered. References to map
  // values stay valid when later sizes are added.
  static std::map<std::uint32_t, std::string> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  const std::string name = bench_dir() + "/FILLED" + std::to_string(n) + ".DAT";
  create_file(name);
  {
    // The inner scope closes the file before its name is handed out, so a benchmark does not open
    // it while this loader still has it open.
    CalledFile f(name, lorvik::recman::open_mode::accelerated);
    for (std::uint32_t k = 0; k < n; ++k) {
      auto r = record_of(k);
      std::uint16_t length = kRecordLength;
      if (f.call(op::insert, r, length) != 0) break;
    }
  }
  return made.emplace(n, name).first->second;
}

// Inserts in key order into a file that grows; the argument is the open mode
// (-1 accelerated, 0 normal: each insert one durable transaction).
template <class File>
void BM_Insert(benchmark::State& state) {
  // Each instantiation of the template has its own counter, so CalledFile and DirectFile both
  // start at INSERT1.DAT.
  static int made = 0;
  const std::string name = bench_dir() + "/INSERT" + std::to_string(++made) + ".DAT";
  create_file(name);
  File f(name, static_cast<std::int8_t>(state.range(0)));
  // k runs on across iterations, which keeps the keys unique and ascending: 1000000 iterations
  // insert 0 to 999999.
  std::uint32_t k = 0;
  for (auto _ : state) {
    // Building the record is inside the timed loop, at the same cost for both routes.
    auto r = record_of(k++);
    std::uint16_t length = kRecordLength;
    if (f.call(op::insert, r, length) != 0) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_Insert, CalledFile)->Arg(-1)->Iterations(1000000);
BENCHMARK_TEMPLATE(BM_Insert, DirectFile)->Arg(-1)->Iterations(1000000);
// Far fewer iterations, because in mode 0 each insert waits for its own durable commit.
BENCHMARK_TEMPLATE(BM_Insert, CalledFile)->Arg(0)->Iterations(2000);

// Get equal of random keys in a file of n records.
template <class File>
void BM_GetEqual(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  File f(filled_file(n), lorvik::recman::open_mode::normal);
  // The fixed seed gives both routes the same sequence of keys. n must be at least 1, or n - 1
  // below wraps.
  std::mt19937 random(42);
  std::uniform_int_distribution<std::uint32_t> any(0, n - 1);
  std::array<std::uint8_t, kRecordLength> r{};
  for (auto _ : state) {
    const std::uint32_t k = any(random);
    // Same byte order as in record_of: key 999 becomes E7 03 00 00. The other bytes of the key
    // buffer are left alone, as the key is 4 bytes long.
    for (std::size_t i = 0; i < 4; ++i) f.key()[i] = static_cast<std::uint8_t>(k >> (8 * i));
    std::uint16_t length = kRecordLength;
    if (f.call(op::get_equal, r, length) != 0) state.SkipWithError("get equal failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_GetEqual, CalledFile)->Arg(1000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_GetEqual, DirectFile)->Arg(1000)->Arg(1000000);

// One pass of get first and get next over the whole file is one iteration.
template <class File>
void BM_GetNextScan(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  File f(filled_file(n), lorvik::recman::open_mode::normal);
  std::array<std::uint8_t, kRecordLength> r{};
  std::int64_t records = 0;
  for (auto _ : state) {
    std::uint16_t length = kRecordLength;
    // Get first puts the position back at the lowest key, so each iteration scans from the start
    // although the file stays open.
    std::int16_t st = f.call(op::get_first, r, length);
    while (st == 0) {
      ++records;
      length = kRecordLength;
      st = f.call(op::get_next, r, length);
    }
    // End of file is the expected way out of the loop; another status means that the scan broke
    // off early.
    if (st != lorvik::recman::status::end_of_file.code()) state.SkipWithError("scan failed");
  }
  // Counts records and not passes, so the items per second compare with those of the single-record
  // benchmarks.
  state.SetItemsProcessed(records);
}
BENCHMARK_TEMPLATE(BM_GetNextScan, CalledFile)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GetNextScan, DirectFile)->Arg(1000000)->Unit(benchmark::kMillisecond);

// mvutil load of a sequential file of n records, in this process.
void BM_MvutilLoad(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  const std::string seq = bench_dir() + "/LOAD" + std::to_string(n) + ".SEQ";
  {
    std::FILE* out = std::fopen(seq.c_str(), "wb");
    for (std::uint32_t k = 0; k < n; ++k) {
      const auto r = record_of(k);
      // Each record is its length in decimal, a comma, the raw bytes and CR LF: 4 + 100 + 2 = 106
      // bytes. The raw bytes can themselves contain CR or LF (k = 13 begins with 0D), so line ends
      // alone do not divide the records.
      std::fprintf(out, "%zu,", r.size());
      std::fwrite(r.data(), 1, r.size(), out);
      std::fputs("\r\n", out);
    }
    std::fclose(out);
  }
  const std::string name = bench_dir() + "/LOADED.DAT";
  for (auto _ : state) {
    state.PauseTiming();
    // Each load needs an empty target, since a second load of the same unique keys would collide
    // with the first. The timer is paused so that making the file is not counted.
    create_file(name);
    state.ResumeTiming();
    if (mvutil({"load", name, seq}) != 0) state.SkipWithError("load failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MvutilLoad)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
