// The engine through Engine::execute, each beside a reference doing the same
// logical work with raw SQLite prepared statements on the same schema (one
// record row and one key row per record; the key's stored form is the 4-byte
// number most significant byte first), with the engine's settings.  A get of
// the reference, like the engine's, takes the record, its key value (which the
// engine hands back in the key buffer) and its address (where the caller now
// stands).
//
// Records are 100 bytes with a unique 4-byte binary key at position 1.
//   Insert/*        accelerated (batched) inserts into a fresh file
//   InsertDurable/* normal-mode inserts, one durable commit each
//   GetEqual/*      random keys, in files of 1,000 and 1,000,000 records
//   GetEqualCeiling two more raw references at both sizes, to show how far
//                   any SQLite layout can go: the same file read through a
//                   memory map (no read calls at all), and a file of one
//                   table holding each record in its key's row (one B-tree
//                   descent a get)
//   GetNext/*       a whole scan of 1,000,000 records (items/s = records/s),
//                   in a file loaded in key order (0) and one loaded at random (1)
//   OpenWithOwner   open of a file protected by an owner name, and close
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine_caller.h"
#include "mervane/engine.h"

namespace {

using lorvik::mervane::Reply;
using lorvik::mervane::bench::EngineCaller;
using lorvik::mervane::bench::put32;
using lorvik::mervane::bench::put_be32;
using lorvik::mervane::bench::record_of;

constexpr std::size_t kBigFile = 1000000;
constexpr std::size_t kInsertCount = 200000;
constexpr std::size_t kDurableCount = 300;

std::string bench_dir() {
  static const std::string dir = [] {
    const std::string d = (std::filesystem::temp_directory_path() /
                           ("lorvik-mervane-bench-" + std::to_string(::getpid())))
                              .string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Holds its own copy of the folder's name: it is made after the name and
// so outlives it.
struct Cleanup {
  std::string dir = bench_dir();
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
} cleanup;

// A file of n records (keys 0 to n-1), built once through the engine and
// then shared: loaded in key order (as a bulk load of a saved file is), or in
// random order, so that records lie in the file in another order than their
// keys and a scan along the key reaches them at random.
const std::string& file_of(std::size_t n, bool shuffled = false) {
  static std::map<std::pair<std::size_t, bool>, std::string> files;
  auto it = files.find({n, shuffled});
  if (it != files.end()) return it->second;
  const std::string path = bench_dir() + "/records-" + std::to_string(n) +
                           (shuffled ? "-shuffled" : "") + ".dat";
  EngineCaller c;
  if (!c.create(path) || !c.open(path, -1)) std::abort();
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (std::uint32_t v : order) {
    if (!c.insert(v)) std::abort();
  }
  c.close();
  return files.emplace(std::make_pair(n, shuffled), path).first->second;
}

std::vector<std::uint32_t> random_keys(std::size_t n) {
  std::vector<std::uint32_t> keys(1 << 16);
  std::mt19937 gen(11);
  std::uniform_int_distribution<std::uint32_t> pick(0, static_cast<std::uint32_t>(n - 1));
  for (auto& k : keys) k = pick(gen);
  return keys;
}

// A row of the reference's queries (value, address, data): the record and
// its key value copied out, the address kept.
void take_row(sqlite3_stmt* s, std::uint8_t* data, std::uint8_t* key, std::int64_t* address) {
  const int len = sqlite3_column_bytes(s, 2);
  std::memcpy(data, sqlite3_column_blob(s, 2), static_cast<std::size_t>(len));
  const int klen = sqlite3_column_bytes(s, 0);
  std::memcpy(key, sqlite3_column_blob(s, 0), static_cast<std::size_t>(klen));
  *address = sqlite3_column_int64(s, 1);
}

// The raw reference: the same schema and statements the work needs.
struct Raw {
  sqlite3* db = nullptr;
  sqlite3_stmt* ins_record = nullptr;
  sqlite3_stmt* ins_key = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* scan = nullptr;
  sqlite3_stmt* read_mark = nullptr;
  sqlite3_stmt* write_mark = nullptr;
  std::int64_t last_address = 0;  // the file's address mark inside a write

  // With `mapped`, the file is read through a memory map in place of the
  // engine's read calls.
  Raw(const std::string& path, bool durable, bool mapped = false) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL", nullptr,
                 nullptr, nullptr);
    // The engine's read settings.
    sqlite3_exec(db,
                 mapped ? "PRAGMA mmap_size = 1073741824; PRAGMA cache_size = -4096"
                        : "PRAGMA mmap_size = 0; PRAGMA cache_size = -4096",
                 nullptr, nullptr, nullptr);
    prep("INSERT INTO mervane_record(address, data) VALUES (?2, ?1)", &ins_record);
    prep("SELECT max(last_address, (SELECT coalesce(max(address), 0) FROM mervane_record)) "
         "FROM mervane_file WHERE id = 1",
         &read_mark);
    prep("UPDATE mervane_file SET last_address = ?1 WHERE id = 1", &write_mark);
    prep("INSERT INTO mervane_key(key_number, value, address) VALUES (0, ?1, ?2)", &ins_key);
    prep("SELECT k.value, k.address, r.data FROM mervane_key AS k JOIN mervane_record AS r "
         "ON r.address = k.address WHERE k.key_number = 0 AND k.value = ?1",
         &get);
    prep("SELECT k.value, k.address, r.data FROM mervane_key AS k JOIN mervane_record AS r "
         "ON r.address = k.address WHERE k.key_number = 0 ORDER BY k.value",
         &scan);
  }
  ~Raw() {
    for (sqlite3_stmt* s : {ins_record, ins_key, get, scan, read_mark, write_mark}) {
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
  }
  void prep(const char* sql, sqlite3_stmt** s) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, s, nullptr) != SQLITE_OK) std::abort();
  }
  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  // A write transaction: the address mark read under the write lock at the
  // start and stored once before the commit, as the engine does.
  void begin() {
    exec("BEGIN IMMEDIATE");
    if (sqlite3_step(read_mark) != SQLITE_ROW) std::abort();
    last_address = sqlite3_column_int64(read_mark, 0);
    sqlite3_reset(read_mark);
  }
  void commit() {
    sqlite3_bind_int64(write_mark, 1, last_address);
    if (sqlite3_step(write_mark) != SQLITE_DONE) std::abort();
    sqlite3_reset(write_mark);
    exec("COMMIT");
  }
  void insert(std::uint32_t n) {
    const auto r = record_of(n);
    const sqlite3_int64 address = ++last_address;
    sqlite3_bind_blob(ins_record, 1, r.data(), static_cast<int>(r.size()), SQLITE_STATIC);
    sqlite3_bind_int64(ins_record, 2, address);
    if (sqlite3_step(ins_record) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins_record);
    std::uint8_t k[4];
    put_be32(k, n);
    sqlite3_bind_blob(ins_key, 1, k, 4, SQLITE_STATIC);
    sqlite3_bind_int64(ins_key, 2, address);
    if (sqlite3_step(ins_key) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins_key);
  }
};

