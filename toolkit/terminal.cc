// The console lines, written once; terminal_posix.cc and terminal_win32.cc hold the writes.

#include "toolkit/environment.h"

void console_newline() {
  console_write(kConsoleEol);
}

namespace {

// The line and its end in one write: each write to a file or pipe costs a call of the system,
// and a line in one piece is never split by another process's writes to the same console.
void write_line(void (*write)(std::string_view), std::string_view text) {
  const std::string_view end = kConsoleEol;
  TextStr line;
  line.reserve(text.size() + end.size());
  line.append(text).append(end);
  write(line);
}

}  // namespace

void console_line(std::string_view text) {
  write_line(console_write, text);
}

void error_line(std::string_view text) {
  write_line(error_write, text);
}
