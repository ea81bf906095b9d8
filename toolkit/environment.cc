#include "environment.h"

#include <new>
#include <stdexcept>

TextStr command_token(const TextStr& command_line, TextPos n) {
  if (n < 0) {
    return TextStr();
  }
  const std::size_t length = command_line.size();
  std::size_t at = 0;
  for (TextPos k = 0;; ++k) {
    while (at < length && command_line[at] == ' ') {
      ++at;
    }
    if (at >= length) {
      return TextStr();
    }
    TextStr token;
    if (command_line[at] == '"') {
      const std::size_t close = command_line.find('"', at + 1);
      const std::size_t stop = close == TextStr::npos ? length : close;
      token.assign(command_line, at + 1, stop - at - 1);
      at = close == TextStr::npos ? length : close + 1;
    }
    const std::size_t space = command_line.find(' ', at);
    const std::size_t stop = space == TextStr::npos ? length : space;
    token.append(command_line, at, stop - at);
    at = stop;
    if (k == n) {
      return token;
    }
  }
}

namespace {

bool is_separator(char c, PathStyle style) {
  if (style == PathStyle::windows) {
    return c == '\\' || c == '/' || c == ':';
  }
  return c == '/';
}

// Offset of the file-name part: just after the last separator, or 0.
std::size_t file_name_offset(const TextStr& path, PathStyle style) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (is_separator(path[i - 1], style)) {
      return i;
    }
  }
  return 0;
}

}  // namespace

TextStr folder_part(const TextStr& path, PathStyle style) {
  return path.substr(0, file_name_offset(path, style));
}

TextStr output_path_for(const TextStr& path, PathStyle style) {
  const std::size_t dot = path.find('.', file_name_offset(path, style));
  if (dot == TextStr::npos) {
    return TextStr();
  }
  TextStr out = path;
  out.insert(dot, "-kz");
  return out;
}

namespace {

void out_of_memory_handler() {
  fail_out_of_memory();
}

}  // namespace

int run_guarded(int (*main_procedure)()) {
  std::set_new_handler(out_of_memory_handler);
  try {
    return main_procedure();
  } catch (const std::bad_alloc&) {
    fail_out_of_memory();
  } catch (const std::length_error&) {
    fail_out_of_memory();
  }
}
