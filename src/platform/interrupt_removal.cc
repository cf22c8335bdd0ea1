#include "platform/interrupt_removal.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <string>

namespace lorvik::platform {

namespace {

// What the handler reads.  `g_armed` is cleared before the rest changes and
// set after, so the handler never acts on a half-written path.
volatile sig_atomic_t g_armed = 0;
char g_path[PATH_MAX];
dev_t g_device = 0;
ino_t g_inode = 0;

// The registration the handler acts for; a release by an older one (replaced
// since) leaves the newer one armed.
unsigned g_registration = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_output_and_end(int signo) {
  if (g_armed != 0) {
    struct stat st {};
    if (::lstat(g_path, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == g_device &&
        st.st_ino == g_inode) {
      ::unlink(g_path);
    }
  }
  // The default action, as if the handler had never been there.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signo, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signo);
}

void install_handlers() {
  for (int signo : kSignals) {
    struct sigaction old {};
    if (::sigaction(signo, nullptr, &old) != 0) continue;
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_output_and_end;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(signo, &action, nullptr);
  }
}

}  // namespace

RemoveOnInterrupt::RemoveOnInterrupt(Env& env, std::string_view dos_name) {
  static std::once_flag installed;
  std::call_once(installed, install_handlers);
  g_armed = 0;
  std::string host_path;
  if (!env.resolve_for_create(dos_name, &host_path).is_ok()) return;
  if (host_path.empty() || host_path.size() >= sizeof g_path) return;
  struct stat st {};
  if (::lstat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::memcpy(g_path, host_path.c_str(), host_path.size() + 1);
  g_device = st.st_dev;
  g_inode = st.st_ino;
  registration_ = ++g_registration;
  g_armed = 1;
  armed_ = true;
}

RemoveOnInterrupt::~RemoveOnInterrupt() { release(); }

void RemoveOnInterrupt::release() {
  if (!armed_) return;
  armed_ = false;
  if (registration_ == g_registration) g_armed = 0;
}

}  // namespace lorvik::platform
