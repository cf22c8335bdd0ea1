#include "mervane/env_vfs.h"

#include <atomic>
#include <memory>
#include <cstddef>
#include <new>

#include "mervane/open_mark.h"
#include "mervane/sqlite_db.h"

namespace lorvik::mervane {

namespace {

// Our file: the host's file follows it in the same allocation.
struct EnvFile {
  sqlite3_file base;  // pMethods: kMethods, once the host's file is open
  EnvVfs* vfs;
  const char* path;  // SQLite's name of the file; it outlives the file
  // A keyed file's database: its open mark, and whether a checkpoint is
  // writing it (see OpenMark); held from the open to the close.
  std::shared_ptr<OpenMark>* mark;
  bool in_checkpoint;
};

void end_checkpoint(EnvFile* file) {
  if (file->in_checkpoint) (*file->mark)->end_checkpoint();
  file->in_checkpoint = false;
}

constexpr std::size_t kRealAt = (sizeof(EnvFile) + alignof(std::max_align_t) - 1) /
                                alignof(std::max_align_t) * alignof(std::max_align_t);

EnvFile* ours(sqlite3_file* f) { return reinterpret_cast<EnvFile*>(f); }
sqlite3_file* real(sqlite3_file* f) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kRealAt);
}
EnvVfs* owner(sqlite3_vfs* v) { return static_cast<EnvVfs*>(v->pAppData); }

// Asks the hooks before a step; the SQLite result of a refusal, or SQLITE_OK.
int ask(sqlite3_file* f, KeyedFileStep step, std::uint64_t bytes, int refused) {
  EnvFile* file = ours(f);
  const platform::Status s =
      file->vfs->hooks().before_step(step, file->path ? file->path : "", bytes);
  if (s.is_ok()) return SQLITE_OK;
  return s.is_no_space() ? SQLITE_FULL : refused;
}

int file_close(sqlite3_file* f) {
  sqlite3_file* r = real(f);
  const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
  EnvFile* file = ours(f);
  if (file->mark) {
    end_checkpoint(file);
    // After the host's close: the last owner of the mark closes its
    // descriptor, which must not drop SQLite's locks of a file still open.
    delete file->mark;
    file->mark = nullptr;
  }
  f->pMethods = nullptr;
  return rc;
}
int file_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
  return real(f)->pMethods->xRead(real(f), buf, n, at);
}
int file_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  int rc = ask(f, KeyedFileStep::write, static_cast<std::uint64_t>(n), SQLITE_IOERR_WRITE);
  if (rc != SQLITE_OK) return rc;
  EnvFile* file = ours(f);
  if (file->mark && !file->in_checkpoint) {
    // Only a checkpoint writes a keyed file's database: it waits while a
    // reader reads the file without locks (the frames stay in the log).
    // Refused as a failed write, never as SQLITE_BUSY: SQLite takes a busy
    // checkpoint for a finished one, and the close that made it would then
    // delete the log with the frames it did not copy.
    if (!(*file->mark)->begin_checkpoint()) return SQLITE_IOERR_WRITE;
    file->in_checkpoint = true;
  }
  rc = real(f)->pMethods->xWrite(real(f), buf, n, at);
  if (rc != SQLITE_OK && file->mark) end_checkpoint(file);
  return rc;
}
int file_truncate(sqlite3_file* f, sqlite3_int64 size) {
  const int rc = ask(f, KeyedFileStep::truncate, static_cast<std::uint64_t>(size),
                     SQLITE_IOERR_TRUNCATE);
  if (rc != SQLITE_OK) return rc;
  return real(f)->pMethods->xTruncate(real(f), size);
}
int file_sync(sqlite3_file* f, int flags) {
  int rc = ask(f, KeyedFileStep::sync, 0, SQLITE_IOERR_FSYNC);
  if (rc == SQLITE_OK) rc = real(f)->pMethods->xSync(real(f), flags);
  if (ours(f)->mark) end_checkpoint(ours(f));  // a checkpoint ends with its sync
  return rc;
}
int file_size(sqlite3_file* f, sqlite3_int64* size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int file_lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int file_unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int file_check_reserved(sqlite3_file* f, int* out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int file_control(sqlite3_file* f, int op, void* arg) {
  const int rc = real(f)->pMethods->xFileControl(real(f), op, arg);
  // However a checkpoint ended (a failed read of the log included), it has.
  if (op == SQLITE_FCNTL_CKPT_DONE && ours(f)->mark) end_checkpoint(ours(f));
  return rc;
}
int file_sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int file_device(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int file_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  const sqlite3_io_methods* m = real(f)->pMethods;
  if (m->iVersion < 2 || !m->xShmMap) return SQLITE_IOERR_SHMMAP;
  return m->xShmMap(real(f), page, size, extend, out);
}
int file_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  const sqlite3_io_methods* m = real(f)->pMethods;
  if (m->iVersion < 2 || !m->xShmLock) return SQLITE_IOERR_SHMLOCK;
  return m->xShmLock(real(f), offset, n, flags);
}
void file_shm_barrier(sqlite3_file* f) {
  const sqlite3_io_methods* m = real(f)->pMethods;
  if (m->iVersion >= 2 && m->xShmBarrier) m->xShmBarrier(real(f));
}
int file_shm_unmap(sqlite3_file* f, int remove) {
  const sqlite3_io_methods* m = real(f)->pMethods;
  if (m->iVersion < 2 || !m->xShmUnmap) return SQLITE_OK;
  return m->xShmUnmap(real(f), remove);
}
int file_fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  const sqlite3_io_methods* m = real(f)->pMethods;
  if (m->iVersion < 3 || !m->xFetch) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return m->xFetch(real(f), at, n, out);
}
int file_unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  const sqlite3_io_methods* m = real(f)->pMethods;
  if (m->iVersion < 3 || !m->xUnfetch) return SQLITE_OK;
  return m->xUnfetch(real(f), at, p);
}

