#include <windows.h>

#include "toolkit/batch_io.h"
#include "toolkit/disk_platform.h"
#include "toolkit/environment.h"

void console_write(std::string_view text) {
  // Failures are ignored on purpose: see the declaration.
  write_all(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

void error_write(std::string_view text) {
  write_all(GetStdHandle(STD_ERROR_HANDLE), text);
}

bool error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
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
