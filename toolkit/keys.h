#ifndef KELPIN_TOOLKIT_KEYS_H_
#define KELPIN_TOOLKIT_KEYS_H_

// Keys read one at a time from the terminal (on Windows, the console) on standard input, for
// the prompts of --interactive. terminal_posix.cc and terminal_win32.cc hold the reading.

#include <memory>

enum class KeyKind {
  text,  // a byte to insert or answer with: Key::byte
  enter,
  left,
  right,
  home,
  end,
  backspace,
  erase,      // the Delete key
  interrupt,  // Ctrl-C, read as a key
  closed,     // no more input
  other,      // any other key
};

struct Key {
  KeyKind kind;
  char byte = 0;
};

// True when standard input is a terminal (a console on Windows).
bool input_is_terminal();

// Puts the terminal on standard input into raw mode (no echo, no line editing, Ctrl-C as a
// key) while it lives, and puts its settings back when destroyed, also when a signal ends the
// program (POSIX: SIGTERM, SIGHUP, SIGQUIT). Use one at a time.
class KeyReader {
 public:
  KeyReader();
  ~KeyReader();
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  // False when the terminal could not be put into raw mode; next then gives only closed.
  bool ready() const { return ready_; }
  // Waits for the next key.
  Key next();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
  bool ready_ = false;
};

#endif  // KELPIN_TOOLKIT_KEYS_H_
