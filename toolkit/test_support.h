#ifndef KELPIN_TOOLKIT_TEST_SUPPORT_H_
#define KELPIN_TOOLKIT_TEST_SUPPORT_H_

// Helpers for the end-to-end tests: scratch folders, whole-file I/O, folder snapshots, and
// running a built program with its console captured.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// What ends a line that the programs write to the console (not to a file they save).
#ifdef _WIN32
inline const std::string kEol = "\r\n";
#else
inline const std::string kEol = "\n";
#endif

// Console text written with CR LF line ends, as the programs print it here: every CR LF
// becomes kEol. Not for a diff, whose lines hold the file's own bytes.
inline std::string console(std::string text) {
  if (kEol != "\r\n") {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        continue;
      }
      out += text[i];
    }
    return out;
  }
  return text;
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
void make_dirs(const std::string& path);

// Writes folder/name, making the folders that name holds ("database/delete.rq").
void put_file(const std::string& folder, const std::string& name, const std::string& bytes);

// Every entry below folder by relative path: a file maps to its bytes, a folder to "<dir>",
// anything else to "<other>".
std::map<std::string, std::string> snapshot(const std::string& folder);

// Copies a program into folder (mode 0755) and returns the copy's path.
std::string copy_program(const std::string& program, const std::string& folder);

// A path given by the build, as the programs under test see it (on Windows, a host path
// becomes one on Wine's drive Z:).
std::string native_path(const std::string& path);

struct RunOptions {
  std::string cwd;
  std::string stdin_path;  // empty: the null device
  // Replaces PATH in the child's environment when set.
  bool set_path = false;
  std::string path_variable;
  // Runs as an unprivileged user when the tests run as root (see can_drop_privileges).
  bool unprivileged = false;
  // RLIMIT_FSIZE for the child, in bytes; 0 leaves the limit alone.
  long long file_size_limit = 0;
  // RLIMIT_AS for the child, in bytes; 0 leaves the limit alone.
  long long memory_limit = 0;
  // Standard output is a pipe whose reading end is already closed.
  bool broken_stdout = false;
  // Standard output is not open at all.
  bool closed_stdout = false;
};

struct RunResult {
  int exit_code = -1;  // the exit code, or 128 + the signal that ended the program
  std::string out;     // everything written to standard output
  std::string err;     // everything written to standard error
};

// Runs program with argv (argv[0] included) and waits for it. On Windows the arguments are
// joined into one command line, each one with a space in it quoted.
RunResult run(const std::string& program, const std::vector<std::string>& argv,
              const RunOptions& options);

#ifdef _WIN32
// Runs program with this exact command line (token 0 included).
RunResult run_command_line(const std::string& program, const std::string& command_line,
                           const RunOptions& options);
#endif

// Runs body in this process with standard output going to a file, and returns what it wrote.
std::string capture_stdout(const std::function<void()>& body);

// True when file permissions can keep a file from the programs under test: either the tests
// run as an ordinary user, or as root that can switch to an unprivileged user.
bool can_drop_privileges();

}  // namespace test_support

#endif  // KELPIN_TOOLKIT_TEST_SUPPORT_H_
