/*
 * Writes text to the standard handles and reads single keys through the Win32 console API. The key
 * side rests on GetConsoleMode, which succeeds just for a console: with a file or pipe as input,
 * wait_for_key prints its prompt and returns, and KeyReader reports closed. A KeyReader saves the
 * console mode, turns line input and echo off while it lives, and puts the mode back when it is
 * destroyed.
 */
#include <windows.h>

#include "toolkit/batch_io.h"
#include "toolkit/disk_platform.h"
#include "toolkit/environment.h"
#include "toolkit/keys.h"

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
  // ReadConsoleInputA blocks until an event arrives, so the count is checked first to keep this a
  // poll.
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
  // Discards what was typed before the prompt, one event per pass, until a pass finds none. Three
  // queued events take four passes, about 600 ms.
  do {
    SleepEx(150, TRUE);
  } while (take_input_event(input) != 0);
  console_write(kPrompt);
  // Mouse, focus and resize events are dropped; a key event, press or release, ends the wait.
  do {
    SleepEx(150, TRUE);
  } while (take_input_event(input) != KEY_EVENT);
  console_newline();
}

bool input_is_terminal() {
  DWORD mode = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  return input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0;
}

struct KeyReader::Saved {
  HANDLE input;
  DWORD mode = 0;
};

KeyReader::KeyReader() : saved_(new Saved) {
  saved_->input = GetStdHandle(STD_INPUT_HANDLE);
  if (!input_is_terminal() || !GetConsoleMode(saved_->input, &saved_->mode)) {
    return;
  }
  // Ctrl-C comes as a key, not as a console event.
  const DWORD raw = saved_->mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                       ENABLE_ECHO_INPUT);
  ready_ = SetConsoleMode(saved_->input, raw) != 0;
}

KeyReader::~KeyReader() {
  if (ready_) {
    SetConsoleMode(saved_->input, saved_->mode);
  }
}

Key KeyReader::next() {
  while (ready_) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputA(saved_->input, &record, 1, &read) || read == 0) {
      break;
    }
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
      continue;
    }
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    // Matched by virtual key code first: arrows carry no character and would be dropped by the
    // zero test below.
    switch (key.wVirtualKeyCode) {
      case VK_LEFT:
        return {KeyKind::left};
      case VK_RIGHT:
        return {KeyKind::right};
      case VK_HOME:
        return {KeyKind::home};
      case VK_END:
        return {KeyKind::end};
      case VK_DELETE:
        return {KeyKind::erase};
      case VK_BACK:
        return {KeyKind::backspace};
      case VK_RETURN:
        return {KeyKind::enter};
      default:
        break;
    }
    // Unsigned, so that 0xE9 compares as 233 and counts as text; as a signed char it would be
    // negative and fall below 0x20.
    const auto byte = static_cast<unsigned char>(key.uChar.AsciiChar);
    if (byte == 3) {
      return {KeyKind::interrupt};
    }
    if (byte == 0) {
      continue;  // a shift key or another key without a character
    }
    return {byte < 0x20 ? KeyKind::other : KeyKind::text, static_cast<char>(byte)};
  }
  return {KeyKind::closed};
}
