#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "toolkit/environment.h"
#include "toolkit/environment_platform.h"
#include "toolkit/path.h"

extern char** environ;

namespace {

bool is_regular_file(const TextStr& path, struct stat& info) {
  return usable_path(path) && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Writes the pieces in order with writev, retrying after interruptions and short writes.
bool write_pieces(int fd, const Piece* pieces, std::size_t count) {
  struct iovec vectors[1024];
  while (count > 0) {
    const std::size_t batch = count < 1024 ? count : 1024;
    for (std::size_t k = 0; k < batch; ++k) {
      vectors[k].iov_base = const_cast<char*>(pieces[k].data);
      vectors[k].iov_len = pieces[k].size;
    }
    std::size_t first = 0;
    while (first < batch) {
      const ssize_t written = writev(fd, vectors + first, static_cast<int>(batch - first));
      if (written < 0) {
        if (errno == EINTR) {
          continue;
        }
        return false;
      }
      std::size_t left = static_cast<std::size_t>(written);
      while (first < batch && left >= vectors[first].iov_len) {
        left -= vectors[first].iov_len;
        ++first;
      }
      if (first < batch) {
        if (written == 0 && vectors[first].iov_len > 0) {
          return false;
        }
        vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + left;
        vectors[first].iov_len -= left;
      }
    }
    pieces += batch;
    count -= batch;
  }
  return true;
}

// Runs produce into a sink that writes to fd; true when every byte was written.
bool produce_into(int fd, const Producer& produce) {
  ChunkedFileSink sink(
      [fd](const Piece* pieces, std::size_t count) { return write_pieces(fd, pieces, count); });
  produce(sink);
  return sink.finish();
}

// Temporary files that memory exhaustion, which ends the process at once, must not leave
// behind: at most the save's own and tansel's handoff file.
constexpr int kCleanupSlots = 2;
const char* g_cleanup[kCleanupSlots] = {};

void track_temporary(const TextStr& name) {
  for (const char*& slot : g_cleanup) {
    if (slot == nullptr) {
      slot = name.c_str();
      return;
    }
  }
}

void untrack_temporary(const TextStr& name) {
  for (const char*& slot : g_cleanup) {
    if (slot != nullptr && std::strcmp(slot, name.c_str()) == 0) {
      slot = nullptr;
    }
  }
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

mode_t new_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

bool path_exists(const TextStr& path) {
  struct stat info;
  return usable_path(path) && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool make_folder(const TextStr& path) {
  struct stat info;
  return usable_path(path) && (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) &&
         stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool read_regular_file(const TextStr& path, FileBytes& contents) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is then refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ok = ok && read_to_end(
                 static_cast<std::size_t>(info.st_size),
                 [fd](char* where, std::size_t room) -> long long {
                   for (;;) {
                     const ssize_t got = read(fd, where, room);
                     if (got >= 0 || errno != EINTR) {
                       return got;
                     }
                   }
                 },
                 contents);
  if (close(fd) != 0) {
    ok = false;
  }
  return ok;
}

namespace {

// The signals that end the program: a save removes its temporary file first, and the key wait
// puts the terminal back first.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The temporary file of the save under way, for the signal handler; set only while the
// ending signals are blocked.
char g_temporary[PATH_MAX];
volatile sig_atomic_t g_temporary_exists = 0;

void remove_temporary_and_raise(int signal_number) {
  if (g_temporary_exists) {
    unlink(g_temporary);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // blocked until the handler returns, then acts as if never caught
}

// The ending signals as a set.
sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndingSignals) {
    sigaddset(&set, signal_number);
  }
  return set;
}

// While a save's temporary file exists, the ending signals remove it before they act. They
// are blocked whenever the file and g_temporary_exists change, so the two always agree.
class TemporaryFileCleanup {
 public:
  // Blocks the ending signals and makes them remove the temporary file; one that was ignored
  // stays ignored.
  TemporaryFileCleanup() : blocked_(ending_signal_set()) {
    // sigprocmask and sigaction fail only on invalid arguments; if one did anyway, only the
    // cleanup on a signal would be lost, never the save.
    sigprocmask(SIG_BLOCK, &blocked_, &unblocked_);
    struct sigaction cleanup = {};
    cleanup.sa_handler = remove_temporary_and_raise;
    cleanup.sa_mask = blocked_;
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
      installed_[i] = sigaction(kEndingSignals[i], nullptr, &previous_[i]) == 0 &&
                      previous_[i].sa_handler != SIG_IGN &&
                      sigaction(kEndingSignals[i], &cleanup, nullptr) == 0;
    }
  }
  // Puts the handlers back, then lets the signals through again.
  ~TemporaryFileCleanup() {
    block();
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
      if (installed_[i]) {
        sigaction(kEndingSignals[i], &previous_[i], nullptr);
      }
    }
    sigprocmask(SIG_SETMASK, &unblocked_, nullptr);
  }
  TemporaryFileCleanup(const TemporaryFileCleanup&) = delete;
  TemporaryFileCleanup& operator=(const TemporaryFileCleanup&) = delete;

  void block() { sigprocmask(SIG_BLOCK, &blocked_, nullptr); }
  void unblock() { sigprocmask(SIG_SETMASK, &unblocked_, nullptr); }

 private:
  const sigset_t blocked_;
  sigset_t unblocked_;
  struct sigaction previous_[kEndingSignalCount];
  bool installed_[kEndingSignalCount];
};

// The permission bits a saved file gets: those of the file it replaces, else a new file's.
mode_t saved_mode(const TextStr& path) {
  struct stat info;
  return is_regular_file(path, info) ? (info.st_mode & 07777) : new_file_mode();
}

// A new empty file beside path, open for writing, named in temporary; -1 on failure.
int open_temporary(const TextStr& path, TextStr& temporary) {
  // A short name, so that it fits wherever the output name itself fits.
  temporary = folder_part(path) + "." + own_program_name() + "-XXXXXX";
  return mkostemp(&temporary[0], O_CLOEXEC);
}

// Waits for fd's file to reach the disk, closes it and renames it over path; removes it on
// failure.
bool finish_save(int fd, bool ok, mode_t mode, const TextStr& temporary, const TextStr& path,
                 TemporaryFileCleanup* cleanup = nullptr) {
  ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (close(fd) != 0) {
    ok = false;
  }
  // From the rename on, the file is the output: no signal may remove it any more.
  if (cleanup != nullptr) {
    cleanup->block();
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
  }
  if (!ok) {
    unlink(temporary.c_str());  // best effort: the save has failed either way
  }
  g_temporary_exists = 0;
  untrack_temporary(temporary);
  return ok;
}

}  // namespace

bool replace_file(const TextStr& path, const Producer& produce) {
  const mode_t mode = saved_mode(path);
  TextStr temporary;
  TemporaryFileCleanup cleanup;
  const int fd = open_temporary(path, temporary);
  if (fd < 0) {
    return false;
  }
  if (temporary.size() >= sizeof g_temporary) {
    close(fd);
    unlink(temporary.c_str());
    return false;  // longer than any path the system takes
  }
  std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
  g_temporary_exists = 1;
  cleanup.unblock();
  track_temporary(temporary);
  const bool ok = produce_into(fd, produce);
  return finish_save(fd, ok, mode, temporary, path, &cleanup);
}

bool make_temporary(const TextStr& path, TextStr& temporary) {
  const int fd = open_temporary(path, temporary);
  if (fd < 0) {
    return false;
  }
  if (close(fd) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  track_temporary(temporary);
  return true;
}

bool write_unsynced(const TextStr& path, const Producer& produce) {
  // Only an existing regular file: O_NONBLOCK so that a FIFO does not wait, refused below.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(fd, 0) == 0 &&
            produce_into(fd, produce);
  if (close(fd) != 0) {
    ok = false;
  }
  return ok;
}

bool publish_temporary(const TextStr& temporary, const TextStr& path) {
  const mode_t mode = saved_mode(path);
  const int fd = open(temporary.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    unlink(temporary.c_str());
    untrack_temporary(temporary);
    return false;
  }
  return finish_save(fd, true, mode, temporary, path);
}

void delete_file(const TextStr& path) {
  unlink(path.c_str());
  untrack_temporary(path);
}

void console_write(std::string_view text) {
  // Failures are ignored on purpose: see the declaration.
  write_all(STDOUT_FILENO, text);
}

void error_write(std::string_view text) {
  write_all(STDERR_FILENO, text);
}

void fail_out_of_memory() {
  static const char kMessage[] = "Insufficient memory\r\n";
  for (const char* temporary : g_cleanup) {
    if (temporary != nullptr) {
      unlink(temporary);
    }
  }
  write_all(STDERR_FILENO, std::string_view(kMessage, sizeof kMessage - 1));
  _exit(3);
}

void set_console_title(const TextStr& title) {
  if (isatty(STDOUT_FILENO)) {
    console_write("\033]0;" + title + "\007");
  }
}

namespace {

struct termios g_saved_terminal;
volatile sig_atomic_t g_terminal_changed = 0;

// Puts the terminal back before a signal ends the key wait, then lets the signal act.
void restore_terminal_and_raise(int signal_number) {
  if (g_terminal_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void wait_for_key() {
  static const char kPrompt[] = "Press a key to continue...";
  constexpr std::size_t kSignals = kEndingSignalCount;
  struct termios saved;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) {
    console_write(kPrompt);
    console_newline();
    return;
  }
  // What was typed before the prompt does not count; if it cannot be thrown away, the wait
  // may end early, which loses nothing.
  tcflush(STDIN_FILENO, TCIFLUSH);
  console_write(kPrompt);

  // The terminal is changed only when it can be put back, also on a signal that ends the wait.
  struct sigaction restore = {};
  restore.sa_handler = restore_terminal_and_raise;
  sigemptyset(&restore.sa_mask);
  struct sigaction previous[kSignals];
  g_saved_terminal = saved;
  std::size_t installed = 0;
  while (installed < kSignals &&
         sigaction(kEndingSignals[installed], &restore, &previous[installed]) == 0) {
    ++installed;
  }
  struct termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_terminal_changed = 1;
  if (installed == kSignals && tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // Nothing else can be done if the terminal refuses its own settings back.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  g_terminal_changed = 0;
  while (installed > 0) {
    --installed;
    sigaction(kEndingSignals[installed], &previous[installed], nullptr);
  }
  console_newline();
}

namespace {

bool is_executable_file(const TextStr& path) {
  struct stat info;
  return is_regular_file(path, info) && access(path.c_str(), X_OK) == 0;
}

// The folder of the running executable, with its trailing "/"; empty when it cannot be told.
TextStr own_folder() {
  TextStr target(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", &target[0], target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
    return TextStr();
  }
  target.resize(static_cast<std::size_t>(length));
  return folder_part(target);
}

// The executable to start: beside this one, else on PATH (never the current folder).
TextStr find_program(const TextStr& program_name) {
  const TextStr beside = own_folder();
  if (!beside.empty() && is_executable_file(beside + program_name)) {
    return beside + program_name;
  }
  const char* search = getenv("PATH");
  if (search == nullptr) {
    return TextStr();
  }
  const TextStr folders = search;
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == TextStr::npos) {
      end = folders.size();
    }
    // Only absolute folders: an empty or relative entry would mean the current folder.
    if (end > start && folders[start] == '/') {
      TextStr candidate = folders.substr(start, end - start);
      if (candidate.back() != '/') {
        candidate += '/';
      }
      candidate += program_name;
      if (is_executable_file(candidate)) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return TextStr();
}

}  // namespace

ChildStatus run_child(const TextStr& program_name, const std::vector<TextStr>& arguments) {
  const TextStr program = find_program(program_name);
  if (program.empty()) {
    return ChildStatus::not_started;
  }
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
    return ChildStatus::not_started;
  }
  bool ok = posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous_interrupt;
  struct sigaction previous_quit;
  const bool ignoring = ok && sigaction(SIGINT, &ignore, &previous_interrupt) == 0;
  const bool ignoring_quit = ignoring && sigaction(SIGQUIT, &ignore, &previous_quit) == 0;
  pid_t child = -1;
  ok = ignoring_quit &&
       posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ) == 0;
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  bool ended = false;
  if (ok) {
    while (!(ended = waitpid(child, &status, 0) == child) && errno == EINTR) {
    }
  }
  if (ignoring_quit) {
    sigaction(SIGQUIT, &previous_quit, nullptr);
  }
  if (ignoring) {
    sigaction(SIGINT, &previous_interrupt, nullptr);
  }
  if (!ok) {
    return ChildStatus::not_started;
  }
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
