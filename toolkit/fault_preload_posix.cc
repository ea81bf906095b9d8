// For the tests only: loaded into the programs under test with LD_PRELOAD, it makes one chosen
// file-system call fail, and can log the flushes and renames, so that every way of saving is
// run through a failing disk.
//
//   KELPIN_FAULT=CALL:N:ERRNO[:PROGRAM]
//     CALL     fsync (fsync, fdatasync, syncfs), write (write, writev), close, rename, or open
//              (open, openat, mkostemp). Only calls that can touch a saved file are counted:
//              write and close on a regular file other than descriptors 0-2 that is open for
//              writing, open only for writing or creating; the loader and the console are never
//              counted.
//     N        the Nth counted call fails; "N+": it and every later one (a full disk).
//     ERRNO    EIO, ENOSPC or EACCES.
//     PROGRAM  count only in the process of that name ("kelpin", "tansel"); the variable
//              reaches the child that tansel starts too.
//   KELPIN_FAULT_LOG=FILE
//     appends one line for each flush and rename, with absolute paths: "fsync PATH",
//     "syncfs FOLDER", "rename FROM TO".

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

namespace {

enum Call { kFsync, kWrite, kClose, kRename, kOpen, kNone };

struct Fault {
  Call call = kNone;
  long nth = 0;
  bool onward = false;
  int error = 0;
};

template <class Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The calls that are passed on, and the fault: all set once, while the library is loaded,
// before the program's own code runs (so no lock is needed later).
struct Next {
  ssize_t (*write)(int, const void*, size_t);
  ssize_t (*writev)(int, const struct iovec*, int);
  int (*close)(int);
  int (*open)(const char*, int, ...);
  int (*openat)(int, const char*, int, ...);
  int (*mkostemp)(char*, int);
  int (*fsync)(int);
  int (*fdatasync)(int);
  int (*syncfs)(int);
  int (*rename)(const char*, const char*);
};

Next g_next;

Call call_named(const char* name, size_t length) {
  static const char* const kNames[] = {"fsync", "write", "close", "rename", "open"};
  for (int i = 0; i < kNone; ++i) {
    if (strlen(kNames[i]) == length && strncmp(kNames[i], name, length) == 0) {
      return static_cast<Call>(i);
    }
  }
  return kNone;
}

int error_named(const char* name) {
  if (strcmp(name, "EIO") == 0) {
    return EIO;
  }
  if (strcmp(name, "ENOSPC") == 0) {
    return ENOSPC;
  }
  if (strcmp(name, "EACCES") == 0) {
    return EACCES;
  }
  return 0;
}

// KELPIN_FAULT as read once; call is kNone when it is unset, malformed or for another program.
Fault parse_fault() {
  Fault fault;
  const char* text = getenv("KELPIN_FAULT");
  if (text == nullptr) {
    return fault;
  }
  char copy[128];
  snprintf(copy, sizeof copy, "%s", text);
  char* fields[4] = {};
  int count = 0;
  for (char* rest = copy; rest != nullptr && count < 4; ++count) {
    fields[count] = rest;
    char* colon = strchr(rest, ':');
    if (colon != nullptr) {
      *colon = '\0';
      rest = colon + 1;
    } else {
      rest = nullptr;
    }
  }
  if (count < 3) {
    return fault;
  }
  if (count == 4 && strcmp(fields[3], program_invocation_short_name) != 0) {
    return fault;
  }
  char* end = nullptr;
  fault.nth = strtol(fields[1], &end, 10);
  fault.onward = *end == '+';
  fault.error = error_named(fields[2]);
  if (fault.nth >= 1 && fault.error != 0) {
    fault.call = call_named(fields[0], strlen(fields[0]));
  }
  return fault;
}

Fault g_fault;

__attribute__((constructor)) void load() {
  g_next.write = real<decltype(g_next.write)>("write");
  g_next.writev = real<decltype(g_next.writev)>("writev");
  g_next.close = real<decltype(g_next.close)>("close");
  g_next.open = real<decltype(g_next.open)>("open");
  g_next.openat = real<decltype(g_next.openat)>("openat");
  g_next.mkostemp = real<decltype(g_next.mkostemp)>("mkostemp");
  g_next.fsync = real<decltype(g_next.fsync)>("fsync");
  g_next.fdatasync = real<decltype(g_next.fdatasync)>("fdatasync");
  g_next.syncfs = real<decltype(g_next.syncfs)>("syncfs");
  g_next.rename = real<decltype(g_next.rename)>("rename");
  g_fault = parse_fault();
}

std::atomic<long> g_counts[kNone];

// Counts a call of the kind; true (with errno set) when it is to fail.
bool fails(Call call) {
  const Fault& f = g_fault;
  if (f.call != call) {
    return false;
  }
  const long n = ++g_counts[call];
  if (n == f.nth || (f.onward && n > f.nth)) {
    errno = f.error;
    return true;
  }
  return false;
}

bool writes_to_file(int fd) {
  if (fd <= STDERR_FILENO) {
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  struct stat info;
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &info) == 0 &&
         S_ISREG(info.st_mode);
}

bool opens_for_writing(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0;
}

pthread_mutex_t g_log_lock = PTHREAD_MUTEX_INITIALIZER;

void log_line(const char* what, const char* first, const char* second) {
  const char* log = getenv("KELPIN_FAULT_LOG");
  if (log == nullptr) {
    return;
  }
  char line[5 * PATH_MAX];
  const int length = snprintf(line, sizeof line, "%s %s%s%s\n", what, first,
                              second != nullptr ? " " : "", second != nullptr ? second : "");
  if (length <= 0 || static_cast<size_t>(length) >= sizeof line) {
    return;
  }
  pthread_mutex_lock(&g_log_lock);
  const int fd = g_next.open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) {
    g_next.write(fd, line, static_cast<size_t>(length));
    g_next.close(fd);
  }
  pthread_mutex_unlock(&g_log_lock);
}

