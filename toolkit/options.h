#ifndef KELPIN_TOOLKIT_OPTIONS_H_
#define KELPIN_TOOLKIT_OPTIONS_H_

// The programs' option convention: options come before the positional arguments; a token is
// an option when it is exactly one of the known names, or NAME=VALUE for an option that takes
// a value ("--report FILE" and "--report=FILE" both work); "--" ends the options. Any other
// token starts the positional arguments, so a run without options reads as it always did.

#include <optional>
#include <string>
#include <vector>

#include "toolkit/line_ends.h"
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

// Parses tokens[first..]: the options before the positional arguments.
ParsedOptions parse_options(const std::vector<TextStr>& tokens, std::size_t first,
                            const std::vector<KnownOption>& options);

// The options' help, one line each: "  -h, --help      show this help".
TextStr options_help(const std::vector<KnownOption>& options);

enum class Program { kelpin, tansel };

// Every option of both programs, one field each; an option the program does not take keeps
// its default. Adding an option is a field here and a row in the table of options.cc.
struct Settings {
  bool help = false;
  bool version = false;
  bool diff = false;
  bool stats = false;
  std::optional<TextStr> report;  // "-": standard output
  std::optional<TextStr> html;    // "-": standard output
  bool check = false;
  LineEnds line_ends = LineEnds::crlf;  // lf with --lf
  bool quiet = false;
  bool interactive = false;
  std::optional<TextStr> handoff;             // kelpin only
  std::optional<TextStr> handoff_record;      // kelpin only, with handoff
  bool init = false;                          // tansel only
  bool batch = false;                         // tansel only
  std::optional<unsigned> jobs;               // tansel only: 1 to 9999; unset, the caller's default
  std::vector<TextStr> extensions = {"bas"};  // tansel only: without the ".", none empty
  bool in_place = false;                      // tansel only

  std::vector<TextStr> paths;  // every token after the options
  bool any_option = false;     // some option was given ("--" alone is none): tansel's batch mode
};

struct ParsedSettings {
  Settings settings;
  TextStr error;  // what is wrong, without the program's name; empty when all is well
};

// Reads tokens[first..] by the convention above, with the options the program takes; any
// other token starts the paths. Where an option is given more than once, its last value
// counts. A malformed option is reported before a value that is refused.
ParsedSettings parse_settings(const std::vector<TextStr>& tokens, std::size_t first,
                              Program program);

// The help of the options the program takes, one aligned line each, without the usage lines.
TextStr settings_help(Program program);

#endif  // KELPIN_TOOLKIT_OPTIONS_H_
