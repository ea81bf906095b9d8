#ifndef KELPIN_TOOLKIT_OPTIONS_H_
#define KELPIN_TOOLKIT_OPTIONS_H_

// The programs' option convention: options come before the positional arguments; a token is
// an option when it is exactly one of the known names, or NAME=VALUE for an option that takes
// a value ("--report FILE" and "--report=FILE" both work); "--" ends the options. Any other
// token starts the positional arguments, so a run without options reads as it always did.

#include <string>
#include <vector>

#include "toolkit/text.h"

struct KnownOption {
  const char* name;   // "--report"
  const char* alias;  // "-r", or nullptr
  bool takes_value;
  const char* value_name;  // shown in the help: "FILE"
  const char* help;        // one line
};

struct ParsedOptions {
  struct Given {
    std::string name;  // the option's name, also when its alias was written
    TextStr value;     // empty for an option without a value
  };
  std::vector<Given> given;          // in command-line order
  std::vector<TextStr> positionals;  // every token after the options
  TextStr error;                     // what is wrong, when an option is malformed

  bool any() const { return !given.empty(); }
  bool has(const std::string& name) const;
  // The value of the last occurrence of name, or nullptr.
  const TextStr* value(const std::string& name) const;
};

// The options both programs take: help, version, diff, stats, report, LF lines, quiet; check
// is described by each, with its own help line, and followed by the program's own options.
std::vector<KnownOption> conversion_options(const char* check_help,
                                            const std::vector<KnownOption>& own);

// Parses tokens[first..]: the options before the positional arguments.
ParsedOptions parse_options(const std::vector<TextStr>& tokens, std::size_t first,
                            const std::vector<KnownOption>& options);

// The options' help, one line each: "  -h, --help      show this help".
TextStr options_help(const std::vector<KnownOption>& options);

#endif  // KELPIN_TOOLKIT_OPTIONS_H_
