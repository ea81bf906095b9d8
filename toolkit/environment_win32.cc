#include <windows.h>

#include <cstring>

#include "toolkit/environment.h"
#include "toolkit/environment_platform.h"
#include "toolkit/path.h"

// In pieces a DWORD can count.
bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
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

bool make_folder(const TextStr& path) {
  if (!usable_path(path)) {
    return false;
  }
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return false;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool read_regular_file(const TextStr& path, FileBytes& contents) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  LARGE_INTEGER size;
  bool ok =
      GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) != 0 && size.QuadPart >= 0;
  ok = ok && read_to_end(
                 static_cast<std::size_t>(size.QuadPart),
                 [file](char* where, std::size_t room) -> long long {
                   DWORD got = 0;
                   const DWORD piece = room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room);
                   return ReadFile(file, where, piece, &got, nullptr) ? got : -1;
                 },
                 contents);
  if (!CloseHandle(file)) {
    ok = false;
  }
  return ok;
}

namespace {

// The temporary file of the save under way, for the console control handler, which runs in a
// thread of its own: the lock keeps the file and g_temporary_exists in step with it.
SRWLOCK g_temporary_lock = SRWLOCK_INIT;
char g_temporary[MAX_PATH + 1];
bool g_temporary_exists = false;

// Ctrl-C, Ctrl-Break or a closed console during a save: the temporary file is removed, and
// the save, which looks at g_temporary_exists under the lock before its rename, then fails
// instead of renaming, should the process go on (the next handler, by default, ends it).
BOOL WINAPI remove_temporary(DWORD) {
  AcquireSRWLockExclusive(&g_temporary_lock);
  if (g_temporary_exists) {
    DeleteFileA(g_temporary);  // the file is open with FILE_SHARE_DELETE: gone when it closes
    g_temporary_exists = false;
  }
  ReleaseSRWLockExclusive(&g_temporary_lock);
  return FALSE;
}

// Removes the temporary file on a console control event while the object lives.
class TemporaryFileCleanup {
 public:
  TemporaryFileCleanup() { registered_ = SetConsoleCtrlHandler(remove_temporary, TRUE) != 0; }
  ~TemporaryFileCleanup() {
    if (registered_) {
      SetConsoleCtrlHandler(remove_temporary, FALSE);
    }
  }
  TemporaryFileCleanup(const TemporaryFileCleanup&) = delete;
  TemporaryFileCleanup& operator=(const TemporaryFileCleanup&) = delete;

 private:
  bool registered_;  // if not, a save still works, only without the cleanup on Ctrl-C
};

// Writes what produce puts into a sink to an open file; true when every byte was written.
bool produce_into(HANDLE file, const Producer& produce) {
  ChunkedFileSink sink([file](const Piece* pieces, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      if (!write_all(file, std::string_view(pieces[k].data, pieces[k].size))) {
        return false;
      }
    }
    return true;
  });
  produce(sink);
  return sink.finish();
}

// A new empty file in path's folder, named in temporary.
bool new_temporary(const TextStr& path, TextStr& temporary) {
  // The temporary file is made in the output's own folder, so the rename stays on one volume.
  const TextStr folder = folder_part(path);
  char name[MAX_PATH + 1];
  if (GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "kz", 0, name) == 0) {
    return false;
  }
  temporary = name;
  return true;
}

// Flushes the written file, closes it and moves it over path; removes it on failure.
// Flushes the written file, closes it and moves it over path; removes it on failure. With
// guarded, the move waits for a console control handler that is removing the file.
bool finish_save(HANDLE file, bool ok, const TextStr& temporary, const TextStr& path,
                 bool guarded = false) {
  ok = ok && FlushFileBuffers(file) != 0;
  if (!CloseHandle(file)) {
    ok = false;
  }
  if (guarded) {
    AcquireSRWLockExclusive(&g_temporary_lock);
    ok = ok && g_temporary_exists;  // else a handler has removed it
  }
  if (ok && !MoveFileExA(temporary.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
  }
  if (!ok) {
    DeleteFileA(temporary.c_str());  // best effort: the save has failed either way
  }
  if (guarded) {
    g_temporary_exists = false;
    ReleaseSRWLockExclusive(&g_temporary_lock);
  }
  return ok;
}

}  // namespace

bool replace_file(const TextStr& path, const Producer& produce) {
  const TemporaryFileCleanup cleanup;
  TextStr temporary;
  if (!new_temporary(path, temporary) || temporary.size() >= sizeof g_temporary) {
    if (!temporary.empty()) {
      DeleteFileA(temporary.c_str());
    }
    return false;
  }
  AcquireSRWLockExclusive(&g_temporary_lock);
  std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
  g_temporary_exists = true;
  ReleaseSRWLockExclusive(&g_temporary_lock);
  // FILE_SHARE_DELETE: a handler may remove the file while it is open.
  const HANDLE file =
      CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    AcquireSRWLockExclusive(&g_temporary_lock);
    DeleteFileA(temporary.c_str());
    g_temporary_exists = false;
    ReleaseSRWLockExclusive(&g_temporary_lock);
    return false;
  }
  const bool ok = produce_into(file, produce);
  return finish_save(file, ok, temporary, path, true);
}

bool make_temporary(const TextStr& path, TextStr& temporary) {
  return new_temporary(path, temporary);
}

bool write_unsynced(const TextStr& path, const Producer& produce) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  bool ok = GetFileType(file) == FILE_TYPE_DISK && produce_into(file, produce);
  if (!CloseHandle(file)) {
    ok = false;
  }
  return ok;
}

