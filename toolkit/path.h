#ifndef KELPIN_TOOLKIT_PATH_H_
#define KELPIN_TOOLKIT_PATH_H_

#include <functional>
#include <vector>

#include "toolkit/text.h"

// The portable path and command-line rules, the same on every platform; each takes the
// platform's style so that both are tested everywhere.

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

// Every token of a command line, token 0 (the program as started) first: tokens are separated
// by spaces only, a token that starts with a double quote runs to the next double quote (which
// ends the quoting, not the token), and a backslash escapes nothing. A lone pair of quotes is
// an empty token that still counts.
std::vector<TextStr> command_tokens(const TextStr& command_line);

// The folder part of path, up to and including its last separator; empty when it has none.
// Of token 0, it is the folder the program was started from.
TextStr folder_part(const TextStr& path, PathStyle style = kNativePathStyle);

// The path with "-kz" inserted before the first "." of its file-name part, or the empty text
// when the file-name part holds no "." (an invalid pathname).
TextStr output_path_for(const TextStr& path, PathStyle style = kNativePathStyle);

// The folder's path ending with a separator: as it is when it ends with one ("/"; on Windows
// also "\\" or a drive's ":"), else with the native one added.
TextStr with_separator(const TextStr& folder, PathStyle style = kNativePathStyle);

// The path of a database: base, then "database", the separator and name.
TextStr database_path(const TextStr& base, const TextStr& name);

// True for a folder that names where it starts: "/..." on POSIX; on Windows a drive's "C:\..."
// (or "C:/...") or a server's "\\server\...". Anything else (empty, ".", "sub", "\sub",
// "C:sub") is taken from the current folder or drive.
bool is_absolute_folder(const TextStr& folder, PathStyle style = kNativePathStyle);

// The program a child is started from: own_folder + program_name when is_program says it is one
// (own_folder ends with its separator, or is empty when unknown), else the first absolute folder
// of search_path that holds one. The entries of search_path are separated by ":" on POSIX and
// ";" on Windows, where an entry may stand in double quotes. The current folder is never
// searched, so an empty or relative entry is passed over. Empty when no folder holds one.
TextStr find_program(const TextStr& program_name, const TextStr& own_folder,
                     const TextStr& search_path, PathStyle style,
                     const std::function<bool(const TextStr& candidate)>& is_program);

// The name of a save's temporary file, in path's folder: "." program "-" process "-" serial.
// Distinct for each process and serial; its only "." is its first byte, so a batch never takes
// one for a source, whatever extensions it converts.
TextStr temporary_name(const TextStr& path, const char* program, unsigned long process,
                       unsigned long serial, PathStyle style = kNativePathStyle);

#endif  // KELPIN_TOOLKIT_PATH_H_
