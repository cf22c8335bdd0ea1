/*
 * Runs programs and forked test code as child processes and turns the way each one ended into a
 * number. run_program feeds the child's input and collects its output and errors through three
 * pipes in one poll loop; run_with_streams gives it /dev/null, a file or closed descriptors and
 * collects nothing. Both prepare path and arguments before the fork, and the parent's side ends in
 * wait_for.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#ifndef LORVIK_BIN_DIR
#error "LORVIK_BIN_DIR names the folder of the built programs"
#endif

namespace lorvik::testing {

std::string program_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return std::string(LORVIK_BIN_DIR) + "/" + program;
}

namespace {

// The argument vector of a program run: its path, then the arguments.
struct ArgumentVector {
  ArgumentVector(const std::string& path, const std::vector<std::string>& args) {
    store.push_back(path);
    store.insert(store.end(), args.begin(), args.end());
    // Pointers are taken once store is complete, because growing it would move the strings. They
    // point into this object, so a copy would still refer to the original's strings.
    for (auto& a : store) pointers.push_back(a.data());
    pointers.push_back(nullptr);
  }
  std::vector<std::string> store;
  std::vector<char*> pointers;
};

// Waits for the child: its exit status, or 128 + the signal that ended it.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// SIGPIPE ignored while a run feeds its child's input (a child that ends
// early must not end the test), and put back as it was afterwards, so that
// a later test's own child does not start with it ignored.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    saved_ = ::sigaction(SIGPIPE, &ignore, &previous_) == 0;
  }
  ~SigpipeIgnored() {
    if (saved_) ::sigaction(SIGPIPE, &previous_, nullptr);
  }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction previous_ {};
  bool saved_ = false;
};

}  // namespace

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_dir, const std::string& input) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the parent's pipe ends out of the started program, which would otherwise
  // hold its own input open and not see it end.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::string path = program_path(program);
  ArgumentVector argv(path, args);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // 126 stands for a failed chdir, 127 for a failed exec; a program that exits with these
    // numbers itself looks the same.
    if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) ::_exit(126);
    ::execv(path.c_str(), argv.pointers.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // Set after the fork, because an ignored signal stays ignored across exec and the child would
  // start with it.
  const SigpipeIgnored sigpipe_ignored;

  ProgramResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    // The slots are packed, so each turn notes where a pipe landed: once output has ended, errors
    // takes slot 0 and out_i stays -1, which drain skips.
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_i = n++; }
    if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_i = n++; }
    if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_i = n++; }
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      ssize_t w = ::write(in_fd, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      // Closing after the last byte gives the child end of file; a failed write, as when the child
      // no longer reads, just stops the feeding.
      if (w < 0 || written >= input.size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
    auto drain = [&](int idx, int fd, std::string& into, bool& open) {
      // A hang-up is read too, because bytes can remain in the pipe; a read of 0 or an error ends
      // the stream.
      if (idx < 0 || (fds[idx].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r > 0) {
        into.append(buf, static_cast<std::size_t>(r));
      } else {
        open = false;
      }
    };
    drain(out_i, out_pipe[0], result.output, out_open);
    drain(err_i, err_pipe[0], result.errors, err_open);
  }
  // Still open when both outputs ended before the input was used up; a child reading on would wait
  // for more while wait_for waits for it.
  if (in_fd >= 0) ::close(in_fd);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  result.exit_status = wait_for(pid);
  return result;
}

int run_with_streams(const std::string& program, const std::vector<std::string>& args,
                     const std::string& working_dir, const Streams& streams) {
  std::string path = program_path(program);
  ArgumentVector argv(path, args);
  const std::string output = streams.output_path.empty() ? "/dev/null" : streams.output_path;

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    // No O_CREAT: the output path has to exist already, or the child ends with 125.
    const int out = ::open(output.c_str(), O_WRONLY);
    if (null < 0 || out < 0) ::_exit(125);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(null, 2);
    ::close(null);
    ::close(out);
    // Closed after the opens and copies, so that none of them can take the freed number.
    if (streams.close_input) ::close(0);
    if (streams.close_output) ::close(1);
    if (streams.close_errors) ::close(2);
    if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) ::_exit(126);
    ::execv(path.c_str(), argv.pointers.data());
    ::_exit(127);
  }
  return wait_for(pid);
}

int in_child_process(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // _exit skips the exit handlers and stdio flushing, so body has to flush what it prints.
  if (pid == 0) ::_exit(body());
  return wait_for(pid);
}

}  // namespace lorvik::testing
