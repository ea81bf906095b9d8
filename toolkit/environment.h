#ifndef KELPIN_TOOLKIT_ENVIRONMENT_H_
#define KELPIN_TOOLKIT_ENVIRONMENT_H_

// The platform services that the drivers call, one implementation per platform.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/text.h"

// True for an existing entry that is not a folder. No wildcards.
bool path_exists(const TextStr& path);

// The size in bytes of the regular file at path as the file system gives it now, or 0 when
// there is none or it cannot be looked at: a hint, as the file may change before it is read.
std::size_t regular_file_size(const TextStr& path);

// The bytes of a loaded file, in storage that is not cleared before the read fills it.
class FileBytes {
 public:
  FileBytes() = default;
  // padded: kTextPadding zero bytes follow the size bytes in the storage.
  FileBytes(std::unique_ptr<char[]> data, std::size_t size, std::size_t capacity,
            bool padded = false)
      : data_(std::move(data)), size_(size), capacity_(capacity), padded_(padded) {}
  // No bytes, in storage of capacity bytes made now, by this thread, for load_file to read a
  // file of fewer bytes into: a read made in another thread then fills the memory of this
  // one's heap (on Linux, the main thread's heap takes huge pages, another thread's does not).
  static FileBytes room(std::size_t capacity) {
    return FileBytes(std::unique_ptr<char[]>(new char[capacity]), 0, capacity);
  }
  // The storage that load_file reads a file of size bytes into without growing it: the file,
  // one byte more to see its end, and the padding.
  static std::size_t storage_for(std::size_t size) { return size + 1 + kTextPadding; }
  std::string_view view() const { return std::string_view(data_.get(), size_); }
  std::size_t size() const { return size_; }
  // kTextPadding zero bytes follow view() in the storage: always after load_file.
  bool padded() const { return padded_; }
  // The bytes its storage holds.
  std::size_t capacity() const { return capacity_; }
  // Its storage, given up: it holds no bytes afterwards.
  std::unique_ptr<char[]> take_storage() {
    size_ = 0;
    capacity_ = 0;
    padded_ = false;
    return std::move(data_);
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool padded_ = false;
};

// Reads the whole file into contents, into the storage it holds where that has room for it
// (see FileBytes::storage_for), else into new storage; its bytes are then padded. False when it
// cannot be opened or read, or is not a regular file; never creates a file and never blocks on a
// FIFO.
bool load_file(const TextStr& path, FileBytes& contents);

// The same, into a text.
bool load_file(const TextStr& path, TextStr& contents);

// Makes the folder unless it exists; true when it exists afterwards.
bool make_folder(const TextStr& path);

// Writes contents to path through a temporary file in the same folder that is renamed over
// path only when every byte was written, flushed and closed; keeps an earlier file's permission
// bits. On failure the temporary file is removed, an earlier file at path is left as it was,
// and false is returned. A signal (POSIX: SIGINT, SIGTERM, SIGHUP, SIGQUIT) or console event
// (Windows: Ctrl-C, Ctrl-Break, close) that ends the program during the save removes the
// temporary file first (on POSIX, a signal that was ignored stays ignored).
bool save_file(std::string_view contents, const TextStr& path);

// Writes what produce puts into the sink, as save_file writes its contents: the bytes go to the
// temporary file in chunks through a reused buffer (or straight from where they are, for
// stable bytes), so the result is never held in memory as a whole.
using Producer = std::function<void(TextSink& sink)>;
bool save_file_with(const TextStr& path, const Producer& produce);

// The two halves of a save, for a result that another process writes first (tansel's handoff
// to kelpin). create_temporary_beside makes an empty file in path's folder, with a name of its
// own, and gives its name.
bool create_temporary_beside(const TextStr& path, TextStr& temporary);

// Truncates the existing regular file at path and writes what produce puts into the sink,
// without waiting for the disk (no fsync): only for a file that is then published (or removed).
bool overwrite_unsynced(const TextStr& path, const Producer& produce);

// Gives the file temporary (in path's folder) the permission bits save_file would, waits until
// it is on the disk and renames it over path. On failure temporary is removed and false
// returned; path is left as it was.
bool publish_file(const TextStr& temporary, const TextStr& path);

// Removes a file; best effort.
void remove_file(const TextStr& path);

// A regular file that another process may still be writing (kelpin's result, which tansel
// converts as kelpin writes it), read in order as it grows.
class GrowingFile {
 public:
  GrowingFile() = default;
  ~GrowingFile();
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;

  // False when the file cannot be opened or is not a regular file.
  bool open(const TextStr& path);
  // Reads up to room bytes: the count read, 0 at its present end, or -1 on a failure.
  long long read(char* where, std::size_t room);

 private:
#ifdef _WIN32
  void* file_ = nullptr;
#else
  int file_ = -1;
#endif
  bool open_ = false;
};

// Writes the bytes to standard output at once. A closed console is not an error: the
// programs' product is the file, the console only reports.
void console_write(std::string_view text);

// Writes kConsoleEol.
void console_newline();

// Writes the bytes, then kConsoleEol, in one write.
void console_line(std::string_view text);

// Writes the bytes to standard error at once; failures are ignored as for console_write.
void error_write(std::string_view text);

// Writes the bytes, then kConsoleEol, to standard error in one write.
void error_line(std::string_view text);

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

// The processors this program may run on (std::thread::hardware_concurrency, at least 1),
// asked of the system once: each ask reads a file of the system's on Linux.
unsigned processor_count();

struct ChildProcess;  // per platform

// A child program, started when this is made: program_name with the given arguments
// (arguments[0] is what the child sees as its own name), from the calling thread, without any
// shell, sharing the console, environment and current folder. The program is the one in this
// executable's own folder, else the first in an absolute folder of the search path; never one
// in the current folder. The caller may work while it runs; its end is waited for by wait,
// from any one thread, or else when this is destroyed.
class ChildRun {
 public:
  ChildRun(const TextStr& program_name, const std::vector<TextStr>& arguments);
  ~ChildRun();
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // not_started at once when the child could not be started; else, once it has ended, how.
  // The second call gives what the first did.
  ChildStatus wait();

  // True once the child has ended (or when it was never started or is waited for already),
  // waiting up to the time for that: it wakes as the child ends. The child is left for wait.
  bool ended_within(std::chrono::microseconds time);

 private:
  ChildProcess* child_;  // null when not started, or once waited for
  ChildStatus status_ = ChildStatus::not_started;
};

// A program's main procedure: given the command line's tokens (token 0 is the program as
// started), returns the exit code.
using MainProcedure = int (*)(const std::vector<TextStr>& arguments);

// Start-up and exit around a program's main procedure: splits the command line (argv on POSIX,
// the process's command line on Windows), makes memory exhaustion end the process through
// fail_out_of_memory, and returns main_procedure's result as the exit code. own_name is the
// program's name in lower case.
int run_program(const char* own_name, int argc, char** argv, MainProcedure main_procedure);

#endif  // KELPIN_TOOLKIT_ENVIRONMENT_H_
