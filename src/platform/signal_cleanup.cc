#include "platform/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace lorvik::platform {

namespace {

// A place of the table.  `state` says what the handler may do with it; the
// other fields are written only while it is `filling` and read only while
// it is `armed`.
enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2, kSpent = 3 };
// What an armed place does.
enum class SlotKind { action, file_removal, tree_removal };

struct Slot {
  std::atomic<int> state{kFree};
  unsigned long order = 0;  // registrations later in time have larger numbers
  SignalCleanup::Action run = nullptr;
  void* context = nullptr;
  SlotKind kind = SlotKind::action;
  char path[PATH_MAX] = {};
  dev_t device = 0;
  ino_t inode = 0;
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

Slot g_slots[SignalCleanup::kSlots];
unsigned long g_last_order = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
struct sigaction g_previous[std::size(kSignals)];
bool g_installed = false;

void remove_if_same(const Slot& slot) {
  struct stat st {};
  if (::lstat(slot.path, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == slot.device &&
      st.st_ino == slot.inode) {
    ::unlink(slot.path);
  }
}

// How deep a tree removal descends below its directory.
constexpr int kTreeDepth = 16;

// One entry as getdents64 gives it.
struct DirectoryEntry {
  std::uint64_t inode;
  std::int64_t next;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes what the directory open as `directory` holds, only by calls that
// are safe in a signal handler.  A subdirectory is entered only when it opens
// as a directory without following a link; an entry that is neither removed
// as a file nor entered stays (and so does its directory).  Entries removed
// while the directory is read may move the others, so it is read again from
// the start until a pass removes nothing.
void remove_contents(int directory, int depth) {
  alignas(DirectoryEntry) char buffer[2048];
  for (bool removed = true; removed;) {
    removed = false;
    if (::lseek(directory, 0, SEEK_SET) != 0) return;
    for (;;) {
      const long got = ::syscall(SYS_getdents64, directory, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
        at += entry->length;
        if (is_dot_or_dot_dot(entry->name)) continue;
        if (entry->type != DT_DIR && ::unlinkat(directory, entry->name, 0) == 0) {
          removed = true;
          continue;
        }
        if (depth <= 0) continue;
        const int inner = ::openat(directory, entry->name,
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        remove_contents(inner, depth - 1);
        ::close(inner);
        if (::unlinkat(directory, entry->name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
  }
}

void remove_tree_if_same(const Slot& slot) {
  const int directory = ::open(slot.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0) return;
  struct stat st {};
  if (::fstat(directory, &st) == 0 && st.st_dev == slot.device && st.st_ino == slot.inode) {
    remove_contents(directory, kTreeDepth);
    ::rmdir(slot.path);
  }
  ::close(directory);
}

// Runs every armed action once, the one registered last first.
void run_armed_actions() {
  for (;;) {
    Slot* latest = nullptr;
    for (Slot& slot : g_slots) {
      if (slot.state.load() == kArmed && (latest == nullptr || slot.order > latest->order)) {
        latest = &slot;
      }
    }
    if (latest == nullptr) return;
    int expected = kArmed;
    if (!latest->state.compare_exchange_strong(expected, kSpent)) continue;
    switch (latest->kind) {
      case SlotKind::action:
        latest->run(latest->context);
        break;
      case SlotKind::file_removal:
        remove_if_same(*latest);
        break;
      case SlotKind::tree_removal:
        remove_tree_if_same(*latest);
        break;
    }
  }
}

extern "C" void run_cleanups(int signo, siginfo_t* info, void* context);

struct sigaction our_action() {
  struct sigaction action {};
  action.sa_sigaction = run_cleanups;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int other : kSignals) sigaddset(&action.sa_mask, other);
  return action;
}

extern "C" void run_cleanups(int signo, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  run_armed_actions();
  std::size_t index = 0;
  while (index < std::size(kSignals) && kSignals[index] != signo) ++index;
  const struct sigaction& previous = g_previous[index];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signo, info, context);
  } else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
             previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signo);
  } else {
    // The default action, as if no handler had been there.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signo, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signo);
    // Still here: the program goes on, and so does the handler.
    const struct sigaction again = our_action();
    ::sigaction(signo, &again, nullptr);
  }
  errno = saved_errno;
}

void install_once() {
  if (g_installed) return;
  g_installed = true;
  const struct sigaction action = our_action();
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (::sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
    if ((g_previous[i].sa_flags & SA_SIGINFO) == 0 && g_previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kSignals[i], &action, nullptr);
  }
}

// A free place, marked as being filled; -1 when there is none.
int claim_slot() {
  install_once();
  for (std::size_t i = 0; i < std::size(g_slots); ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) return static_cast<int>(i);
  }
  return -1;
}

void arm(int index) {
  Slot& slot = g_slots[index];
  slot.order = ++g_last_order;
  slot.state.store(kArmed);
}

}  // namespace

SignalCleanup SignalCleanup::action(Action run, void* context) {
  const int index = claim_slot();
  if (index < 0) return SignalCleanup();
  Slot& slot = g_slots[index];
  slot.kind = SlotKind::action;
  slot.run = run;
  slot.context = context;
  arm(index);
  return SignalCleanup(index);
}

namespace {

// The place registered for removing what stands at `host_path` (a regular
// file or a directory, as `kind` says); -1 when nothing of that kind is there.
int register_removal(const std::string& host_path, SlotKind kind) {
  struct stat st {};
  if (host_path.empty() || host_path.size() >= PATH_MAX) return -1;
  if (::lstat(host_path.c_str(), &st) != 0) return -1;
  if (kind == SlotKind::file_removal ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return -1;
  const int index = claim_slot();
  if (index < 0) return -1;
  Slot& slot = g_slots[index];
  slot.kind = kind;
  std::memcpy(slot.path, host_path.c_str(), host_path.size() + 1);
  slot.device = st.st_dev;
  slot.inode = st.st_ino;
  arm(index);
  return index;
}

}  // namespace

SignalCleanup SignalCleanup::removal(const std::string& host_path) {
  return SignalCleanup(register_removal(host_path, SlotKind::file_removal));
}

SignalCleanup SignalCleanup::tree_removal(const std::string& host_path) {
  return SignalCleanup(register_removal(host_path, SlotKind::tree_removal));
}

SignalCleanup::SignalCleanup(SignalCleanup&& other) noexcept : slot_(other.slot_) {
  other.slot_ = -1;
}

SignalCleanup& SignalCleanup::operator=(SignalCleanup&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

bool SignalCleanup::armed() const {
  return slot_ >= 0 && g_slots[slot_].state.load() == kArmed;
}

void SignalCleanup::release() {
  if (slot_ < 0) return;
  g_slots[slot_].state.store(kFree);
  slot_ = -1;
}

}  // namespace lorvik::platform
