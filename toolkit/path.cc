/*
 * Splits command lines into tokens and takes paths apart as plain text, with no state kept between
 * calls. Nothing here touches the file system: find_program builds candidate paths and leaves the
 * question of what exists to the caller's is_program. The folder and file-name rules meet in
 * file_name_offset, which finds the cut: folder_part keeps what lies before it, output_path_for
 * searches after it, and temporary_name goes through folder_part.
 */
#include "toolkit/path.h"

std::vector<TextStr> command_tokens(const TextStr& command_line) {
  std::vector<TextStr> tokens;
  const std::size_t length = command_line.size();
  std::size_t at = 0;
  for (;;) {
    while (at < length && command_line[at] == ' ') {
      ++at;
    }
    if (at >= length) {
      return tokens;
    }
    TextStr token;
    if (command_line[at] == '"') {
      const std::size_t close = command_line.find('"', at + 1);
      const std::size_t stop = close == TextStr::npos ? length : close;
      token.assign(command_line, at + 1, stop - at - 1);
      at = close == TextStr::npos ? length : close + 1;
    }
    // Also reached after a closing quote: bytes up to the next space join the quoted part, so "a
    // b"c gives a bc. When a space follows at once, nothing is appended and an empty pair still
    // yields its token.
    const std::size_t space = command_line.find(' ', at);
    const std::size_t stop = space == TextStr::npos ? length : space;
    token.append(command_line, at, stop - at);
    at = stop;
    tokens.push_back(std::move(token));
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
  // Starting at the file name keeps a dot in a folder from matching: in src.old/prog.bas the
  // search starts at 8 and finds the dot at 12.
  const std::size_t dot = path.find('.', file_name_offset(path, style));
  if (dot == TextStr::npos) {
    return TextStr();
  }
  TextStr out = path;
  out.insert(dot, "-kz");
  return out;
}

TextStr with_separator(const TextStr& folder, PathStyle style) {
  // back() needs a non-empty text. The NUL matches no separator, so an empty folder becomes the
  // separator alone.
  const char last = folder.empty() ? '\0' : folder.back();
  const bool ends = last == '/' || (style == PathStyle::windows && (last == '\\' || last == ':'));
  return ends ? folder : folder + (style == PathStyle::windows ? "\\" : "/");
}

TextStr database_path(const TextStr& base, const TextStr& name) {
  return base + "database" + kFolderSeparator + name;
}

bool is_absolute_folder(const TextStr& folder, PathStyle style) {
  if (style == PathStyle::posix) {
    return !folder.empty() && folder[0] == '/';
  }
  const bool drive =
      folder.size() >= 3 &&
      ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
      folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
  // compare looks at no more than the text holds, so a folder of zero or one byte is simply
  // unequal here.
  return drive || folder.compare(0, 2, "\\\\") == 0;
}

TextStr find_program(const TextStr& program_name, const TextStr& own_folder,
                     const TextStr& search_path, PathStyle style,
                     const std::function<bool(const TextStr& candidate)>& is_program) {
  if (!own_folder.empty() && is_program(own_folder + program_name)) {
    return own_folder + program_name;
  }
  const bool windows = style == PathStyle::windows;
  const char list_separator = windows ? ';' : ':';
  std::size_t start = 0;
  while (start < search_path.size()) {
    std::size_t end = search_path.find(list_separator, start);
    if (end == TextStr::npos) {
      end = search_path.size();
    }
    TextStr folder = search_path.substr(start, end - start);
    if (windows && folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
      folder = folder.substr(1, folder.size() - 2);  // a quoted entry, as the command prompt
    }
    if (is_absolute_folder(folder, style)) {
      // An absolute folder is never empty, so back() is valid. An entry such as C:\a: still gets a
      // backslash, although is_separator accepts its colon on Windows.
      if (!is_separator(folder.back(), style) || folder.back() == ':') {
        folder += windows ? '\\' : '/';
      }
      if (is_program(folder + program_name)) {
        return folder + program_name;
      }
    }
    start = end + 1;
  }
  return TextStr();
}

TextStr temporary_name(const TextStr& path, const char* program, unsigned long process,
                       unsigned long serial, PathStyle style) {
  return folder_part(path, style) + "." + program + "-" + std::to_string(process) + "-" +
         std::to_string(serial);
}
