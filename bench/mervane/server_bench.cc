// The engine on keyed files served by a database server, each beside a raw
// libpq reference doing the same logical work with prepared statements on the
// same tables (a record row and a key row per record, the key's stored form
// the 4-byte number most significant byte first), on the same server.  Run
// beside a throw-away server:
//
//   scripts/with-server.sh build/bench/mervane_server_bench
//
// Records are 100 bytes with a unique 4-byte binary key at position 1.
//   Insert/*    accelerated inserts into a new file, one transaction
//               committed every 200 ms (the reference: the same rows, one
//               transaction a 200 ms)
//   GetEqual/*  random keys in a file of 10,000 records: the cost of one
//               request on the socket
//   GetNext/*   a whole scan of 100,000 records along the key
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine_caller.h"
#include "mervane/engine.h"

namespace {

using lorvik::mervane::Reply;
using lorvik::mervane::ServerSettings;
using lorvik::mervane::bench::EngineCaller;
using lorvik::mervane::bench::record_of;

// The engine and raw inserts both use this count, and the scans abort unless they read exactly
// kScanFile records, so each pair does equal work.
constexpr std::size_t kInsertCount = 20000;
constexpr std::size_t kGetFile = 10000;
constexpr std::size_t kScanFile = 100000;

// Both variables must be set, or the process prints how to run it and exits with 1. The
// environment is read afresh on each call, and callers, raw connections and paths all start from
// here.
ServerSettings settings() {
  ServerSettings s;
  const char* server = std::getenv("MERVANE_TEST_SERVER");
  const char* root = std::getenv("MERVANE_TEST_ROOT");
  if (!server || !root) {
    std::fprintf(stderr, "run beside a server: scripts/with-server.sh %s\n", "mervane_server_bench");
    std::exit(1);
  }
  s.server = server;
  s.root = root;
  return s;
}

// The process id in the name keeps files of separate runs on the same server apart. The root and
// one slash come first, and file_id relies on exactly that prefix when it strips it.
std::string path_of(const std::string& name) {
  return settings().root + "/" + name + "-" + std::to_string(::getpid()) + ".DAT";
}

// A caller on the settings of the server beside the benchmark.
struct ServerCaller : EngineCaller {
  ServerCaller() : EngineCaller(settings()) {}
};

// Loads keys 0 to n-1 in order on the first request for a size and answers from the map
// afterwards, so a benchmark function that the library enters several times pays for the load
// once. The returned reference stays valid because later insertions do not move a std::map's
// elements.
const std::string& file_of(std::size_t n) {
  static std::map<std::size_t, std::string> files;
  auto it = files.find(n);
  if (it != files.end()) return it->second;
  const std::string path = path_of("records-" + std::to_string(n));
  ServerCaller c;
  if (!c.create(path) || !c.open(path, -1)) std::abort();
  for (std::uint32_t v = 0; v < n; ++v) {
    if (!c.insert(v)) std::abort();
  }
  c.close();
  return files.emplace(n, path).first->second;
}

// The catalog id of a file the engine made.
std::int64_t file_id(PGconn* db, const std::string& path) {
  // Turns a path into the catalog's form: root and slash cut off, the rest in upper case. With
  // root "/r", "/r/insert-0-77.DAT" is looked up as "INSERT-0-77.DAT".
  std::string name = path.substr(settings().root.size() + 1);
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const char* values[] = {name.c_str()};
  PGresult* r = PQexecParams(db, "SELECT id FROM mervane.keyed_file WHERE path = $1", 1, nullptr,
                             values, nullptr, nullptr, 0);
  // A failed query has no rows either, so this one check stops on an error as well as on an
  // unknown file.
  if (PQntuples(r) != 1) std::abort();
  const std::int64_t id = std::atoll(PQgetvalue(r, 0, 0));
  PQclear(r);
  return id;
}

// Most significant byte first, the order PostgreSQL expects for a bigint parameter in binary
// format: 258 becomes six zero bytes, then 1 and 2.
void be64(char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (56 - 8 * i));
}

