#include <windows.h>

#include <atomic>
#include <memory>

#include "toolkit/batch_io.h"
#include "toolkit/path.h"
#include "toolkit/process.h"

unsigned long process_id() {
  return GetCurrentProcessId();
}

void end_out_of_memory() {
  MessageBoxA(nullptr, "Insufficient memory", own_program_name(), MB_OK);
  ExitProcess(3);
}

bool is_program_file(const TextStr& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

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

namespace {

// Ctrl-C and Ctrl-Break while the child runs: only the child ends.
BOOL WINAPI outlive_child(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

// A child, and whether this process handles Ctrl-C and Ctrl-Break while it runs.
struct ChildProcess {
  PROCESS_INFORMATION process = {};
  bool handled = false;
};

ChildProcess* start_child(const TextStr& program, const TextStr& program_name,
                          const std::vector<TextStr>& arguments) {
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
  auto child = std::make_unique<ChildProcess>();
  // While the child runs, Ctrl-C and Ctrl-Break end it (it shares the console), while this
  // process lives on to clean up after it. A handler, unlike ignoring them, is not inherited.
  child->handled = SetConsoleCtrlHandler(outlive_child, TRUE) != 0;
  // By its full path only: with none, Windows would search the current folder first.
  if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, HIGH_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &child->process)) {
    if (child->handled) {
      SetConsoleCtrlHandler(outlive_child, FALSE);
    }
    return nullptr;
  }
  return child.release();
}

bool child_ended_within(ChildProcess* child, std::chrono::microseconds time) {
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(time).count();
  return WaitForSingleObject(child->process.hProcess, static_cast<DWORD>(milliseconds)) !=
         WAIT_TIMEOUT;
}

ChildStatus end_child(ChildProcess* started) {
  const std::unique_ptr<ChildProcess> child(started);
  DWORD exit_code = 1;
  const bool ended = WaitForSingleObject(child->process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(child->process.hProcess, &exit_code);
  if (child->handled) {
    SetConsoleCtrlHandler(outlive_child, FALSE);
  }
  CloseHandle(child->process.hThread);
  CloseHandle(child->process.hProcess);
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

namespace {

std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_watched{false};

BOOL WINAPI note_interrupt(DWORD) {
  g_interrupted = true;
  return TRUE;
}

}  // namespace

void watch_interrupts() {
  g_watched = true;
  SetConsoleCtrlHandler(note_interrupt, TRUE);
}

bool interrupt_requested() {
  return g_interrupted;
}

bool interrupts_watched() {
  return g_watched;
}
