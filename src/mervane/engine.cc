#include "mervane/engine.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

#include "mervane/keyed_file.h"
#include "mervane/server_file.h"
#include "mervane/sqlite_file.h"
#include "mervane/open_mark.h"
#include "mervane/status_codes.h"
#include "platform/bytes.h"
#include "recman/interface.h"

namespace lorvik::mervane {

namespace {

// The position block as the engine fills it (128 bytes; the rest zero):
//    0 'M' 'V'       2 state            3 key number
//    4 open handle   8 engine nonce    12 record address
//   16 cursor token 20 entry length (0xFF: not held here)
//   21 the stored key form where the caller stands (up to 107 bytes)
constexpr std::size_t kPositionSize = recman::interface::kPositionBlockLength;
constexpr std::size_t kEntryAt = 21;
static_assert(kPositionEntryRoom == kPositionSize - kEntryAt);

// Every tick, accelerated batches older than kBatchAge are committed, and
// read transactions older than it are ended (reads share one, and a cursor
// its snapshot, so that a reader soon sees other processes' writes and lets
// their checkpoints proceed).
constexpr std::chrono::milliseconds kFlushTick{50};


namespace op = recman::op;
namespace status = recman::status;

bool known_operation(std::int16_t code) {
  return (code >= op::open && code <= op::stat) || code == op::get_position ||
         code == op::get_direct || code == op::version || code == op::set_owner ||
         code == op::clear_owner || code == op::verify || code == op::insert_batch ||
         code == op::rename_file || code == op::remove_file || code == op::copy_file ||
         code == op::hold_directory;
}
bool uses_data(std::int16_t code) {
  return code != op::close && code != op::erase && code != op::clear_owner &&
         code != op::remove_file && code != op::hold_directory;
}
bool needs_open_file(std::int16_t code) {
  return code != op::open && code != op::create && code != op::version &&
         code != op::rename_file && code != op::remove_file && code != op::copy_file &&
         code != op::hold_directory;
}
// The writes: other opens of the file in this process see them at once.
bool writes(std::int16_t code) {
  return code == op::insert || code == op::update || code == op::erase ||
         code == op::set_owner || code == op::clear_owner || code == op::insert_batch;
}

}  // namespace

struct Engine::Impl {
  Impl(platform::Env& e, KeyedFileHooks& hooks, const ServerSettings& settings)
      : env(e), sqlite(e, hooks) {
    if (settings.in_use()) {
      // Settings that cannot be used serve nothing and refuse every open
      // and create: no keyed file goes where it was not meant to.
      settings_refused = !check_server_settings(settings, false).empty();
      if (!settings_refused) server = std::make_unique<ServerStore>(settings);
    }
    std::random_device rd;
    nonce = static_cast<std::uint32_t>(rd()) | 1u;
  }
  ~Impl() {
    {
      std::lock_guard<std::mutex> lock(sleep_mutex);
      stopping = true;
    }
    wake.notify_all();
    if (flusher.joinable()) flusher.join();
    for (auto& [handle, file] : files) file->close();
  }

  Reply execute(const Request& request);
  Reply open(const Request& request);
  Reply create(const Request& request);
  Reply version(const Request& request);
  // Rename and copy: the file at the key buffer's path and a new name in
  // the data buffer, on one store.
  Reply two_names(const Request& request);
  Reply remove_file(const Request& request);
  Reply hold_directory(const Request& request);
  // The keyed file at the DOS path `name`, which must be there: its store
  // and host path (file_not_found; io_error with settings that cannot be
  // used), refused with file_in_use while this process has it open.
  recman::Status existing_file(std::string_view name, FileStore** store, std::string* host);
  bool open_here(const std::string& host) const;
  Reply on_file(const Request& request);

  void write_position(std::span<std::uint8_t> block, std::uint32_t handle, const Position& pos);
  bool read_position(std::span<const std::uint8_t> block, std::uint32_t* handle, Position* pos);
  void start_flusher();
  void sweep_batches();

  platform::Env& env;
  // The store of a file at `host` (a resolved path): the server's for one
  // under its root (*host is then its one form), else the host's.
  FileStore& store_for(bool resolved, std::string* host) {
    if (server && resolved && server->serves(*host, host)) return *server;
    return sqlite;
  }

