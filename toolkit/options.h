#ifndef KELPIN_TOOLKIT_OPTIONS_H_
#define KELPIN_TOOLKIT_OPTIONS_H_

// The programs' command lines, read as command-line tools read them: options and paths in any
// order; "--report FILE", "--report=FILE", "-j4" and "-j 4" alike; "--" ends the options. A
// token that starts with "-" and is no option of the program is a path only when it names an
// existing file or folder.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/line_ends.h"
#include "toolkit/text.h"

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
  std::optional<TextStr> sarif;   // "-": standard output
  bool check = false;
  std::optional<LineEnds> line_ends;  // --lf or --crlf; unset: as each file's own tell
  bool quiet = false;
  std::optional<TextStr> database;  // the folder of the databases
  bool interactive = false;
  bool annotate = false;                  // a note at each warned line of the result
  bool test = false;                      // the rule tests
  bool accept = false;                    // with test: the actual results become the expected ones
  bool fail_on_warning = false;           // exit 1 when a review warning was given
  std::optional<TextStr> handoff;         // kelpin only
  std::optional<TextStr> handoff_record;  // kelpin only, with handoff
  bool init = false;                      // tansel only
  bool batch = false;                     // tansel only
  std::optional<unsigned> jobs;           // 1 to 9999; unset, the caller's default
  std::vector<TextStr> extensions = {"bas"};  // tansel only: without the ".", none empty
  bool in_place = false;                      // tansel only
  TextStr backup = ".bak";  // tansel only: the suffix of in-place originals; empty: none kept
  bool wait = false;        // tansel only: wait for a key at the end

  std::vector<TextStr> paths;  // every token that is not an option, in order
  bool any_option = false;     // an option other than --wait was given ("--" alone is none)
};

struct ParsedSettings {
  Settings settings;
  TextStr error;  // what is wrong, without the program's name; empty when all is well
};

// Reads tokens[first..] by the convention above, with the options the program takes;
// names_a_file tells whether a token names an existing file or folder. Where an option is
// given more than once, its last value counts. A malformed or unknown option is reported
// before a value that is refused, then options that cannot go together.
ParsedSettings parse_settings(const std::vector<TextStr>& tokens, std::size_t first,
                              Program program,
                              const std::function<bool(const TextStr&)>& names_a_file);

// The help of the options the program takes that are meant for people, one aligned line
// each, without the usage lines.
TextStr settings_help(Program program);

#endif  // KELPIN_TOOLKIT_OPTIONS_H_
