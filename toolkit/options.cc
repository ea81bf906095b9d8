/*
 * Turns a command line into Settings in two passes, and prints the matching help from the same
 * table. The first pass sorts the tokens into paths and pairs of a table row and its value,
 * without judging the values. The second walks the program's rows in table order and hands the
 * last value given for each to that row's store function. The order of the rows therefore decides
 * which refused value is reported and which of two options that share a field wins. Conflicts
 * between options are looked for last, once the fields are filled.
 */
#include "toolkit/options.h"

#include <algorithm>

namespace {

// Stores a value into its field; false when the value is refused. A flag's value is empty.
using Store = bool (*)(const TextStr& value, Settings& settings);

// An option whose help differs between the programs has two rows of the same name, one for each,
// as "--check" and "--test" do. A row marked both would hide a later row of that name, since the
// first match is taken.
enum class TakenBy { kelpin, tansel, both };

struct OptionRow {
  const char* name;
  const char* alias;       // or nullptr
  // Also decides the parsing: a row with a value name takes the next token when no "=" is given,
  // while a row without one refuses "=".
  const char* value_name;  // nullptr for an option without a value
  const char* help;        // nullptr: not in the help
  TakenBy taken_by;
  Store store;
  // Must be set for each store function that can return false, because parse_settings joins it to
  // the message without a test for null.
  const char* needs;    // what a refused value should have been; nullptr when none is refused
  bool counted = true;  // counts for Settings::any_option
};

// The field is a template argument, so each flag gets a plain function that fits the Store
// pointer.
template <bool Settings::*field>
bool set_flag(const TextStr&, Settings& settings) {
  settings.*field = true;
  return true;
}

template <std::optional<TextStr> Settings::*field>
bool set_text(const TextStr& value, Settings& settings) {
  settings.*field = value;
  return true;
}

// Shares line_ends with set_crlf. The rows are stored in table order, so with both options given
// "--crlf" wins, wherever it stands on the command line.
bool set_lf(const TextStr&, Settings& settings) {
  settings.line_ends = LineEnds::lf;
  return true;
}

bool set_crlf(const TextStr&, Settings& settings) {
  settings.line_ends = LineEnds::crlf;
  return true;
}

bool set_backup(const TextStr& value, Settings& settings) {
  settings.backup = value;
  return true;
}

// Its row comes after that of "--backup", so it clears the suffix even when "--backup" is given
// later on the command line.
bool set_no_backup(const TextStr&, Settings& settings) {
  settings.backup.clear();
  return true;
}

bool set_jobs(const TextStr& value, Settings& settings) {
  // At most four digits keep std::stoul from throwing or overflowing. The digit test also refuses
  // the sign or leading blank that std::stoul would accept, as in "+4" or " 4".
  if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != TextStr::npos) {
    return false;
  }
  const auto jobs = static_cast<unsigned>(std::stoul(value));
  // Leading zeros are fine, so "0001" gives 1, but "0000" passes the digit test and is refused
  // here.
  if (jobs == 0) {
    return false;
  }
  settings.jobs = jobs;
  return true;
}

bool set_extensions(const TextStr& value, Settings& settings) {
  // Collected apart from the settings, so that a refused list leaves the default in place.
  std::vector<TextStr> extensions;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    const std::size_t end = comma == TextStr::npos ? value.size() : comma;
    // One leading dot is dropped. In ".bas,.inc" the first item runs from 1 to 4 and gives "bas",
    // the second from 6 to 9 and gives "inc". The test of start against end keeps an empty item
    // from being looked into.
    const std::size_t begin = start < end && value[start] == '.' ? start + 1 : start;  // ".bas"
    // Refuses an empty item, be it between two commas, at either end of the list or a lone dot.
    // For "bas," the last round starts at 4, the size of the value, and ends there too.
    if (end == begin) {
      return false;
    }
    extensions.push_back(value.substr(begin, end - begin));
    if (comma == TextStr::npos) {
      break;
    }
    start = comma + 1;
  }
  settings.extensions = std::move(extensions);
  return true;
}

