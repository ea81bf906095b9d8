#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "toolkit/batch_io.h"
#include "toolkit/disk_platform.h"
#include "toolkit/environment.h"
#include "toolkit/keys.h"
#include "toolkit/process.h"
#include "toolkit/temporaries.h"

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

// Puts the terminal back before a signal ends the key wait, removes the temporary files (a
// batch's staged results wait while keys are read), then lets the signal act.
void restore_terminal_and_raise(int signal_number) {
  if (g_terminal_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  }
  sweep_temporaries();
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

bool input_is_terminal() {
  return isatty(STDIN_FILENO) == 1;
}

struct KeyReader::Saved {
  struct termios terminal;
  struct sigaction previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];
  std::size_t installed = 0;
};

KeyReader::KeyReader() : saved_(new Saved) {
  constexpr std::size_t kSignals = sizeof kEndingSignals / sizeof kEndingSignals[0];
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_->terminal) != 0) {
    return;
  }
  struct sigaction restore = {};
  restore.sa_handler = restore_terminal_and_raise;
  sigemptyset(&restore.sa_mask);
  g_saved_terminal = saved_->terminal;
  while (saved_->installed < kSignals && sigaction(kEndingSignals[saved_->installed], &restore,
                                                   &saved_->previous[saved_->installed]) == 0) {
    ++saved_->installed;
  }
  struct termios raw = saved_->terminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_terminal_changed = 1;
  ready_ = saved_->installed == kSignals && tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

KeyReader::~KeyReader() {
  if (ready_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_->terminal);
  }
  g_terminal_changed = 0;
  while (saved_->installed > 0) {
    --saved_->installed;
    sigaction(kEndingSignals[saved_->installed], &saved_->previous[saved_->installed], nullptr);
  }
}

namespace {

// One byte of input, waiting at most timeout_ms (-1: for ever); -1 when none came.
int read_byte(int timeout_ms) {
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int ready = poll(&input, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return -1;
    }
    unsigned char byte;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got == 1 ? byte : -1;
  }
}

}  // namespace

Key KeyReader::next() {
  if (!ready_) {
    return {KeyKind::closed};
  }
  const int byte = read_byte(-1);
  switch (byte) {
    case -1:
    case 4:  // Ctrl-D
      return {KeyKind::closed};
    case 3:
      return {KeyKind::interrupt};
    case '\r':
    case '\n':
      return {KeyKind::enter};
    case 0x7F:
    case 8:
      return {KeyKind::backspace};
    case 1:  // Ctrl-A
      return {KeyKind::home};
    case 5:  // Ctrl-E
      return {KeyKind::end};
    case 0x1B:
      break;
    default:
      return {byte < 0x20 ? KeyKind::other : KeyKind::text, static_cast<char>(byte)};
  }
  // An escape sequence: "ESC [ D", "ESC O H", "ESC [ 3 ~", ...; a lone Escape is another key.
  const int second = read_byte(50);
  if (second != '[' && second != 'O') {
    return {KeyKind::other};
  }
  int last = read_byte(50);
  int number = 0;
  while (last >= '0' && last <= '9') {
    number = number * 10 + (last - '0');
    last = read_byte(50);
  }
  switch (last) {
    case 'D':
      return {KeyKind::left};
    case 'C':
      return {KeyKind::right};
    case 'H':
      return {KeyKind::home};
    case 'F':
      return {KeyKind::end};
    case '~':
      return {number == 1 || number == 7   ? KeyKind::home
              : number == 4 || number == 8 ? KeyKind::end
              : number == 3                ? KeyKind::erase
                                           : KeyKind::other};
    default:
      return {KeyKind::other};
  }
}