void Insert_Engine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = bench_dir() + "/insert-engine.dat";
    EngineCaller c;
    if (!c.create(path) || !c.open(path, -1)) std::abort();
    state.ResumeTiming();
    for (std::uint32_t i = 0; i < kInsertCount; ++i) {
      if (!c.insert(i * 2654435761u)) std::abort();
    }
    c.close();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kInsertCount));
}

void Insert_RawSqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = bench_dir() + "/insert-raw.dat";
    {
      EngineCaller c;
      if (!c.create(path)) std::abort();
    }
    Raw raw(path, false);
    state.ResumeTiming();
    raw.begin();
    auto started = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < kInsertCount; ++i) {
      raw.insert(i * 2654435761u);
      const auto now = std::chrono::steady_clock::now();
      if (now - started >= std::chrono::milliseconds(200)) {
        raw.commit();
        raw.begin();
        started = now;
      }
    }
    raw.exec("PRAGMA synchronous = FULL");
    raw.commit();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kInsertCount));
}

void InsertDurable_Engine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = bench_dir() + "/durable-engine.dat";
    EngineCaller c;
    if (!c.create(path) || !c.open(path, 0)) std::abort();
    state.ResumeTiming();
    for (std::uint32_t i = 0; i < kDurableCount; ++i) {
      if (!c.insert(i)) std::abort();
    }
    state.PauseTiming();
    c.close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDurableCount));
}

void InsertDurable_RawSqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = bench_dir() + "/durable-raw.dat";
    {
      EngineCaller c;
      if (!c.create(path)) std::abort();
    }
    Raw raw(path, true);
    state.ResumeTiming();
    for (std::uint32_t i = 0; i < kDurableCount; ++i) {
      raw.begin();
      raw.insert(i);
      raw.commit();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDurableCount));
}