  SqliteStore sqlite;  // the keyed files on the host, their I/O through its hooks
  std::unique_ptr<ServerStore> server;  // with server settings: the keyed files under the root
  bool settings_refused = false;
  std::uint32_t nonce = 0;
  std::uint32_t next_handle = 1;
  std::unordered_map<std::uint32_t, std::unique_ptr<KeyedFile>> files;
  std::mutex mutex;  // held through each request
  // Set by the flusher every tick; a request that finds it set sweeps.
  // Without the flusher (a forked child has none), every 256th request
  // sweeps when a tick has passed.
  std::atomic<bool> sweep_due{false};
  unsigned requests_since_sweep = 0;
  std::chrono::steady_clock::time_point last_sweep;
  // The flusher sleeps on its own mutex and only ever tries the request
  // mutex, so a caller busy with requests never waits for it.
  std::mutex sleep_mutex;
  std::condition_variable wake;
  std::thread flusher;
  bool stopping = false;
};

// Commits the accelerated batches, and ends the shared read transactions,
// that are old enough.
void Engine::Impl::sweep_batches() {
  sweep_due.store(false, std::memory_order_relaxed);
  requests_since_sweep = 0;
  last_sweep = std::chrono::steady_clock::now();
  for (auto& [handle, file] : files) {
    file->commit_batch_if_older(kBatchAge);
    file->end_read_if_older(kBatchAge);
  }
}

void Engine::Impl::write_position(std::span<std::uint8_t> block, std::uint32_t handle,
                                  const Position& pos) {
  block[0] = 'M';
  block[1] = 'V';
  block[2] = static_cast<std::uint8_t>(pos.state);
  block[3] = static_cast<std::uint8_t>(pos.key);
  platform::put_u32(block, 4, handle);
  platform::put_u32(block, 8, nonce);
  platform::put_u32(block, 12, pos.address);
  platform::put_u32(block, 16, pos.cursor_token);
  if (pos.entry_known && pos.entry.size() <= kPositionEntryRoom) {
    block[20] = static_cast<std::uint8_t>(pos.entry.size());
    std::memcpy(block.data() + kEntryAt, pos.entry.data(), pos.entry.size());
  } else {
    block[20] = 0xFF;
  }
}

bool Engine::Impl::read_position(std::span<const std::uint8_t> block, std::uint32_t* handle,
                                 Position* pos) {
  if (block[0] != 'M' || block[1] != 'V' || platform::get_u32(block, 8) != nonce) return false;
  *handle = platform::get_u32(block, 4);
  if (block[2] > static_cast<std::uint8_t>(Position::State::after_last)) return false;
  pos->state = static_cast<Position::State>(block[2]);
  pos->key = block[3];
  pos->address = platform::get_u32(block, 12);
  pos->cursor_token = platform::get_u32(block, 16);
  const std::size_t n = block[20];
  pos->entry_known = n <= kPositionEntryRoom;
  if (pos->entry_known) {
    pos->entry.assign(reinterpret_cast<const char*>(block.data()) + kEntryAt, n);
  } else {
    pos->entry.clear();
  }
  return true;
}

void Engine::Impl::start_flusher() {
  if (flusher.joinable()) return;
  flusher = std::thread([this] {
    std::unique_lock<std::mutex> sleep(sleep_mutex);
    while (!stopping) {
      wake.wait_for(sleep, kFlushTick);
      if (stopping) break;
      std::unique_lock<std::mutex> requests(mutex, std::try_to_lock);
      if (requests.owns_lock()) {
        sweep_batches();
      } else {
        sweep_due.store(true, std::memory_order_relaxed);
      }
    }
  });
}

Reply Engine::Impl::version(const Request& request) {
  Reply reply;
  std::array<std::uint8_t, 5> answer{};
  platform::put_u16(answer, 0, kEngineMajorRelease);
  platform::put_u16(answer, 2, kEngineMinorRelease);
  answer[4] = 'L';
  reply.status = put_answer(answer, request, reply).code();
  return reply;
}

Reply Engine::Impl::create(const Request& request) {
  Reply reply;
  reply.data_length = request.data_length;
  const std::string_view name = platform::until_nul(request.key);
  if (name.empty()) {
    reply.status = st::bad_file_name;
    return reply;
  }
  FileSpec spec;
  recman::Status s = parse_file_spec(request.data.first(request.data_length), &spec);
  std::string host;
  const bool resolved = env.resolve_for_create(name, &host).is_ok();
  FileStore& store = store_for(resolved, &host);
  if (s.ok() && settings_refused) s = status::io_error;
  if (s.ok() && request.key_number == -1 && store.exists(name, host)) s = status::file_exists;
  if (s.ok() && !resolved) s = status::cannot_create;
  if (s.ok()) {
    for (const auto& [handle, file] : files) {
      if (file->host_path() == host) s = status::file_in_use;
    }
  }
  if (s.ok()) s = store.create(host, spec);
  reply.status = s.code();
  return reply;
}

bool Engine::Impl::open_here(const std::string& host) const {
  return std::any_of(files.begin(), files.end(),
                     [&](const auto& open) { return open.second->host_path() == host; });
}

recman::Status Engine::Impl::existing_file(std::string_view name, FileStore** store,
                                           std::string* host) {
  if (name.empty()) return status::bad_file_name;
  if (settings_refused) return status::io_error;
  const bool resolved = env.resolve_for_create(name, host).is_ok();
  *store = &store_for(resolved, host);
  if (*store == &sqlite && (!env.file_exists(name) || !env.resolve_existing(name, host).is_ok())) {
    return status::file_not_found;
  }
  return open_here(*host) ? status::file_in_use : status::ok;
}

Reply Engine::Impl::two_names(const Request& request) {
  Reply reply;
  reply.data_length = request.data_length;
  const std::string_view from = platform::until_nul(request.key);
  const std::string_view to = platform::until_nul(request.data.first(request.data_length));
  FileStore* store = nullptr;
  std::string from_host;
  recman::Status s = existing_file(from, &store, &from_host);
  if (s.ok() && to.empty()) s = status::bad_file_name;
  std::string to_host;
  if (s.ok()) {
    // A new name the store of the file cannot make (its directory missing,
    // or on the other side of the server's root) is refused as a create
    // there would be.
    const bool resolved = env.resolve_for_create(to, &to_host).is_ok();
    if (!resolved || &store_for(resolved, &to_host) != store) s = status::cannot_create;
  }
  if (s.ok() && open_here(to_host)) s = status::file_in_use;
  if (s.ok()) {
    s = request.operation == op::copy_file ? store->copy(from, from_host, to, to_host)
                                           : store->rename(from, from_host, to, to_host);
  }
  reply.status = s.code();
  return reply;
}

Reply Engine::Impl::remove_file(const Request& request) {
  Reply reply;
  reply.data_length = request.data_length;
  const std::string_view name = platform::until_nul(request.key);
  FileStore* store = nullptr;
  std::string host;
  recman::Status s = existing_file(name, &store, &host);
  if (s.ok()) s = store->remove(name, host);
  reply.status = s.code();
  return reply;
}

Reply Engine::Impl::hold_directory(const Request& request) {
  Reply reply;
  reply.data_length = request.data_length;
  const std::string_view name = platform::until_nul(request.key);
  std::string host;
  if (name.empty()) {
    reply.status = status::bad_file_name.code();
  } else if (request.key_number != 0 && request.key_number != 1) {
    reply.status = status::bad_key_number.code();
  } else if (settings_refused) {
    reply.status = status::io_error.code();
  } else {
    const bool resolved = env.resolve_for_create(name, &host).is_ok();
    if (&store_for(resolved, &host) == server.get()) {
      reply.status = server->hold_directory(host, request.key_number == 0).code();
    }
  }
  return reply;
}

Reply Engine::Impl::open(const Request& request) {
  Reply reply;
  reply.data_length = request.data_length;
  OpenRequest open;
  namespace mode = recman::open_mode;
  switch (request.key_number) {
    case mode::normal:
    case mode::verify:
      open.mode = OpenMode::normal;
      break;
    case mode::accelerated_alt:
    case mode::accelerated:
      open.mode = OpenMode::accelerated;
      break;
    case mode::read_only:
      open.mode = OpenMode::read_only;
      break;
    case mode::exclusive:
      open.mode = OpenMode::exclusive;
      break;
    default:
      reply.status = st::bad_open_mode;
      return reply;
  }
  const std::string_view name = platform::until_nul(request.key);
  if (name.empty()) {
    reply.status = st::bad_file_name;
    return reply;
  }
  if (settings_refused) {
    reply.status = st::io_error;
    return reply;
  }
  const bool resolved = env.resolve_for_create(name, &open.host_path).is_ok();
  FileStore& store = store_for(resolved, &open.host_path);
  if (&store == &sqlite &&
      (!store.exists(name, {}) || !env.resolve_existing(name, &open.host_path).is_ok())) {
    reply.status = st::file_not_found;
    return reply;
  }
  // The owner name ends at its NUL, or at the data length; a caller that
  // passes no length has it ended by its NUL within the data buffer.
  open.owner = platform::until_nul(request.data_length > 0 ? request.data.first(request.data_length)
                                                 : request.data);
  std::unique_ptr<KeyedFile> file;
  const Answer opened = store.open(open, &file);
  if (opened.busy()) {
    reply.not_taken = true;
    reply.locked_file = open.host_path;
    return reply;
  }
  reply.status = opened.status().code();
  if (!opened.status().ok()) return reply;
  const std::uint32_t handle = next_handle++;
  files.emplace(handle, std::move(file));
  std::fill(request.position.begin(), request.position.begin() + kPositionSize, 0);
  write_position(request.position, handle, Position{});
  start_flusher();
  return reply;
}

Reply Engine::Impl::on_file(const Request& request) {
  Reply reply;
  reply.data_length = request.data_length;
  std::uint32_t handle = 0;
  Position pos;
  if (!read_position(request.position, &handle, &pos)) {
    reply.status = st::not_open;
    return reply;
  }
  const auto it = files.find(handle);
  if (it == files.end()) {
    reply.status = st::not_open;
    return reply;
  }
  KeyedFile& file = *it->second;
  if (pos.key >= file.key_count()) {  // a block the caller changed: no position
    pos = Position{};
  }
  Answer s = status::ok;
  const std::int16_t code = request.operation;
  switch (code) {
    case op::close:
      reply.status = file.close().code();
      files.erase(it);
      std::fill(request.position.begin(), request.position.begin() + kPositionSize, 0);
      return reply;
    case op::insert:
      s = file.insert(request, pos);
      break;
    case op::update:
      s = file.update(request, pos);
      break;
    case op::erase:
      s = file.erase(pos);
      break;
    case op::get_equal:
    case op::get_next:
    case op::get_previous:
    case op::get_greater:
    case op::get_greater_or_equal:
    case op::get_less:
    case op::get_less_or_equal:
    case op::get_first:
    case op::get_last:
      s = file.get(code, request, pos, reply);
      break;
    case op::stat:
      s = file.stat(request, reply);
      break;
    case op::get_position:
      s = file.get_position(request, pos, reply);
      break;
    case op::get_direct:
      s = file.get_direct(request, pos, reply);
      break;
    case op::set_owner:
      s = file.set_owner(request);
      break;
    case op::clear_owner:
      s = file.clear_owner();
      break;
    case op::verify:
      s = file.verify(request, reply);
      break;
    case op::insert_batch:
      s = file.insert_batch(request, pos, reply);
      break;
    default:
      s = status::bad_operation;
      break;
  }
  if (s.busy()) {
    reply = Reply{};
    reply.data_length = request.data_length;
    reply.not_taken = true;
    reply.locked_file = file.host_path();
    return reply;
  }
  if (file.batch_open()) file.commit_batch_if_older(kBatchAge);
  if (s == status::ok && writes(code)) {
    // Other opens of the same file in this process see the write at once.
    for (auto& [other_handle, other] : files) {
      if (other.get() != &file && other->host_path() == file.host_path()) other->end_read();
    }
  }
  bool sweep = sweep_due.load(std::memory_order_relaxed);
  if (!sweep && ++requests_since_sweep >= 256) {
    requests_since_sweep = 0;
    sweep = std::chrono::steady_clock::now() - last_sweep >= kFlushTick;
  }
  if (sweep) sweep_batches();
  reply.status = s.status().code();
  write_position(request.position, handle, pos);
  return reply;
}

Reply Engine::Impl::execute(const Request& request) {
  Reply reply;
  reply.data_length = request.data_length;
  const std::int16_t code = request.operation;
  if (!known_operation(code)) {
    reply.status = st::bad_operation;
    return reply;
  }
  if (uses_data(code) && request.data_length > request.data.size()) {
    reply.status = st::data_beyond_buffer;
    return reply;
  }
  if ((needs_open_file(code) || code == op::open) && request.position.size() < kPositionSize) {
    reply.status = st::position_block_short;
    return reply;
  }
  switch (code) {
    case op::open:
      return open(request);
    case op::create:
      return create(request);
    case op::version:
      return version(request);
    case op::rename_file:
    case op::copy_file:
      return two_names(request);
    case op::remove_file:
      return remove_file(request);
    case op::hold_directory:
      return hold_directory(request);
    default:
      return on_file(request);
  }
}

Engine::Engine(platform::Env& env, KeyedFileHooks& hooks)
    : Engine(env, hooks, ServerSettings::from_environment()) {}

Engine::Engine(platform::Env& env, KeyedFileHooks& hooks, const ServerSettings& settings)
    : impl_(std::make_unique<Impl>(env, hooks, settings)) {
  if (sodium_init() < 0) std::terminate();
}

Engine::~Engine() = default;

Reply Engine::execute(const Request& request) {
  try {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->execute(request);
  } catch (...) {
    Reply reply;
    reply.status = st::io_error;
    reply.data_length = request.data_length;
    return reply;
  }
}

}  // namespace lorvik::mervane
