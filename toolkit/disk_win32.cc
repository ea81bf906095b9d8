#include <windows.h>

#include "toolkit/batch_io.h"
#include "toolkit/disk_platform.h"
#include "toolkit/path.h"
#include "toolkit/process.h"
#include "toolkit/temporaries.h"

namespace {

// A failed call's result, with error set from GetLastError.
bool failed(SystemError& error) {
  error = last_error();
  return false;
}

// In pieces a DWORD can count.
DWORD piece_of(std::size_t size) {
  return size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
}

// Ctrl-C, Ctrl-Break, a closed console, a log-off or a shut-down: every temporary file is
// removed, unless Ctrl-C or Ctrl-Break only stops a batch, which saves what it has. The event
// goes on to the next handler; by default, it ends the process. Should the process go on, a
// save whose file was removed fails instead of renaming.
BOOL WINAPI sweep_on_event(DWORD event) {
  const bool stops_batch = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (!(stops_batch && interrupts_watched())) {
    sweep_temporaries();
  }
  return FALSE;
}

}  // namespace

SystemError last_error() {
  return GetLastError();
}

TextStr error_text(SystemError error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) {
    return "error " + std::to_string(error);
  }
  TextStr message(text, length);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}

SystemError error_bad_name() {
  return ERROR_INVALID_NAME;
}

SystemError error_exists() {
  return ERROR_FILE_EXISTS;
}

SystemError error_gone() {
  return ERROR_FILE_NOT_FOUND;
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), piece_of(bytes.size()), &written, nullptr)) {
      return false;
    }
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool write_pieces(HANDLE file, const Piece* pieces, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    if (!write_all(file, std::string_view(pieces[k].data, pieces[k].size))) {
      return false;
    }
  }
  return true;
}

bool path_exists(const TextStr& path) {
  // No wildcards: a name with "*" or "?" names no file.
  if (!usable_path(path) || path.find_first_of("*?") != TextStr::npos) {
    return false;
  }
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return false;
  }
  FindClose(search);
  // A folder whose only attribute is the directory attribute counts as absent.
  const DWORD attributes = found.dwFileAttributes == 0 ? 1 : found.dwFileAttributes;
  return (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

bool create_folder(const TextStr& path, SystemError& error) {
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return failed(error);
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return failed(error);
  }
  error = ERROR_ALREADY_EXISTS;  // something else holds the name
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool read_regular_file(const TextStr& path, FileBytes& contents, SystemError& error) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return failed(error);
  }
  LARGE_INTEGER size;
  bool ok = GetFileType(file) == FILE_TYPE_DISK || (error = ERROR_INVALID_FUNCTION, false);
  ok = ok && ((GetFileSizeEx(file, &size) != 0 && size.QuadPart >= 0) || failed(error));
  ok = ok && (read_to_end(
                  static_cast<std::size_t>(size.QuadPart),
                  [file](char* where, std::size_t room) { return read_some(file, where, room); },
                  contents) ||
              failed(error));
  if (!CloseHandle(file) && ok) {
    ok = failed(error);
  }
  return ok;
}

void ready_large_storage(char*, std::size_t) {}

bool open_growing_file(const char* name, HANDLE& file, SystemError& error) {
  // FILE_SHARE_WRITE: the writer opens it after this reader; FILE_SHARE_DELETE: a sweep may
  // remove it.
  file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return failed(error);
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);  // the failure is already told
    error = ERROR_INVALID_FUNCTION;
    return false;
  }
  return true;
}

long long read_some(HANDLE file, char* where, std::size_t room) {
  DWORD got = 0;
  return ReadFile(file, where, piece_of(room), &got, nullptr) ? static_cast<long long>(got) : -1;
}

bool create_new_file(const char* name, HANDLE& file, SystemError& error) {
  // FILE_SHARE_DELETE: a sweep may remove the file while it is open.
  file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  return file != INVALID_HANDLE_VALUE || failed(error);
}

bool open_existing_file(const char* name, bool truncate, HANDLE& file, SystemError& error) {
  // FILE_SHARE_DELETE: a sweep may remove a temporary file while another process writes it.
  file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                     truncate ? TRUNCATE_EXISTING : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return failed(error);
  }
  if (truncate && GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);  // the failure is already told
    error = ERROR_INVALID_FUNCTION;
    return false;
  }
  return true;
}

void forget_cached_pages(const TextStr&) {}

unsigned saved_mode(const TextStr&, bool* worth_forgetting) {
  if (worth_forgetting != nullptr) {
    *worth_forgetting = false;
  }
  return 0;
}

bool apply_mode(HANDLE, unsigned, SystemError&) {
  return true;
}

bool sync_file(HANDLE file, SystemError& error) {
  return FlushFileBuffers(file) != 0 || failed(error);
}

void start_write_back(HANDLE, unsigned long long, std::size_t) {}  // no such call

bool hold_replaced_file(const char*, HANDLE&) {
  return false;  // an open file could not be replaced
}

bool close_file(HANDLE file, SystemError& error) {
  return CloseHandle(file) != 0 || failed(error);
}

bool rename_over(const char* from, const char* to, SystemError& error) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
         failed(error);
}

bool delete_file(const char* name, SystemError& error) {
  return DeleteFileA(name) != 0 || failed(error);
}

bool flush_files(const std::vector<TextStr>& names, SystemError& error) {
  // Windows has no flush of a whole volume for an ordinary user: each file on its own.
  for (const TextStr& name : names) {
    HANDLE file;
    if (!open_existing_file(name.c_str(), false, file, error)) {
      return false;
    }
    bool ok = sync_file(file, error);
    SystemError close_error;
    if (!close_file(file, close_error) && ok) {
      ok = false;
      error = close_error;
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
  const char last = path.back();
  const TextStr pattern = path + (last == '\\' || last == '/' || last == ':' ? "*" : "\\*");
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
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
  const bool ok = GetLastError() == ERROR_NO_MORE_FILES;
  return FindClose(search) && ok;
}

std::size_t regular_file_size(const TextStr& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!usable_path(path) || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return 0;
  }
  const unsigned long long size =
      static_cast<unsigned long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return static_cast<std::size_t>(size);
}

bool is_folder(const TextStr& path) {
  if (!usable_path(path)) {
    return false;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// The volume and file index of a folder; false when it cannot be opened as one.
bool folder_identity(const TextStr& path, BY_HANDLE_FILE_INFORMATION& info) {
  if (!is_folder(path)) {
    return false;
  }
  const HANDLE folder =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool known = GetFileInformationByHandle(folder, &info) != 0;
  return CloseHandle(folder) != 0 && known;
}

}  // namespace

bool same_folder(const TextStr& a, const TextStr& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return folder_identity(a, first) && folder_identity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// The sweep runs in a thread of its own there: nothing to hold.
EndingSignalHold::EndingSignalHold() = default;
EndingSignalHold::~EndingSignalHold() = default;

void install_sweep_handlers() {
  // If it failed, only the cleanup on a console event would be lost, never a save.
  SetConsoleCtrlHandler(sweep_on_event, TRUE);
}

void erase_swept_file(const char* name) {
  DeleteFileA(name);  // a file still open is gone when it is closed
}
