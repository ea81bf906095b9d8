#ifndef KELPIN_TOOLKIT_ENVIRONMENT_PLATFORM_H_
#define KELPIN_TOOLKIT_ENVIRONMENT_PLATFORM_H_

// What environment.cc needs from each platform file, and what the platform files share. Not
// for the drivers: they use environment.h.

#include <cstddef>
#include <string_view>
#include <vector>

#include "text.h"

// A path the system can take: not empty, and no NUL byte inside, which would cut it short.
inline bool usable_path(const TextStr& path) {
  return !path.empty() && path.find('\0') == TextStr::npos;
}

// The program's name in lower case, as given to run_program ("" before it).
const char* own_program_name();

// Reads a whole file into contents through read_some(where, room), which returns the number of
// bytes it read, 0 at the end of the file, or -1 on a failure. The size the file system reports
// is a hint only: a file that changes while it is read is read to its end.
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

// Per platform: the process set-up before the main procedure runs; false when the process
// cannot run safely.
bool prepare_process();

// Per platform: the command line's tokens, token 0 first.
std::vector<TextStr> process_arguments(int argc, char** argv);

// Per platform: load_file for a usable path.
bool read_regular_file(const TextStr& path, TextStr& contents);

// Per platform: save_file for a usable path.
bool replace_file(std::string_view contents, const TextStr& path);

#endif  // KELPIN_TOOLKIT_ENVIRONMENT_PLATFORM_H_
