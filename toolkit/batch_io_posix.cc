/*
 * Lists folders, polls for ending signals and replaces files on POSIX systems. A caller stages
 * each file under a temporary name beside its target, flushes the staged files, then commits each
 * by rename, so that a target holds either its old bytes or its new ones. A failed stage or commit
 * removes its temporary; a failed flush leaves them all in place.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>

#include "toolkit/batch_io.h"
#include "toolkit/environment_platform.h"
#include "toolkit/path.h"

namespace {

volatile sig_atomic_t g_interrupted = 0;

// Only stores to a volatile sig_atomic_t, which a signal handler may do; nothing clears the flag
// again.
void note_interrupt(int) {
  g_interrupted = 1;
}

// A name for a temporary file beside path, not yet taken when it was made.
TextStr temporary_name(const TextStr& path) {
  static std::atomic<unsigned long> counter{0};
  return folder_part(path) + "." + own_program_name() + "-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++);
}

}  // namespace

bool list_folder(const TextStr& path, std::vector<FolderEntry>& entries) {
  if (!usable_path(path)) {
    return false;
  }
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    return false;
  }
  const TextStr prefix = path.back() == '/' ? path : path + "/";
  // readdir returns null both at the end and on a failure, and only errno tells them apart, so it
  // is cleared before each call.
  for (errno = 0; const dirent* entry = readdir(folder); errno = 0) {
    const TextStr name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    struct stat info;
    EntryType type = EntryType::other;
    // lstat sees a link itself, so a link to a folder stays other, not folder. An entry whose
    // lstat fails is still listed, as other.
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

bool is_folder(const TextStr& path) {
  struct stat info;
  return usable_path(path) && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool error_is_terminal() {
  return isatty(STDERR_FILENO) == 1;
}

bool stage_save(std::string_view contents, const TextStr& path, TextStr& temporary) {
  if (!usable_path(path)) {
    return false;
  }
  struct stat info;
  const bool replaces = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const mode_t mode = replaces ? (info.st_mode & 07777) : new_file_mode();
  // Made with the mode of a new file; only a replaced file's own bits need a chmod.
  int fd = -1;
  // O_EXCL makes a taken name fail with EEXIST, the one failure that another name can cure.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = temporary_name(path);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) {
      return false;
    }
  }
  if (fd < 0) {
    return false;
  }
  // Under umask 022 the file starts as 0644: replacing a 0755 file needs the fchmod, replacing a
  // 0644 one does not.
  bool ok = (mode == new_file_mode() || fchmod(fd, mode) == 0) && write_all(fd, contents);
  if (close(fd) != 0) {
    ok = false;
  }
  if (!ok) {
    unlink(temporary.c_str());
  }
  return ok;
}

bool flush_staged(const std::vector<TextStr>& temporaries) {
  // A few files are flushed one by one; many, with one flush of each file system, which
  // also writes out whatever else waits on it.
  constexpr std::size_t kOneByOne = 16;
#ifdef __linux__
  if (temporaries.size() > kOneByOne) {
    // One flush for each file system that holds a folder of them.
    std::set<TextStr> folders;
    for (const TextStr& temporary : temporaries) {
      folders.insert(folder_part(temporary));
    }
    std::set<dev_t> flushed;
    for (const TextStr& folder : folders) {
      const int fd =
          open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        return false;
      }
      struct stat info;
      // Folders on one file system share st_dev, so 20 files in two such folders cost one syncfs.
      const bool ok = fstat(fd, &info) == 0 && (flushed.count(info.st_dev) > 0 || syncfs(fd) == 0);
      if (close(fd) != 0 || !ok) {
        return false;
      }
      flushed.insert(info.st_dev);
    }
    return true;
  }
#endif
  for (const TextStr& temporary : temporaries) {
    const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    const bool ok = fsync(fd) == 0;
    if (close(fd) != 0 || !ok) {
      return false;
    }
  }
  return true;
}

bool commit_staged(const TextStr& temporary, const TextStr& path) {
  if (usable_path(path) && rename(temporary.c_str(), path.c_str()) == 0) {
    return true;
  }
  // An unusable path also ends here, so the temporary is not left behind.
  unlink(temporary.c_str());
  return false;
}

void watch_interrupts() {
  struct sigaction action = {};
  // Replaces the default action, which would end the process: from here on, work stops only where
  // it polls interrupt_requested.
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
}

bool interrupt_requested() {
  return g_interrupted != 0;
}
