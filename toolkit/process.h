#ifndef KELPIN_TOOLKIT_PROCESS_H_
#define KELPIN_TOOLKIT_PROCESS_H_

// What process.cc needs from each platform's process file, and what the platform files share.
// Not for the drivers: they use environment.h and batch_io.h.

#include <chrono>
#include <vector>

#include "toolkit/environment.h"
#include "toolkit/text.h"

#ifndef _WIN32
#include <signal.h>

// The signals that end the program: a save removes its temporary file first, and the key wait
// puts the terminal back first.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The ending signals as a set.
sigset_t ending_signal_set();
#endif

// The program's name in lower case, as given to run_program ("" before it).
const char* own_program_name();

// This process's number.
unsigned long process_id();

// Per platform: the process set-up before the main procedure runs; false when the process
// cannot run safely.
bool prepare_process();

// Per platform: the command line's tokens, token 0 first.
std::vector<TextStr> process_arguments(int argc, char** argv);

// Per platform: the folder of the running executable, with its trailing separator; empty when
// it cannot be told.
TextStr own_folder();

// Per platform: the value of PATH, or the empty text when it is not set.
TextStr search_path();

// Per platform: true for a file that a child can be started from.
bool is_program_file(const TextStr& path);

// Per platform: starts the program found at program as ChildRun does; null when it cannot
// be started.
ChildProcess* start_child(const TextStr& program, const TextStr& program_name,
                          const std::vector<TextStr>& arguments);

// Per platform: true once the child has ended, waiting up to the time for that; leaves it for
// end_child.
bool child_ended_within(ChildProcess* child, std::chrono::microseconds time);

// Per platform: waits for the child's end, gives back what start_child set aside and frees it;
// failed or succeeded.
ChildStatus end_child(ChildProcess* child);

// Per platform: tells of memory exhaustion (POSIX: on standard error; Windows: a message box)
// and ends the process with exit code 3.
[[noreturn]] void end_out_of_memory();

#ifdef _WIN32
// True once watch_interrupts has run: Ctrl-C and Ctrl-Break then stop a batch, which saves
// what it has staged. (On POSIX the signals' own actions say so.)
bool interrupts_watched();
#endif

#endif  // KELPIN_TOOLKIT_PROCESS_H_
