#ifndef KELPIN_TOOLKIT_ENVIRONMENT_H_
#define KELPIN_TOOLKIT_ENVIRONMENT_H_

// The platform services that the drivers call, one implementation per platform.

#include <string_view>
#include <vector>

#include "text.h"

// True for an existing entry that is not a folder. No wildcards.
bool path_exists(const TextStr& path);

// Reads the whole file into contents. False when it cannot be opened or read, or is not a
// regular file; never creates a file and never blocks on a FIFO.
bool load_file(const TextStr& path, TextStr& contents);

// Reads a rule database: its lines (split at CR LF), in file order. False as for load_file.
bool load_entries(const TextStr& path, std::vector<TextStr>& entries);

// Writes contents to path through a temporary file in the same folder that is renamed over
// path only when every byte was written, flushed and closed; keeps an earlier file's permission
// bits. On failure the temporary file is removed, an earlier file at path is left as it was,
// and false is returned.
bool save_file(std::string_view contents, const TextStr& path);

// Writes the bytes to standard output at once. A closed console is not an error: the
// programs' product is the file, the console only reports.
void console_write(std::string_view text);

// Writes the bytes to standard error at once; a closed one is not an error either.
void error_write(std::string_view text);

// Writes CR LF, on every platform.
void console_newline();

// Writes the bytes, then CR LF.
void console_line(std::string_view text);

// Reports "Insufficient memory" and ends the process with exit code 3.
[[noreturn]] void fail_out_of_memory();

// Sets the console window title when standard output is a console.
void set_console_title(const TextStr& title);

// Writes "Press a key to continue..." and waits for one key when standard input is a console
// (input typed before the prompt is discarded); otherwise returns at once. Ends the line.
void wait_for_key();

enum class ChildStatus {
  not_started,  // no such program could be found or started
  failed,       // it ran and ended with a non-zero exit code or a signal
  succeeded,    // it ran and ended with exit code 0
};

// Runs program_name with the given arguments (arguments[0] is what the child sees as its own
// name) without any shell, sharing the console, environment and current folder, and waits for
// it to end. The program is the one in this executable's own folder, else the first in an
// absolute folder of the search path; never one in the current folder.
ChildStatus run_child(const TextStr& program_name, const std::vector<TextStr>& arguments);

// A program's main procedure: given the command line's tokens (token 0 is the program as
// started), returns the exit code.
using MainProcedure = int (*)(const std::vector<TextStr>& arguments);

// Start-up and exit around a program's main procedure: splits the command line (argv on POSIX,
// the process's command line on Windows), makes memory exhaustion end the process through
// fail_out_of_memory, and returns main_procedure's result as the exit code. own_name is the
// program's name in lower case.
int run_program(const char* own_name, int argc, char** argv, MainProcedure main_procedure);

#endif  // KELPIN_TOOLKIT_ENVIRONMENT_H_
