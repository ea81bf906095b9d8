#ifndef KELPIN_TOOLKIT_ENVIRONMENT_H_
#define KELPIN_TOOLKIT_ENVIRONMENT_H_

#include <vector>

#include "text.h"

// Portable path and command-line rules, the same on every platform.

enum class PathStyle {
  posix,    // "/" separates folders
  windows,  // "\", "/" and a drive's ":" separate folders
};

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::windows;
inline constexpr char kFolderSeparator[] = "\\";
inline constexpr char kExecutableSuffix[] = ".exe";
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::posix;
inline constexpr char kFolderSeparator[] = "/";
inline constexpr char kExecutableSuffix[] = "";
#endif

// Token n of a command line: tokens are separated by spaces only, a token that starts with a
// double quote runs to the next double quote (which ends the quoting, not the token), and a
// backslash escapes nothing. Empty for a token that does not exist.
TextStr command_token(const TextStr& command_line, TextPos n);

// The folder part of path, up to and including its last separator; empty when it has none.
TextStr folder_part(const TextStr& path, PathStyle style = kNativePathStyle);

// The path with "-kz" inserted before the first "." of its file-name part, or the empty text
// when the file-name part holds no "." (an invalid pathname).
TextStr output_path_for(const TextStr& path, PathStyle style = kNativePathStyle);

// Reads a whole file into contents through read_some(where, room), which returns the number of
// bytes it read, 0 at the end of the file, or -1 on a failure. The size the file system reports
// is a hint only: a file that changes while it is read is read to its end. Shared by the
// platform layers.
template <class ReadSome>
bool read_to_end(std::size_t size_hint, ReadSome&& read_some, TextStr& contents) {
  std::size_t filled = 0;
  contents.resize(size_hint + 1);  // one byte more, to see the end without growing
  for (;;) {
    if (filled == contents.size()) {
      contents.resize(contents.size() + contents.size() / 2 + 65536);
    }
    const long long got = read_some(&contents[filled], contents.size() - filled);
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      contents.resize(filled);
      return true;
    }
    filled += static_cast<std::size_t>(got);
  }
}

// A path the system can take: not empty, and no NUL byte inside, which would cut it short.
inline bool usable_path(const TextStr& path) {
  return !path.empty() && path.find('\0') == TextStr::npos;
}

// Runs main_procedure with memory exhaustion ending the process through fail_out_of_memory,
// and returns its result. Called by each platform's run_program.
int run_guarded(int (*main_procedure)());

// Platform services, implemented once per platform.

// Token n of the process's command line (token 0 is the program as started); empty if none.
TextStr command_arg(TextPos n);

// The folder the program was started from, as written in token 0; empty for a bare name.
TextStr program_base();

// True for an existing entry that is not a folder. No wildcards.
bool path_exists(const TextStr& path);

// Reads the whole file. False when it cannot be opened or read, or is not a regular file;
// never creates a file and never blocks on a FIFO.
bool load_file(const TextStr& path, LineBuffer& buffer);

// Writes the buffer's contents to path through a temporary file in the same folder that is
// renamed over path only when every byte was written, flushed and closed. On failure the
// temporary file is removed, an earlier file at path is left as it was, and false is returned.
bool save_file(const LineBuffer& buffer, const TextStr& path);

// Writes the bytes to standard output at once. A closed console is not an error: the
// programs' product is the file, the console only reports.
void console_write(const TextStr& text);

// Writes CR LF, on every platform.
void console_newline();

// Writes the bytes, then CR LF.
inline void console_line(const TextStr& text) {
  console_write(text);
  console_newline();
}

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
// it to end. The program is the one in this executable's own folder, else the first on the
// search path.
ChildStatus run_child(const TextStr& program_name, const std::vector<TextStr>& arguments);

// Start-up and exit around a program's main procedure: records the arguments, makes memory
// exhaustion end the process through fail_out_of_memory, and returns main_procedure's result
// as the exit code. own_name is the program's name in lower case.
int run_program(const char* own_name, int argc, char** argv, int (*main_procedure)());

#endif  // KELPIN_TOOLKIT_ENVIRONMENT_H_