bool publish_temporary(const TextStr& temporary, const TextStr& path) {
  const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  return finish_save(file, true, temporary, path);
}

void delete_file(const TextStr& path) {
  DeleteFileA(path.c_str());
}

void console_write(std::string_view text) {
  // Failures are ignored on purpose: see the declaration.
  write_all(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

void error_write(std::string_view text) {
  write_all(GetStdHandle(STD_ERROR_HANDLE), text);
}

void fail_out_of_memory() {
  MessageBoxA(nullptr, "Insufficient memory", own_program_name(), MB_OK);
  ExitProcess(3);
}

void set_console_title(const TextStr& title) {
  SetConsoleTitleA(title.c_str());
}

namespace {

// The type of one pending console input event taken from standard input, or 0 when none was
// pending.
WORD take_input_event(HANDLE input) {
  DWORD pending = 0;
  if (!GetNumberOfConsoleInputEvents(input, &pending) || pending == 0) {
    return 0;
  }
  INPUT_RECORD record;
  DWORD read = 0;
  if (!ReadConsoleInputA(input, &record, 1, &read) || read == 0) {
    return 0;
  }
  return record.EventType;
}

}  // namespace

void wait_for_key() {
  static const char kPrompt[] = "Press a key to continue...";
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
    // Not a console (a file, a pipe, the null device): no key can ever come.
    console_write(kPrompt);
    console_newline();
    return;
  }
  do {
    SleepEx(150, TRUE);
  } while (take_input_event(input) != 0);
  console_write(kPrompt);
  do {
    SleepEx(150, TRUE);
  } while (take_input_event(input) != KEY_EVENT);
  console_newline();
}

namespace {

bool is_file(const TextStr& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The folder of the running executable, with its trailing "\"; empty when it cannot be told.
TextStr own_folder() {
  TextStr name(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, &name[0], static_cast<DWORD>(name.size()));
    if (length == 0) {
      return TextStr();
    }
    if (length < name.size()) {
      name.resize(length);
      return folder_part(name);
    }
    name.resize(name.size() * 2);
  }
}

// True for a folder that names its drive or server: C:\... or \\server\... . Anything else
// (empty, ".", "sub", "\sub", "C:sub") is taken from the current folder or drive.
bool is_absolute_folder(const TextStr& folder) {
  const bool drive =
      folder.size() >= 3 &&
      ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
      folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
  return drive || folder.compare(0, 2, "\\\\") == 0;
}

// The value of PATH, or the empty text when it is not set.
TextStr search_path() {
  TextStr value(1024, '\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableA("PATH", &value[0], static_cast<DWORD>(value.size()));
    if (length == 0) {
      return TextStr();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size needed, with the terminating NUL
  }
}

// The full path of the program to start: beside this one, else in the first absolute folder of
// PATH that holds it; empty when there is none. Never one in the current folder, which
// Windows' own search would try first.
TextStr find_program(const TextStr& program_name) {
  const TextStr beside = own_folder();
  if (!beside.empty() && is_file(beside + program_name)) {
    return beside + program_name;
  }
  const TextStr folders = search_path();
  std::size_t start = 0;
  while (start < folders.size()) {
    std::size_t end = folders.find(';', start);
    if (end == TextStr::npos) {
      end = folders.size();
    }
    TextStr folder = folders.substr(start, end - start);
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
      folder = folder.substr(1, folder.size() - 2);  // a quoted entry, as the command prompt
    }
    if (is_absolute_folder(folder)) {
      if (folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
      }
      if (is_file(folder + program_name)) {
        return folder + program_name;
      }
    }
    start = end + 1;
  }
  return TextStr();
}

}  // namespace

namespace {

// Ctrl-C and Ctrl-Break while the child runs: only the child ends.
BOOL WINAPI outlive_child(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

ChildStatus run_child(const TextStr& program_name, const std::vector<TextStr>& arguments) {
  const TextStr program = find_program(program_name);
  if (program.empty()) {
    return ChildStatus::not_started;
  }
  // An argument that is not a plain word (a path) goes in double quotes, which no Windows
  // file name can hold, so it reaches the child as one token whatever else it holds.
  TextStr command = arguments.empty() ? program_name : arguments[0];
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const bool word =
        !arguments[i].empty() && arguments[i].find_first_not_of(
                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                     "abcdefghijklmnopqrstuvwxyz0123456789") == TextStr::npos;
    command += word ? " " + arguments[i] : " \"" + arguments[i] + "\"";
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  // While the child runs, Ctrl-C and Ctrl-Break end it (it shares the console), while this
  // process lives on to clean up after it. A handler, unlike ignoring them, is not inherited.
  const bool handled = SetConsoleCtrlHandler(outlive_child, TRUE) != 0;
  // By its full path only: with none, Windows would search the current folder first.
  if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, HIGH_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &process)) {
    if (handled) {
      SetConsoleCtrlHandler(outlive_child, FALSE);
    }
    return ChildStatus::not_started;
  }
  DWORD exit_code = 1;
  const bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(process.hProcess, &exit_code);
  if (handled) {
    SetConsoleCtrlHandler(outlive_child, FALSE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended && exit_code == 0 ? ChildStatus::succeeded : ChildStatus::failed;
}

bool prepare_process() {
  return true;
}

// The arguments come from GetCommandLineA, split by the portable tokenizer.
std::vector<TextStr> process_arguments(int, char**) {
  const char* line = GetCommandLineA();
  return command_tokens(line != nullptr ? TextStr(line) : TextStr());
}
