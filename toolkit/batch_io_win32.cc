/*
 * Does the batch work over the ANSI Win32 calls: folder listing, polling for console interrupts,
 * and saves that are staged, flushed and then committed, in that order. The temporary is made in
 * the target's folder, so the commit is a rename and not a copy. A failed stage or commit deletes
 * its temporary; a failed flush leaves them all.
 */
#include <windows.h>

#include <atomic>

#include "toolkit/batch_io.h"
#include "toolkit/environment_platform.h"
#include "toolkit/path.h"

namespace {

std::atomic<bool> g_interrupted{false};

// The system calls this on a thread of its own, hence the atomic flag. TRUE keeps the default
// handler, which ends the process, from running.
BOOL WINAPI note_interrupt(DWORD) {
  g_interrupted = true;
  return TRUE;
}

}  // namespace

bool list_folder(const TextStr& path, std::vector<FolderEntry>& entries) {
  if (!usable_path(path)) {
    return false;
  }
  const char last = path.back();
  const TextStr pattern = path + (last == '\\' || last == '/' || last == ':' ? "*" : "\\*");
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // No match at all counts as an empty folder, not as a failure.
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    const TextStr name = found.cFileName;
    if (name == "." || name == "..") {
      continue;
    }
    const DWORD attributes = found.dwFileAttributes;
    EntryType type = EntryType::file;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A link to a folder (a junction or symbolic link) is not walked into.
      type =
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryType::other : EntryType::folder;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      type = EntryType::other;
    }
    entries.push_back({name, type});
  } while (FindNextFileA(search, &found));
  // Read before FindClose, which may change the last error; another code means the listing broke
  // off early.
  const bool ok = GetLastError() == ERROR_NO_MORE_FILES;
  return FindClose(search) && ok;
}

bool is_folder(const TextStr& path) {
  if (!usable_path(path)) {
    return false;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool stage_save(std::string_view contents, const TextStr& path, TextStr& temporary) {
  if (!usable_path(path)) {
    return false;
  }
  const TextStr folder = folder_part(path);
  char name[MAX_PATH + 1];
  // Given 0, the call picks an unused name and creates the empty file, so a later failure, even of
  // CreateFileA, must delete it.
  if (GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "kz", 0, name) == 0) {
    return false;
  }
  temporary = name;
  const HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  if (ok) {
    ok = write_all(file, contents);
    if (!CloseHandle(file)) {
      ok = false;
    }
  }
  if (!ok) {
    DeleteFileA(name);
  }
  return ok;
}

bool flush_staged(const std::vector<TextStr>& temporaries) {
  // Windows has no flush of a whole volume for an ordinary user: each file on its own.
  for (const TextStr& temporary : temporaries) {
    // FlushFileBuffers needs a handle with write access, though nothing is written here.
    const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return false;
    }
    const bool ok = FlushFileBuffers(file) != 0;
    if (!CloseHandle(file) || !ok) {
      return false;
    }
  }
  return true;
}

bool commit_staged(const TextStr& temporary, const TextStr& path) {
  if (usable_path(path) && MoveFileExA(temporary.c_str(), path.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileA(temporary.c_str());
  return false;
}

void watch_interrupts() {
  SetConsoleCtrlHandler(note_interrupt, TRUE);
}

bool interrupt_requested() {
  return g_interrupted;
}
