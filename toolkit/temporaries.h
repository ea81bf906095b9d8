#ifndef KELPIN_TOOLKIT_TEMPORARIES_H_
#define KELPIN_TOOLKIT_TEMPORARIES_H_

// The temporary files of the saves under way, for the cleanups that end the process: an ending
// signal (POSIX: SIGINT, SIGTERM, SIGHUP, SIGQUIT), a console event (Windows: Ctrl-C,
// Ctrl-Break, close, log-off, shut-down) and memory exhaustion. Each save enters its own file and
// leaves it once the file is renamed or removed, so any number of saves, in any threads, can be
// under way at once.
//
// What is safe: a sweep reads only lock-free atomics and calls only the system's file removal
// (unlink, DeleteFileA), never allocating or locking, so a signal handler may run it in any
// thread at any moment. An entry is busy while its owner creates, renames or removes the file;
// a sweep waits for that one system call, which is why an owner holds the ending signals in its
// own thread (EndingSignalHold) while its entry is busy: a handler run in that thread would wait
// for itself. A name's storage is reused only after its entry is free, and an entry becomes free
// only when no sweep can be reading it.

#include "toolkit/text.h"

#ifndef _WIN32
#include <signal.h>
#endif

struct TemporaryEntry;

// Keeps the ending signals from this thread while it lives (POSIX; nothing on Windows); they are
// delivered when it ends.
class EndingSignalHold {
 public:
  EndingSignalHold();
  ~EndingSignalHold();
  EndingSignalHold(const EndingSignalHold&) = delete;
  EndingSignalHold& operator=(const EndingSignalHold&) = delete;

 private:
#ifndef _WIN32
  sigset_t previous_;
#endif
};

// Enters name, busy, before its file is created; the caller holds the ending signals until
// settle_temporary. The first call installs the sweeping handlers (POSIX: over each ending signal
// whose action is the default; one that is ignored or caught by the program is left so).
TemporaryEntry* enter_temporary(const TextStr& name);

// After the creation: the entry is live when the file was made, else it is left.
void settle_temporary(TemporaryEntry* entry, bool made);

// The entry of a live name of this process, else null.
TemporaryEntry* find_temporary(const TextStr& name);

// Makes a live entry busy for its rename or removal, the ending signals held by the caller; false
// when a sweep has removed the file (Windows, where the process may go on after one).
bool take_temporary(TemporaryEntry* entry);

// Drops an entry that was taken, or that take_temporary found swept.
void leave_temporary(TemporaryEntry* entry);

// Removes the file of every live entry, after waiting for the busy ones.
void sweep_temporaries();

// Per platform: installs the sweeping handlers; called once.
void install_sweep_handlers();

// Per platform: removes a file from a sweep (async-signal-safe); failures are ignored.
void erase_swept_file(const char* name);

#endif  // KELPIN_TOOLKIT_TEMPORARIES_H_