// In help order; values are checked in this order too.
const OptionRow kRows[] = {
    {"--help", "-h", nullptr, "show this help and exit", TakenBy::both, set_flag<&Settings::help>,
     nullptr},
    {"--version", nullptr, nullptr, "show the version and exit", TakenBy::both,
     set_flag<&Settings::version>, nullptr},
    {"--diff", nullptr, nullptr, "save nothing; print a unified diff from the source to the result",
     TakenBy::both, set_flag<&Settings::diff>, nullptr},
    {"--stats", nullptr, nullptr, "after the run, list each entry's hits by step", TakenBy::both,
     set_flag<&Settings::stats>, nullptr},
    {"--report", nullptr, "FILE", "write the figures as JSON to FILE (\"-\": standard output)",
     TakenBy::both, set_text<&Settings::report>, nullptr},
    {"--html", nullptr, "FILE",
     "write a page to review the run in a browser to FILE (\"-\": standard output)", TakenBy::both,
     set_text<&Settings::html>, nullptr},
    {"--sarif", nullptr, "FILE",
     "write the review warnings as SARIF 2.1.0 to FILE (\"-\": standard output)", TakenBy::both,
     set_text<&Settings::sarif>, nullptr},
    {"--check", nullptr, nullptr,
     "check the databases for the tag (kelpin --check <lang>) and exit", TakenBy::kelpin,
     set_flag<&Settings::check>, nullptr},
    {"--check", nullptr, nullptr, "check the four databases a run would use and exit",
     TakenBy::tansel, set_flag<&Settings::check>, nullptr},
    {"--lf", nullptr, nullptr, "lines end at LF or CR LF, and are written back with LF",
     TakenBy::both, set_lf, nullptr},
    {"--crlf", nullptr, nullptr, "lines end at CR LF only, whatever line ends a file has",
     TakenBy::both, set_crlf, nullptr},
    {"--quiet", "-q", nullptr, "print no review warnings (they stay in the report)", TakenBy::both,
     set_flag<&Settings::quiet>, nullptr},
    {"--database", nullptr, "DIR",
     "the folder of the rule databases (default: database/ beside the program, else in the "
     "current folder)",
     TakenBy::both, set_text<&Settings::database>, nullptr},
    {"--interactive", nullptr, nullptr,
     "ask about each changed line before saving (standard input must be a terminal)", TakenBy::both,
     set_flag<&Settings::interactive>, nullptr},
    {"--annotate", nullptr, nullptr,
     "end each warned line of the result with a note (' kelpin: KIND: ...), old notes replaced",
     TakenBy::both, set_flag<&Settings::annotate>, nullptr},
    {"--test", nullptr, nullptr,
     "run the rule tests in database/tests/<lang>/ (kelpin --test <lang>) and exit",
     TakenBy::kelpin, set_flag<&Settings::test>, nullptr},
    {"--test", nullptr, nullptr, "run the rule tests in database/tests/ and exit", TakenBy::tansel,
     set_flag<&Settings::test>, nullptr},
    {"--accept", nullptr, nullptr, "with --test: write the actual results as the expected ones",
     TakenBy::both, set_flag<&Settings::accept>, nullptr},
    {"--fail-on-warning", nullptr, nullptr,
     "save as usual, but exit with 1 when a review warning was given", TakenBy::both,
     set_flag<&Settings::fail_on_warning>, nullptr},
    // tansel's own use of kelpin: not in the help.
    {"--handoff", nullptr, "FILE", nullptr, TakenBy::kelpin, set_text<&Settings::handoff>, nullptr},
    {"--handoff-record", nullptr, "FILE", nullptr, TakenBy::kelpin,
     set_text<&Settings::handoff_record>, nullptr},
    {"--init", nullptr, nullptr,
     "write the starter databases and a rule test into database/ and exit", TakenBy::tansel,
     set_flag<&Settings::init>, nullptr},
    {"--batch", nullptr, nullptr,
     "convert every PATH, files and folders (any other option does it too)", TakenBy::tansel,
     set_flag<&Settings::batch>, nullptr},
    {"--jobs", "-j", "N",
     "tansel: files converted at once; kelpin: threads for a large file (default: the number of "
     "cores, for kelpin at most 8)",
     TakenBy::both, set_jobs, "a whole number from 1 to 9999"},
    {"--ext", nullptr, "LIST",
     "extensions of the files taken from folders, comma separated (default: bas)", TakenBy::tansel,
     set_extensions, "extensions separated by commas"},
    {"--in-place", nullptr, nullptr, "write each result over its source, not to -kz",
     TakenBy::tansel, set_flag<&Settings::in_place>, nullptr},
    {"--backup", nullptr, "SUFFIX",
     "with --in-place: keep each original changed as NAME + SUFFIX (default: .bak)",
     TakenBy::tansel, set_backup, nullptr},
    {"--no-backup", nullptr, nullptr, "with --in-place: keep no original", TakenBy::tansel,
     set_no_backup, nullptr},
    {"--wait", nullptr, nullptr, "wait for a key before ending", TakenBy::tansel,
     set_flag<&Settings::wait>, nullptr, false},
};