const sqlite3_io_methods kMethods = {
    3,
    file_close,
    file_read,
    file_write,
    file_truncate,
    file_sync,
    file_size,
    file_lock,
    file_unlock,
    file_check_reserved,
    file_control,
    file_sector_size,
    file_device,
    file_shm_map,
    file_shm_lock,
    file_shm_barrier,
    file_shm_unmap,
    file_fetch,
    file_unfetch,
};

int vfs_open(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  EnvVfs* vfs = owner(v);
  EnvFile* file = ours(f);
  file->base.pMethods = nullptr;
  file->vfs = vfs;
  file->path = name;
  file->mark = nullptr;
  file->in_checkpoint = false;
  sqlite3_file* r = real(f);
  r->pMethods = nullptr;
  if (name != nullptr) {
    const platform::Status s = vfs->hooks().before_step(KeyedFileStep::open, name, 0);
    if (!s.is_ok()) return s.is_no_space() ? SQLITE_FULL : SQLITE_CANTOPEN;
  }
  const int rc = vfs->base()->xOpen(vfs->base(), name, r, flags, out_flags);
  if (rc == SQLITE_OK && r->pMethods != nullptr) {
    file->base.pMethods = &kMethods;
    if (name != nullptr && (flags & SQLITE_OPEN_MAIN_DB) != 0) {
      std::shared_ptr<OpenMark> mark = OpenMark::find(name);
      if (mark) file->mark = new (std::nothrow) std::shared_ptr<OpenMark>(std::move(mark));
    }
  } else if (r->pMethods != nullptr) {
    // The host's layer wants its file closed even after a failed open.
    r->pMethods->xClose(r);
    r->pMethods = nullptr;
  }
  return rc;
}
int vfs_delete(sqlite3_vfs* v, const char* name, int sync_dir) {
  return owner(v)->base()->xDelete(owner(v)->base(), name, sync_dir);
}
int vfs_access(sqlite3_vfs* v, const char* name, int flags, int* out) {
  return owner(v)->base()->xAccess(owner(v)->base(), name, flags, out);
}
int vfs_full_pathname(sqlite3_vfs* v, const char* name, int n, char* out) {
  return owner(v)->base()->xFullPathname(owner(v)->base(), name, n, out);
}
void* vfs_dl_open(sqlite3_vfs*, const char*) { return nullptr; }  // no extensions
void vfs_dl_error(sqlite3_vfs*, int n, char* out) {
  if (n > 0) sqlite3_snprintf(n, out, "no extensions");
}
void (*vfs_dl_sym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void vfs_dl_close(sqlite3_vfs*, void*) {}
int vfs_randomness(sqlite3_vfs* v, int n, char* out) {
  return owner(v)->base()->xRandomness(owner(v)->base(), n, out);
}
int vfs_sleep(sqlite3_vfs* v, int us) { return owner(v)->base()->xSleep(owner(v)->base(), us); }
int vfs_current_time(sqlite3_vfs* v, double* out) {
  return owner(v)->base()->xCurrentTime(owner(v)->base(), out);
}
int vfs_last_error(sqlite3_vfs* v, int n, char* out) {
  return owner(v)->base()->xGetLastError ? owner(v)->base()->xGetLastError(owner(v)->base(), n, out)
                                         : 0;
}
int vfs_current_time64(sqlite3_vfs* v, sqlite3_int64* out) {
  sqlite3_vfs* b = owner(v)->base();
  if (b->iVersion >= 2 && b->xCurrentTimeInt64) return b->xCurrentTimeInt64(b, out);
  double now = 0;
  const int rc = b->xCurrentTime(b, &now);
  *out = static_cast<sqlite3_int64>(now * 86400000.0);
  return rc;
}

std::atomic<unsigned> next_vfs_number{1};

}  // namespace

EnvVfs::EnvVfs(platform::Env& env, KeyedFileHooks& hooks) : env_(env), hooks_(hooks) {
  configure_sqlite_once();
  base_ = sqlite3_vfs_find(nullptr);
  name_ = "mervane-env-" + std::to_string(next_vfs_number.fetch_add(1));
  if (base_ == nullptr) return;
  vfs_.iVersion = 2;
  vfs_.szOsFile = static_cast<int>(kRealAt) + base_->szOsFile;
  vfs_.mxPathname = base_->mxPathname;
  vfs_.zName = name_.c_str();
  vfs_.pAppData = this;
  vfs_.xOpen = vfs_open;
  vfs_.xDelete = vfs_delete;
  vfs_.xAccess = vfs_access;
  vfs_.xFullPathname = vfs_full_pathname;
  vfs_.xDlOpen = vfs_dl_open;
  vfs_.xDlError = vfs_dl_error;
  vfs_.xDlSym = vfs_dl_sym;
  vfs_.xDlClose = vfs_dl_close;
  vfs_.xRandomness = vfs_randomness;
  vfs_.xSleep = vfs_sleep;
  vfs_.xCurrentTime = vfs_current_time;
  vfs_.xGetLastError = vfs_last_error;
  vfs_.xCurrentTimeInt64 = vfs_current_time64;
  registered_ = sqlite3_vfs_register(&vfs_, 0) == SQLITE_OK;
}

EnvVfs::~EnvVfs() {
  if (registered_) sqlite3_vfs_unregister(&vfs_);
}

}  // namespace lorvik::mervane