// The raw reference: its own connection and prepared statements.
struct Raw {
  // The initializer runs before the constructor's body, so the connection exists by the time its
  // status is checked and the statements are prepared on it.
  PGconn* db = PQconnectdb(settings().server.c_str());
  Raw() {
    if (PQstatus(db) != CONNECTION_OK) std::abort();
    // prep passes no parameter types, so the casts in the SQL fix them. Callers must therefore
    // send 8 bytes for each bigint.
    prep("ins_record", "INSERT INTO mervane.record(file_id, address, data) VALUES ($1::bigint, $2::bigint, $3::bytea)");
    prep("ins_key", "INSERT INTO mervane.key(file_id, key_number, value, address) VALUES ($1::bigint, 0, $2::bytea, $3::bigint)");
    prep("get", "SELECT k.value, k.address, r.data FROM mervane.key AS k JOIN mervane.record AS r "
                "ON r.file_id = k.file_id AND r.address = k.address "
                "WHERE k.file_id = $1::bigint AND k.key_number = 0 AND k.value = $2::bytea");
    // A lookup of the record a key row (the plan the engine's batches have).
    prep("scan", "SELECT k.value, k.address, (SELECT r.data FROM mervane.record AS r "
                 "WHERE r.file_id = k.file_id AND r.address = k.address) FROM mervane.key AS k "
                 "WHERE k.file_id = $1::bigint AND k.key_number = 0 AND k.value > $2::bytea "
                 "ORDER BY k.value LIMIT 512");
  }
  ~Raw() { PQfinish(db); }
  void prep(const char* name, const char* sql) {
    PGresult* r = PQprepare(db, name, sql, 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) std::abort();
    PQclear(r);
  }
  void exec(const char* sql) { PQclear(PQexec(db, sql)); }
  PGresult* run(const char* name, int n, const char* const* values, const int* lengths) {
    // Parameters and results all travel in binary, so bytea values can be copied out without
    // decoding. The array has three entries, so a statement with more parameters needs it
    // extended.
    static const int formats[] = {1, 1, 1};
    return PQexecPrepared(db, name, n, values, lengths, formats, 1);
  }
};

void Insert_Engine(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new name each iteration, so no iteration inserts into a file filled by the one before.
    const std::string path = path_of("insert-" + std::to_string(round++));
    ServerCaller c;
    if (!c.create(path) || !c.open(path, -1)) std::abort();
    state.ResumeTiming();
    for (std::uint32_t n = 0; n < kInsertCount; ++n) {
      if (!c.insert(n)) std::abort();
    }
    // Closed while the clock runs, so work left for the close counts towards the inserts.
    c.close();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kInsertCount));
}

void Insert_RawLibpq(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = path_of("raw-insert-" + std::to_string(round++));
    {
      // The engine makes the file, which gives it the catalog row that file_id looks up. The raw
      // rows are then stored under that id.
      ServerCaller c;
      if (!c.create(path)) std::abort();
    }
    Raw raw;
    const std::int64_t id = file_id(raw.db, path);
    char id_bytes[8];
    be64(id_bytes, static_cast<std::uint64_t>(id));
    state.ResumeTiming();
    auto started = std::chrono::steady_clock::now();
    raw.exec("BEGIN");
    for (std::uint32_t n = 0; n < kInsertCount; ++n) {
      // The age is checked before each insert, so a transaction ends at the first record after 200
      // ms. The commit after the loop stores the remainder.
      if (std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(200)) {
        raw.exec("COMMIT");
        raw.exec("BEGIN");
        started = std::chrono::steady_clock::now();
      }
      const auto r = record_of(n);
      char address[8];
      // Addresses start at 1, so key 0 is stored at address 1 and key 19999 at 20000.
      be64(address, n + 1);
      // Stored with the high byte first, so that comparing bytes gives numeric order: 300 becomes
      // 0, 0, 1, 44.
      char k[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                   static_cast<char>(n >> 8), static_cast<char>(n)};
      const char* rv[] = {id_bytes, address, reinterpret_cast<const char*>(r.data())};
      const int rl[] = {8, 8, static_cast<int>(r.size())};
      PQclear(raw.run("ins_record", 3, rv, rl));
      // The order differs from the record's parameters: here the key value comes before the
      // address, and the lengths must follow suit.
      const char* kv[] = {id_bytes, k, address};
      const int kl[] = {8, 4, 8};
      PQclear(raw.run("ins_key", 3, kv, kl));
    }
    raw.exec("COMMIT");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kInsertCount));
}

