#include <windows.h>

#include "environment.h"
#include "environment_platform.h"
#include "path.h"

namespace {

// Writes all bytes, in pieces a DWORD can count; false on any failure or short write.
bool write_all(HANDLE handle, const char* data, std::size_t length) {
  while (length > 0) {
    const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(handle, data, piece, &written, nullptr) || written == 0) {
      return false;
    }
    data += written;
    length -= written;
  }
  return true;
}

}  // namespace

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

bool read_regular_file(const TextStr& path, TextStr& contents) {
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

bool replace_file(std::string_view contents, const TextStr& path) {
  // The temporary file is made in the output's own folder, so the rename stays on one volume.
  const TextStr folder = folder_part(path);
  char temporary[MAX_PATH + 1];
  if (GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "kz", 0, temporary) == 0) {
    return false;
  }
  const HANDLE file = CreateFileA(temporary, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  if (ok) {
    ok = write_all(file, contents.data(), contents.size()) && FlushFileBuffers(file) != 0;
    if (!CloseHandle(file)) {
      ok = false;
    }
  }
  if (ok &&
      !MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
  }
  if (!ok) {
    DeleteFileA(temporary);  // best effort: the save has failed either way
  }
  return ok;
}

void console_write(std::string_view text) {
  // Failures are ignored on purpose: see the declaration.
  write_all(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), text.size());
}

void error_write(std::string_view text) {
  write_all(GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size());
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

}  // namespace

ChildStatus run_child(const TextStr& program_name, const std::vector<TextStr>& arguments) {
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
  const TextStr folder = own_folder();
  const TextStr beside = folder + program_name;
  const bool use_beside = !folder.empty() && is_file(beside);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(use_beside ? beside.c_str() : nullptr, &command[0], nullptr, nullptr, FALSE,
                      HIGH_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
    return ChildStatus::not_started;
  }
  DWORD exit_code = 1;
  const bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(process.hProcess, &exit_code);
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