bool taken_by(const OptionRow& row, Program program) {
  // For a row of one program, two truth values are compared: a tansel row matches tansel because
  // both sides are false.
  return row.taken_by == TakenBy::both ||
         (row.taken_by == TakenBy::kelpin) == (program == Program::kelpin);
}

std::vector<const OptionRow*> rows_of(Program program) {
  std::vector<const OptionRow*> rows;
  for (const OptionRow& row : kRows) {
    if (taken_by(row, program)) {
      // The pointers lead into the static table, so they outlive the list, and parse_settings can
      // tell options apart by comparing them.
      rows.push_back(&row);
    }
  }
  return rows;
}

// A token read as an option: its row and its value (empty for a flag).
struct Given {
  const OptionRow* row;
  TextStr value;
};

// Reads the option that token (at tokens[at]) is, moving at past a value given apart; false
// with the error set when it is malformed, or nothing (row null) when it is no option.
bool read_option(const std::vector<const OptionRow*>& rows, const std::vector<TextStr>& tokens,
                 std::size_t& at, Given& given, TextStr& error) {
  // Stays bound to the option as written when at moves on to its value.
  const TextStr& token = tokens[at];
  given = {nullptr, TextStr()};
  for (const OptionRow* row : rows) {
    const bool takes_value = row->value_name != nullptr;
    const TextStr name = row->name;
    const TextStr alias = row->alias != nullptr ? row->alias : "";
    if (token == name || (!alias.empty() && token == alias)) {
      given.row = row;
      if (takes_value) {
        // The next token is taken whatever it looks like: "--report --diff" writes the report to a
        // file named "--diff". Only the end of the tokens is an error here.
        if (at + 1 >= tokens.size()) {
          error = "option '" + token + "' needs a value";
          return false;
        }
        given.value = tokens[++at];
      }
    } else if (token.compare(0, name.size() + 1, name + "=") == 0) {
      // The "=" was part of the comparison, so "--handoff-record=x" is not mistaken for
      // "--handoff". For "--report=r.json", nine characters are compared and the value starts at
      // 9.
      if (!takes_value) {
        error = "option '" + name + "' takes no value";
        return false;
      }
      given = {row, token.substr(name.size() + 1)};
    } else if (takes_value && alias.size() == 2 && token.size() > 2 &&
               token.compare(0, 2, alias) == 0) {
      // Only an alias that takes a value can be joined to it, so "-qh" is no option. "-j=4" comes
      // here as well and yields "=4", which set_jobs refuses.
      given = {row, token.substr(2)};  // "-j4"
    } else {
      continue;
    }
    // Checked once for the three spellings, so the message has the row's full name even where the
    // alias was typed.
    if (takes_value && given.value.empty()) {
      error = "option '" + name + "' needs a value that is not empty";
      return false;
    }
    return true;
  }
  // No row matched, which is not yet an error: the caller still has to ask whether the token names
  // a file.
  return true;
}

