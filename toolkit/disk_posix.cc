#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <set>

#include "toolkit/batch_io.h"
#include "toolkit/disk_platform.h"
#include "toolkit/path.h"
#include "toolkit/process.h"
#include "toolkit/temporaries.h"

namespace {

// strerror_r is either the GNU one, which returns the text, or the XSI one, which fills buffer.
[[maybe_unused]] const char* error_text_of(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* error_text_of(const char* result, const char*) {
  return result;
}

// A failed call's result, with error set from errno.
bool failed(SystemError& error) {
  error = last_error();
  return false;
}

bool is_regular_file(const TextStr& path, struct stat& info) {
  return usable_path(path) && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The error for an open file that is not a regular one.
SystemError not_regular(const struct stat& info) {
  return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

// Opens a regular file with access (O_RDONLY or O_WRONLY), without waiting for a FIFO, which
// is refused like anything else that is not a regular file.
bool open_regular(const char* name, int access, int& fd, struct stat& info, SystemError& error) {
  fd = open(name, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return failed(error);
  }
  if (fstat(fd, &info) != 0) {
    failed(error);
  } else if (!S_ISREG(info.st_mode)) {
    error = not_regular(info);
  } else {
    return true;
  }
  close(fd);  // the failure is already told
  return false;
}

// A file that a save replaces from this size on costs milliseconds to free (its cached pages,
// its blocks); a smaller one, microseconds.
constexpr off_t kLargeReplaced = off_t{4} << 20;

void sweep_and_raise(int signal_number) {
  sweep_temporaries();
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // blocked until the handler returns, then acts as if never caught
}

}  // namespace

SystemError last_error() {
  return static_cast<SystemError>(errno);
}

TextStr error_text(SystemError error) {
  char buffer[256] = "";
  return error_text_of(strerror_r(static_cast<int>(error), buffer, sizeof buffer), buffer);
}

SystemError error_bad_name() {
  return EINVAL;
}

SystemError error_exists() {
  return EEXIST;
}

SystemError error_gone() {
  return ENOENT;
}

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

// With writev, again after interruptions and short writes.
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
          errno = EIO;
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

bool create_folder(const TextStr& path, SystemError& error) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    return failed(error);
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return failed(error);
  }
  error = EEXIST;  // something else holds the name
  return S_ISDIR(info.st_mode);
}

bool read_regular_file(const TextStr& path, FileBytes& contents, SystemError& error) {
  int fd;
  struct stat info;
  if (!open_regular(path.c_str(), O_RDONLY, fd, info, error)) {
    return false;
  }
  bool ok =
      read_to_end(
          static_cast<std::size_t>(info.st_size),
          [fd](char* where, std::size_t room) { return read_some(fd, where, room); }, contents) ||
      failed(error);
  if (close(fd) != 0 && ok) {
    ok = failed(error);
  }
  return ok;
}

void ready_large_storage(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  if (size < 4 * kHuge) {
    return;  // a small file's few pages cost less than a huge page's clearing
  }
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) {
    return;  // without huge pages the read is as fast as it was
  }
#else
  (void)data;
  (void)size;
#endif
}

bool hold_replaced_file(const char* name, int& fd) {
  struct stat info;
  SystemError error;
  if (!open_regular(name, O_RDONLY, fd, info, error)) {
    return false;
  }
  if (info.st_size < kLargeReplaced) {
    close(fd);
    return false;
  }
  return true;
}

bool open_growing_file(const char* name, int& fd, SystemError& error) {
  struct stat info;
  return open_regular(name, O_RDONLY, fd, info, error);
}

long long read_some(int fd, char* where, std::size_t room) {
  for (;;) {
    const ssize_t got = read(fd, where, room);
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

bool create_new_file(const char* name, int& fd, SystemError& error) {
  fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  return fd >= 0 || failed(error);
}

bool open_existing_file(const char* name, bool truncate, int& fd, SystemError& error) {
  struct stat info;
  if (!open_regular(name, truncate ? O_WRONLY : O_RDONLY, fd, info, error)) {
    return false;
  }
  // An empty file is left alone: on ext4, a truncation to zero makes the close start writing
  // the file out, and a handoff file is never meant to reach the disk.
  if (truncate && info.st_size != 0 && ftruncate(fd, 0) != 0) {
    failed(error);
    close(fd);  // the failure is already told
    return false;
  }
  return true;
}

void forget_cached_pages(const TextStr& path) {
#if defined(POSIX_FADV_DONTNEED)
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);  // read only: nothing to lose
#else
  (void)path;
#endif
}

unsigned saved_mode(const TextStr& path, bool* worth_forgetting) {
  struct stat info;
  const bool regular = is_regular_file(path, info);
  if (worth_forgetting != nullptr) {
    *worth_forgetting = regular && info.st_size >= kLargeReplaced;
  }
  return regular ? (info.st_mode & 07777) : new_file_mode();
}

bool apply_mode(int fd, unsigned mode, SystemError& error) {
  // Made with the mode of a new file; only a replaced file's own bits need a chmod.
  return mode == new_file_mode() || fchmod(fd, static_cast<mode_t>(mode)) == 0 || failed(error);
}

bool sync_file(int fd, SystemError& error) {
  return fsync(fd) == 0 || failed(error);
}

void start_write_back(int fd, unsigned long long offset, std::size_t size) {
#if defined(SYNC_FILE_RANGE_WRITE)
  // A hint: where it fails, the fsync that follows still writes every byte and reports.
  (void)sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size),
                        SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)size;
