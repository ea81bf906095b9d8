/*
 * Starts a program with CreateProcessA, waits for it and reads its output back from files. run
 * joins its arguments into one command line and hands over to run_command_line, which passes the
 * child inheritable handles for its three standard streams. Of the options, stdin_path, cwd and
 * the PATH replacement take effect here. capture_stdout starts no process: it swaps the test
 * process's own standard output handle while body runs.
 */
#include <windows.h>

#include <stdexcept>

#include "toolkit/test_support.h"

namespace test_support {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

HANDLE inheritable(const std::string& path, bool write) {
  // TRUE marks the handle inheritable; without it the child would receive a handle value that is
  // not valid in its own process.
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
  const HANDLE handle = CreateFileA(
      path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
      &security, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    fail("open " + path);
  }
  return handle;
}

// This process's environment with PATH replaced, as a block for CreateProcessA.
std::string environment_with_path(const std::string& path) {
  // The block is a run of NUL-ended strings closed by one more NUL: A=1, NUL, PATH=x, NUL, NUL.
  std::string block;
  char* strings = GetEnvironmentStringsA();
  for (const char* entry = strings; *entry != '\0'; entry += strlen(entry) + 1) {
    const std::string variable = entry;
    // Compared without regard to case, as Windows treats variable names: an inherited Path entry
    // must go too, or the block would hold two.
    if (_strnicmp(entry, "PATH=", 5) != 0) {
      block += variable + '\0';
    }
  }
  FreeEnvironmentStringsA(strings);
  block += "PATH=" + path + '\0';
  return block + '\0';
}

}  // namespace

bool can_drop_privileges() {
  return false;
}

RunResult run_command_line(const std::string& program, const std::string& command_line,
                           const RunOptions& options) {
  TempDir capture;
  const std::string out_path = capture / "stdout";
  const std::string err_path = capture / "stderr";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(options.stdin_path.empty() ? "NUL" : options.stdin_path, false);
  startup.hStdOutput = inheritable(out_path, true);
  startup.hStdError = inheritable(err_path, true);
  std::string command = command_line;
  std::string environment;
  if (options.set_path) {
    environment = environment_with_path(options.path_variable);
  }
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0,
                     options.set_path ? &environment[0] : nullptr,
                     options.cwd.empty() ? nullptr : options.cwd.c_str(), &startup, &process);
  // A started child holds its own inherited copies, so these are closed whether or not the start
  // succeeded.
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) {
    fail("start " + program);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  RunResult result;
  // Codes above the int range come out negative: an access violation, 0xC0000005, becomes
  // -1073741819.
  result.exit_code = static_cast<int>(exit_code);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

RunResult run(const std::string& program, const std::vector<std::string>& argv,
              const RunOptions& options) {
  std::string command_line;
  for (const std::string& arg : argv) {
    if (!command_line.empty()) {
      command_line += ' ';
    }
    // Quotes keep an argument with spaces whole and an empty one present: the arguments prog, a b
    // and an empty string give prog "a b" "".
    command_line += arg.empty() || arg.find(' ') != std::string::npos ? '"' + arg + '"' : arg;
  }
  return run_command_line(program, command_line, options);
}

std::string capture_stdout(const std::function<void()>& body) {
  TempDir capture;
  const std::string path = capture / "stdout";
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  // Reaches code that asks GetStdHandle at each write, as console_write does; a handle fetched
  // earlier still leads to the old output.
  if (file == INVALID_HANDLE_VALUE || !SetStdHandle(STD_OUTPUT_HANDLE, file)) {
    fail("redirect standard output");
  }
  body();
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(file);
  return read_file(path);
}

}  // namespace test_support
