#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

#include "toolkit/batch_io.h"
#include "toolkit/disk_platform.h"
#include "toolkit/path.h"
#include "toolkit/process.h"

extern char** environ;

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndingSignals) {
    sigaddset(&set, signal_number);
  }
  return set;
}

unsigned long process_id() {
  return static_cast<unsigned long>(getpid());
}

void end_out_of_memory() {
  static const char kMessage[] = "Insufficient memory\n";
  write_all(STDERR_FILENO, std::string_view(kMessage, sizeof kMessage - 1));
  _exit(3);
}

bool is_program_file(const TextStr& path) {
  struct stat info;
  return usable_path(path) && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

TextStr own_folder() {
  TextStr target(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", &target[0], target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
    return TextStr();
  }
  target.resize(static_cast<std::size_t>(length));
  return folder_part(target);
}

TextStr search_path() {
  const char* value = getenv("PATH");
  return value != nullptr ? TextStr(value) : TextStr();
}

// A child, and the actions of the signals that this process ignores while it runs.
struct ChildProcess {
  pid_t pid = -1;
  int descriptor = -1;  // Linux's file descriptor of the process, readable once it ends
  struct sigaction previous_interrupt;
  struct sigaction previous_quit;
};

ChildProcess* start_child(const TextStr& program, const TextStr&,
                          const std::vector<TextStr>& arguments) {
  std::vector<char*> argv;
  for (const TextStr& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  // As a shell does while it waits: Ctrl-C and Ctrl-\ end the child, which shares the
  // terminal, while this process lives on to clean up after it. The child gets them back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    return nullptr;
  }
  auto child = std::make_unique<ChildProcess>();
  bool ok = posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const bool ignoring = ok && sigaction(SIGINT, &ignore, &child->previous_interrupt) == 0;
  const bool ignoring_quit = ignoring && sigaction(SIGQUIT, &ignore, &child->previous_quit) == 0;
  ok = ignoring_quit &&
       posix_spawn(&child->pid, program.c_str(), nullptr, &attributes, argv.data(), environ) == 0;
  posix_spawnattr_destroy(&attributes);
  if (!ok) {
    if (ignoring_quit) {
      sigaction(SIGQUIT, &child->previous_quit, nullptr);
    }
    if (ignoring) {
      sigaction(SIGINT, &child->previous_interrupt, nullptr);
    }
    return nullptr;
  }
#ifdef SYS_pidfd_open
  // Where the system has none (before Linux 5.3), child_ended_within asks now and again.
  child->descriptor = static_cast<int>(syscall(SYS_pidfd_open, child->pid, 0));
#endif
  return child.release();
}

bool child_ended_within(ChildProcess* child, std::chrono::microseconds time) {
  using std::chrono::microseconds;
  if (child->descriptor >= 0) {
    pollfd entry = {child->descriptor, POLLIN, 0};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    const timespec limit = {static_cast<time_t>(seconds.count()),
                            static_cast<long>((time - seconds).count() * 1000)};
    int ready;
    while ((ready = ppoll(&entry, 1, &limit, nullptr)) < 0 && errno == EINTR) {
    }
    if (ready >= 0) {
      return ready > 0;
    }
  }
  for (;;) {
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return errno != EINTR;  // no such child: end_child tells
    }
    if (info.si_pid != 0 || time.count() <= 0) {
      return info.si_pid != 0;
    }
    const microseconds step = std::min(time, microseconds(100));
    const timespec pause = {0, static_cast<long>(step.count() * 1000)};
    nanosleep(&pause, nullptr);
    time -= step;
  }
}

ChildStatus end_child(ChildProcess* started) {
  const std::unique_ptr<ChildProcess> child(started);
  if (child->descriptor >= 0) {
    close(child->descriptor);
  }
  int status = 0;
  bool ended = false;
  while (!(ended = waitpid(child->pid, &status, 0) == child->pid) && errno == EINTR) {
  }
  sigaction(SIGQUIT, &child->previous_quit, nullptr);
  sigaction(SIGINT, &child->previous_interrupt, nullptr);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildStatus::succeeded
                                                                : ChildStatus::failed;
}

bool prepare_process() {
  // A descriptor 0-2 that is closed at start would go to the next file opened, and console
  // output would land in it: fill them with the null device.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null_device = open("/dev/null", O_RDWR);
      if (null_device != fd) {
        return false;
      }
    }
  }
  // A closed console must not end the run (the file is the product), and a file-size limit
  // must fail the write, not kill the process before the temporary file is cleaned up.
  return signal(SIGPIPE, SIG_IGN) != SIG_ERR && signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

std::vector<TextStr> process_arguments(int argc, char** argv) {
  return std::vector<TextStr>(argv, argv + argc);
}

namespace {

// Read by the batch's worker threads while a signal handler may set it: a lock-free atomic,
// which both threads and signal handlers may use (sig_atomic_t serves one thread only).
std::atomic<int> g_interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void note_interrupt(int) {
  const int saved = errno;
  g_interrupted.store(1);
  errno = saved;
}

}  // namespace

void watch_interrupts() {
  struct sigaction action = {};
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
}

bool interrupt_requested() {
  return g_interrupted != 0;
}