#endif
}

bool close_file(int fd, SystemError& error) {
  return close(fd) == 0 || failed(error);
}

bool rename_over(const char* from, const char* to, SystemError& error) {
  return rename(from, to) == 0 || failed(error);
}

bool delete_file(const char* name, SystemError& error) {
  return unlink(name) == 0 || failed(error);
}

bool flush_files(const std::vector<TextStr>& names, SystemError& error) {
  // A few files are flushed one by one; many, with one flush of each file system, which
  // also writes out whatever else waits on it.
  constexpr std::size_t kOneByOne = 16;
#ifdef __linux__
  if (names.size() > kOneByOne) {
    // One flush for each file system that holds a folder of them.
    std::set<TextStr> folders;
    for (const TextStr& name : names) {
      folders.insert(folder_part(name));
    }
    std::set<dev_t> flushed;
    for (const TextStr& folder : folders) {
      const int fd =
          open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        return failed(error);
      }
      struct stat info;
      bool ok = (fstat(fd, &info) == 0 && (flushed.count(info.st_dev) > 0 || syncfs(fd) == 0)) ||
                failed(error);
      if (close(fd) != 0 && ok) {
        ok = failed(error);
      }
      if (!ok) {
        return false;
      }
      flushed.insert(info.st_dev);
    }
    return true;
  }
#endif
  for (const TextStr& name : names) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return failed(error);
    }
    bool ok = fsync(fd) == 0 || failed(error);
    if (close(fd) != 0 && ok) {
      ok = failed(error);
    }
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool list_folder(const TextStr& path, std::vector<FolderEntry>& entries) {
  if (!usable_path(path)) {
    return false;
  }
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    return false;
  }
  const TextStr prefix = path.back() == '/' ? path : path + "/";
  for (errno = 0; const dirent* entry = readdir(folder); errno = 0) {
    const TextStr name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    struct stat info;
    EntryType type = EntryType::other;
    if (lstat((prefix + name).c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) {
        type = EntryType::folder;
      } else if (S_ISREG(info.st_mode) ||
                 (S_ISLNK(info.st_mode) && stat((prefix + name).c_str(), &info) == 0 &&
                  S_ISREG(info.st_mode))) {
        type = EntryType::file;
      }
    }
    entries.push_back({name, type});
  }
  const bool ok = errno == 0;
  return closedir(folder) == 0 && ok;
}

std::size_t regular_file_size(const TextStr& path) {
  struct stat info;
  return is_regular_file(path, info) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size)
                                                         : 0;
}

bool is_folder(const TextStr& path) {
  struct stat info;
  return usable_path(path) && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool same_folder(const TextStr& a, const TextStr& b) {
  struct stat first;
  struct stat second;
  return usable_path(a) && usable_path(b) && stat(a.c_str(), &first) == 0 &&
         stat(b.c_str(), &second) == 0 && S_ISDIR(first.st_mode) && S_ISDIR(second.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// pthread_sigmask fails only on an invalid argument, which these are not; the hold cannot fail.
EndingSignalHold::EndingSignalHold() {
  const sigset_t ending = ending_signal_set();
  pthread_sigmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalHold::~EndingSignalHold() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void install_sweep_handlers() {
  struct sigaction sweep = {};
  sweep.sa_handler = sweep_and_raise;
  sweep.sa_mask = ending_signal_set();  // a sweep is never interrupted by another
  for (const int signal_number : kEndingSignals) {
    // If a call failed, only the cleanup on that signal would be lost, never a save.
    struct sigaction previous;
    if (sigaction(signal_number, nullptr, &previous) == 0 &&
        (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL) {
      sigaction(signal_number, &sweep, nullptr);
    }
  }
}

void erase_swept_file(const char* name) {
  unlink(name);
}