void GetEqual_Engine(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string& path = file_of(n);
  const auto keys = random_keys(n);
  EngineCaller c;
  if (!c.open(path, 0)) std::abort();
  std::size_t i = 0;
  for (auto _ : state) {
    put32(c.key.data(), keys[i++ & 0xFFFF]);
    const Reply r = c.call(5, 4096, 0);
    if (r.status != 0) std::abort();
    benchmark::DoNotOptimize(c.data[10]);
  }
  c.close();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Gets of random keys through `get` (a query on the key's stored form that
// answers value, address, data) inside one read transaction of `db`, as the
// engine's gets share one.
void run_raw_gets(benchmark::State& state, sqlite3* db, sqlite3_stmt* get,
                  const std::vector<std::uint32_t>& keys) {
  std::vector<std::uint8_t> out(4096);
  std::array<std::uint8_t, 255> key{};
  std::int64_t address = 0;
  std::size_t i = 0;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    std::uint8_t k[4];
    put_be32(k, keys[i++ & 0xFFFF]);
    sqlite3_bind_blob(get, 1, k, 4, SQLITE_STATIC);
    if (sqlite3_step(get) != SQLITE_ROW) std::abort();
    take_row(get, out.data(), key.data(), &address);
    sqlite3_reset(get);
    benchmark::DoNotOptimize(out[10]);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void GetEqual_RawSqlite(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Raw raw(file_of(n), true);
  run_raw_gets(state, raw.db, raw.get, random_keys(n));
}

void GetEqual_RawSqliteMapped(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Raw raw(file_of(n), true, true);
  run_raw_gets(state, raw.db, raw.get, random_keys(n));
}

// A plain SQLite file of n records in one table, each record in the row of
// its key, loaded in key order like file_of's.
const std::string& one_tree_file_of(std::size_t n) {
  static std::map<std::size_t, std::string> files;
  auto it = files.find(n);
  if (it != files.end()) return it->second;
  const std::string path = bench_dir() + "/one-tree-" + std::to_string(n) + ".db";
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_exec(db,
               "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
               "CREATE TABLE one(value BLOB PRIMARY KEY, address INTEGER NOT NULL, "
               "data BLOB NOT NULL) WITHOUT ROWID; BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO one VALUES (?1, ?2, ?3)", -1, &ins, nullptr);
  for (std::uint32_t v = 0; v < n; ++v) {
    const auto r = record_of(v);
    std::uint8_t k[4];
    put_be32(k, v);
    sqlite3_bind_blob(ins, 1, k, 4, SQLITE_STATIC);
    sqlite3_bind_int64(ins, 2, v + 1);
    sqlite3_bind_blob(ins, 3, r.data(), static_cast<int>(r.size()), SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return files.emplace(n, path).first->second;
}

void GetEqual_RawSqliteOneTree(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  sqlite3* db = nullptr;
  sqlite3_open_v2(one_tree_file_of(n).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  sqlite3_exec(db, "PRAGMA mmap_size = 0; PRAGMA cache_size = -4096", nullptr, nullptr, nullptr);
  sqlite3_stmt* get = nullptr;
  if (sqlite3_prepare_v3(db, "SELECT value, address, data FROM one WHERE value = ?1", -1,
                         SQLITE_PREPARE_PERSISTENT, &get, nullptr) != SQLITE_OK) {
    std::abort();
  }
  run_raw_gets(state, db, get, random_keys(n));
  sqlite3_finalize(get);
  sqlite3_close(db);
}

void GetNext_Engine(benchmark::State& state) {
  const std::string& path = file_of(kBigFile, state.range(0) != 0);
  EngineCaller c;
  if (!c.open(path, 0)) std::abort();
  std::size_t records = 0;
  for (auto _ : state) {
    Reply r = c.call(12, 4096, 0);
    while (r.status == 0) {
      ++records;
      r = c.call(6, 4096, 0);
    }
    if (r.status != 9) std::abort();
  }
  c.close();
  if (records != kBigFile * state.iterations()) std::abort();
  state.SetItemsProcessed(static_cast<std::int64_t>(records));
}

void GetNext_RawSqlite(benchmark::State& state) {
  const std::string& path = file_of(kBigFile, state.range(0) != 0);
  Raw raw(path, true);
  std::vector<std::uint8_t> out(4096);
  std::array<std::uint8_t, 255> key{};
  std::int64_t address = 0;
  std::size_t records = 0;
  for (auto _ : state) {
    while (sqlite3_step(raw.scan) == SQLITE_ROW) {
      take_row(raw.scan, out.data(), key.data(), &address);
      ++records;
    }
    sqlite3_reset(raw.scan);
    benchmark::DoNotOptimize(out[10]);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(records));
}

void OpenWithOwner_Engine(benchmark::State& state) {
  const std::string path = bench_dir() + "/owned.dat";
  {
    EngineCaller c;
    if (!c.create(path) || !c.open(path, 0)) std::abort();
    std::strcpy(reinterpret_cast<char*>(c.data.data()), "Tz9.w#Pk");
    std::strcpy(reinterpret_cast<char*>(c.key.data()), "Tz9.w#Pk");
    if (c.call(29, 9, 2).status != 0) std::abort();
    c.close();
  }
  EngineCaller c;
  for (auto _ : state) {
    if (!c.open(path, 0, "Tz9.w#Pk")) std::abort();
    c.close();
  }
}

}  // namespace

BENCHMARK(Insert_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Insert_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(InsertDurable_Engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(InsertDurable_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(GetEqual_Engine)->Arg(1000)->Arg(kBigFile);
BENCHMARK(GetEqual_RawSqlite)->Arg(1000)->Arg(kBigFile);
BENCHMARK(GetEqual_RawSqliteMapped)->Arg(1000)->Arg(kBigFile);
BENCHMARK(GetEqual_RawSqliteOneTree)->Arg(1000)->Arg(kBigFile);
// Argument: 0 for the file loaded in key order, 1 for the one loaded at random.
BENCHMARK(GetNext_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GetNext_RawSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenWithOwner_Engine)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