// The file that fd is open on, as an absolute path.
void fd_path(int fd, char (&path)[PATH_MAX]) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  path[length > 0 ? length : 0] = '\0';
}

// Room for a folder's real path, a "/" and a file name.
constexpr size_t kLongPath = 2 * PATH_MAX + 2;

// path made absolute through its folder's real path; the file itself need not exist.
void absolute(const char* path, char (&out)[kLongPath]) {
  char folder[PATH_MAX];
  snprintf(folder, sizeof folder, "%s", path);
  char* slash = strrchr(folder, '/');
  const char* name = path;
  if (slash == nullptr) {
    snprintf(folder, sizeof folder, ".");
  } else {
    *slash = '\0';
    name = path + (slash - folder) + 1;
    if (folder[0] == '\0') {
      snprintf(folder, sizeof folder, "/");
    }
  }
  char resolved[PATH_MAX];
  if (realpath(folder, resolved) == nullptr) {
    snprintf(out, sizeof out, "%s", path);
    return;
  }
  snprintf(out, sizeof out, "%s%s%s", resolved, strcmp(resolved, "/") == 0 ? "" : "/", name);
}

void log_fd(const char* what, int fd) {
  if (getenv("KELPIN_FAULT_LOG") == nullptr) {
    return;
  }
  char path[PATH_MAX];
  fd_path(fd, path);
  log_line(what, path, nullptr);
}

}  // namespace

extern "C" {

int fsync(int fd) {
  if (fails(kFsync)) {
    return -1;
  }
  log_fd("fsync", fd);
  return g_next.fsync(fd);
}

int fdatasync(int fd) {
  if (fails(kFsync)) {
    return -1;
  }
  log_fd("fsync", fd);
  return g_next.fdatasync(fd);
}

int syncfs(int fd) {
  if (fails(kFsync)) {
    return -1;
  }
  log_fd("syncfs", fd);
  return g_next.syncfs(fd);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  if (writes_to_file(fd) && fails(kWrite)) {
    return -1;
  }
  return g_next.write(fd, bytes, size);
}

ssize_t writev(int fd, const struct iovec* vectors, int count) {
  if (writes_to_file(fd) && fails(kWrite)) {
    return -1;
  }
  return g_next.writev(fd, vectors, count);
}

int close(int fd) {
  // As on Linux, a close that fails has closed the descriptor all the same.
  const bool fail = writes_to_file(fd) && fails(kClose);
  const int saved = errno;
  const int result = g_next.close(fd);
  if (fail) {
    errno = saved;
    return -1;
  }
  return result;
}

int rename(const char* from, const char* to) {
  if (fails(kRename)) {
    return -1;
  }
  if (getenv("KELPIN_FAULT_LOG") != nullptr) {
    char first[kLongPath];
    char second[kLongPath];
    absolute(from, first);
    absolute(to, second);
    log_line("rename", first, second);
  }
  return g_next.rename(from, to);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  if (opens_for_writing(flags) && fails(kOpen)) {
    return -1;
  }
  return g_next.open(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  if (opens_for_writing(flags) && fails(kOpen)) {
    return -1;
  }
  return g_next.openat(folder, path, flags, mode);
}

int mkostemp(char* name, int flags) {
  if (fails(kOpen)) {
    return -1;
  }
  return g_next.mkostemp(name, flags);
}

}  // extern "C"
