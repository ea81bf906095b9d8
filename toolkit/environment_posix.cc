#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "environment.h"
#include "environment_platform.h"
#include "path.h"

extern char** environ;

namespace {

// Writes all bytes to fd, retrying after interruptions and short writes.
bool write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

bool is_regular_file(const TextStr& path, struct stat& info) {
  return usable_path(path) && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The mode a new file gets from open(..., 0666) under the process's umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool path_exists(const TextStr& path) {
  struct stat info;
  return usable_path(path) && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool read_regular_file(const TextStr& path, TextStr& contents) {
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

bool replace_file(std::string_view contents, const TextStr& path) {
  struct stat info;
  const mode_t mode = is_regular_file(path, info) ? (info.st_mode & 07777) : new_file_mode();
  // A short name, so that it fits wherever the output name itself fits.
  TextStr temporary = folder_part(path) + "." + own_program_name() + "-XXXXXX";
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool ok =
      fchmod(fd, mode) == 0 && write_all(fd, contents.data(), contents.size()) && fsync(fd) == 0;
  if (close(fd) != 0) {
    ok = false;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
  }
  if (!ok) {
    unlink(temporary.c_str());  // best effort: the save has failed either way
  }
  return ok;
}

void console_write(std::string_view text) {
  // Failures are ignored on purpose: see the declaration.
  write_all(STDOUT_FILENO, text.data(), text.size());
}

void error_write(std::string_view text) {
  write_all(STDERR_FILENO, text.data(), text.size());
}

void fail_out_of_memory() {
  static const char kMessage[] = "Insufficient memory\r\n";
  write_all(STDERR_FILENO, kMessage, sizeof kMessage - 1);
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

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void wait_for_key() {
  static const char kPrompt[] = "Press a key to continue...";
  constexpr std::size_t kSignals = sizeof kEndingSignals / sizeof kEndingSignals[0];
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
  pid_t child;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return ChildStatus::not_started;
  }
  int status;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return ChildStatus::failed;
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildStatus::succeeded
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
