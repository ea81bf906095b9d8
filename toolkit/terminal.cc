// The console lines, written once; terminal_posix.cc and terminal_win32.cc hold the writes.

#include "toolkit/environment.h"

void console_newline() {
  console_write(kConsoleEol);
}

void console_line(std::string_view text) {
  console_write(text);
  console_newline();
}

void error_line(std::string_view text) {
  error_write(text);
  error_write(kConsoleEol);
}