// Options that would write to the same place, or that ask for opposite things.
TextStr conflict_of(const Settings& settings) {
  // Filled in a fixed order, so the message does not depend on the order of the command line. With
  // more than two entries, only the first two are named.
  std::vector<TextStr> to_output;
  if (settings.diff) {
    to_output.push_back("--diff");
  }
  if (settings.report && *settings.report == "-") {
    to_output.push_back("--report -");
  }
  if (settings.html && *settings.html == "-") {
    to_output.push_back("--html -");
  }
  if (settings.sarif && *settings.sarif == "-") {
    to_output.push_back("--sarif -");
  }
  if (to_output.size() > 1) {
    return "options '" + to_output[0] + "' and '" + to_output[1] +
           "' both write to standard output";
  }
  if (settings.accept && !settings.test) {
    return "option '--accept' needs '--test'";
  }
  return TextStr();
}

}  // namespace

ParsedSettings parse_settings(const std::vector<TextStr>& tokens, std::size_t first,
                              Program program,
                              const std::function<bool(const TextStr&)>& names_a_file) {
  // After an error the settings are only partly filled: an error in the first pass leaves just the
  // paths read so far, so a caller has to look at the error first.
  const std::vector<const OptionRow*> rows = rows_of(program);
  ParsedSettings result;
  Settings& settings = result.settings;
  std::vector<Given> given;
  bool options_end = false;
  for (std::size_t at = first; at < tokens.size(); ++at) {
    const TextStr& token = tokens[at];
    // An empty token and a lone "-" are paths. The size is tested before the first character is
    // read.
    if (options_end || token.size() < 2 || token[0] != '-') {
      settings.paths.push_back(token);
      continue;
    }
    if (token == "--") {
      options_end = true;
      continue;
    }
    Given option;
    // Moves at forward when the value is a token of its own, so that the loop does not read that
    // value again as an option or a path.
    if (!read_option(rows, tokens, at, option, result.error)) {
      return result;
    }
    if (option.row != nullptr) {
      given.push_back(std::move(option));
    } else if (names_a_file(token)) {
      // Asked only after the options, so a file whose name is also an option can be given only
      // after "--".
      settings.paths.push_back(token);
    } else {
      result.error = "unknown option '" + token + "'";
      return result;
    }
  }
  for (const OptionRow* row : rows) {
    // Searching from the back finds the last use, and earlier values are not checked at all:
    // "--jobs x --jobs 2" is accepted as 2.
    auto last = std::find_if(given.rbegin(), given.rend(),
                             [&](const Given& option) { return option.row == row; });
    if (last != given.rend() && !row->store(last->value, settings)) {
      result.error =
          "option '" + TextStr(row->name) + "' needs " + row->needs + ", not '" + last->value + "'";
      return result;
    }
  }
  // Counts what was given, not what changed, so "--ext bas" sets it although it repeats the
  // default.
  settings.any_option = std::any_of(given.begin(), given.end(),
                                    [](const Given& option) { return option.row->counted; });
  result.error = conflict_of(settings);
  return result;
}

TextStr settings_help(Program program) {
  std::vector<const OptionRow*> shown;
  for (const OptionRow* row : rows_of(program)) {
    if (row->help != nullptr) {
      shown.push_back(row);
    }
  }
  std::vector<TextStr> left;
  std::size_t width = 0;
  for (const OptionRow* row : shown) {
    // Four blanks take the place of "-h, ", which lines up the long names.
    TextStr text = row->alias != nullptr ? TextStr(row->alias) + ", " : TextStr("    ");
    text += row->name;
    if (row->value_name != nullptr) {
      text += TextStr(" ") + row->value_name;
    }
    width = std::max(width, text.size());
    left.push_back(std::move(text));
  }
  TextStr help;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // The width is the longest left part, so the subtraction cannot wrap. For kelpin that is 21,
    // from "--fail-on-warning" and its four blanks; "-h, --help" has 10 characters and gets 13
    // blanks.
    help +=
        "  " + left[i] + TextStr(width - left[i].size() + 2, ' ') + shown[i]->help + kConsoleEol;
  }
  return help;
}
