#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "toolkit/batch_io.h"
#include "toolkit/disk_platform.h"
#include "toolkit/environment.h"
#include "toolkit/process.h"

void console_write(std::string_view text) {
  // Failures are ignored on purpose: see the declaration.
  write_all(STDOUT_FILENO, text);
}

void error_write(std::string_view text) {
  write_all(STDERR_FILENO, text);
}

bool error_is_terminal() {
  return isatty(STDERR_FILENO) == 1;
}

void set_console_title(const TextStr& title) {
  if (isatty(STDOUT_FILENO)) {
    console_write("\033]0;" + title + "\007");
  }
}

namespace {

struct termios g_saved_terminal;
volatile sig_atomic_t g_terminal_changed = 0;

// Puts the terminal back before a signal ends the key wait, then lets the signal act.
void restore_terminal_and_raise(int signal_number) {
  if (g_terminal_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void wait_for_key() {
  static const char kPrompt[] = "Press a key to continue...";
  constexpr std::size_t kSignals = sizeof kEndingSignals / sizeof kEndingSignals[0];
  struct termios saved;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) {
    console_write(kPrompt);
    console_newline();
    return;
  }
  // What was typed before the prompt does not count; if it cannot be thrown away, the wait
  // may end early, which loses nothing.
  tcflush(STDIN_FILENO, TCIFLUSH);
  console_write(kPrompt);

  // The terminal is changed only when it can be put back, also on a signal that ends the wait.
  struct sigaction restore = {};
  restore.sa_handler = restore_terminal_and_raise;
  sigemptyset(&restore.sa_mask);
  struct sigaction previous[kSignals];
  g_saved_terminal = saved;
  std::size_t installed = 0;
  while (installed < kSignals &&
         sigaction(kEndingSignals[installed], &restore, &previous[installed]) == 0) {
    ++installed;
  }
  struct termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_terminal_changed = 1;
  if (installed == kSignals && tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // Nothing else can be done if the terminal refuses its own settings back.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  g_terminal_changed = 0;
  while (installed > 0) {
    --installed;
    sigaction(kEndingSignals[installed], &previous[installed], nullptr);
  }
  console_newline();
}