std::vector<std::uint32_t> random_keys() {
  // The size, 16384, must stay a power of two, because the gets wrap their index with size - 1 as
  // a mask. The fixed seed gives the engine and the reference the same keys.
  std::vector<std::uint32_t> keys(1 << 14);
  std::mt19937 gen(11);
  std::uniform_int_distribution<std::uint32_t> pick(0, kGetFile - 1);
  for (auto& k : keys) k = pick(gen);
  return keys;
}

void GetEqual_Engine(benchmark::State& state) {
  const std::string& path = file_of(kGetFile);
  ServerCaller c;
  if (!c.open(path, 0)) std::abort();
  const auto keys = random_keys();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint32_t k = keys[i++ & (keys.size() - 1)];
    // The caller's key buffer takes the number least significant byte first, the reverse of the
    // stored form that the raw get binds.
    for (int b = 0; b < 4; ++b) c.key[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(k >> (8 * b));
    if (c.call(5, 4096, 0).status != 0) std::abort();
  }
  c.close();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void GetEqual_RawLibpq(benchmark::State& state) {
  const std::string& path = file_of(kGetFile);
  Raw raw;
  char id_bytes[8];
  be64(id_bytes, static_cast<std::uint64_t>(file_id(raw.db, path)));
  const auto keys = random_keys();
  std::vector<std::uint8_t> data(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint32_t n = keys[i++ & (keys.size() - 1)];
    char k[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                 static_cast<char>(n)};
    const char* v[] = {id_bytes, k};
    const int l[] = {8, 4};
    PGresult* r = raw.run("get", 2, v, l);
    if (PQntuples(r) != 1) std::abort();
    std::memcpy(data.data(), PQgetvalue(r, 0, 2), static_cast<std::size_t>(PQgetlength(r, 0, 2)));
    PQclear(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void GetNext_Engine(benchmark::State& state) {
  const std::string& path = file_of(kScanFile);
  ServerCaller c;
  if (!c.open(path, 0)) std::abort();
  for (auto _ : state) {
    std::size_t n = 0;
    // Any status other than 0 ends the loop, so the count below is what tells a complete scan from
    // one that broke off early.
    for (Reply r = c.call(12, 4096, 0); r.status == 0; r = c.call(6, 4096, 0)) ++n;
    if (n != kScanFile) std::abort();
  }
  c.close();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScanFile));
}

void GetNext_RawLibpq(benchmark::State& state) {
  const std::string& path = file_of(kScanFile);
  Raw raw;
  char id_bytes[8];
  be64(id_bytes, static_cast<std::uint64_t>(file_id(raw.db, path)));
  std::vector<std::uint8_t> data(4096);
  for (auto _ : state) {
    std::size_t n = 0;
    // Starts empty, which sorts before every 4-byte key, so the first batch begins at key 0. Its
    // data pointer is not null, which matters because libpq sends a null pointer as SQL NULL, and
    // a comparison with that selects no rows.
    std::string from;
    for (;;) {
      const char* v[] = {id_bytes, from.data()};
      const int l[] = {8, static_cast<int>(from.size())};
      PGresult* r = raw.run("scan", 2, v, l);
      const int rows = PQntuples(r);
      for (int i = 0; i < rows; ++i) {
        std::memcpy(data.data(), PQgetvalue(r, i, 2), static_cast<std::size_t>(PQgetlength(r, i, 2)));
        ++n;
      }
      // The last key becomes the exclusive lower bound of the next batch. It has to be copied
      // before PQclear, which frees the memory PQgetvalue points into.
      if (rows > 0) from.assign(PQgetvalue(r, rows - 1, 0), static_cast<std::size_t>(PQgetlength(r, rows - 1, 0)));
      PQclear(r);
      // A short batch is the last: 100000 records take 195 full batches and one of 160. A total
      // divisible by 512 would cost one more, empty query.
      if (rows < 512) break;
    }
    if (n != kScanFile) std::abort();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScanFile));
}

// Fixed at two iterations, since each one creates and fills a whole file. The gets and scans below
// leave the count to the library.
BENCHMARK(Insert_Engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Insert_RawLibpq)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(GetEqual_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(GetEqual_RawLibpq)->Unit(benchmark::kMicrosecond);
BENCHMARK(GetNext_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(GetNext_RawLibpq)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
