#include "toolkit/options.h"

#include <algorithm>

bool ParsedOptions::has(const std::string& name) const {
  return std::any_of(given.begin(), given.end(), [&](const Given& g) { return g.name == name; });
}

const TextStr* ParsedOptions::value(const std::string& name) const {
  for (auto g = given.rbegin(); g != given.rend(); ++g) {
    if (g->name == name) {
      return &g->value;
    }
  }
  return nullptr;
}

ParsedOptions parse_options(const std::vector<TextStr>& tokens, std::size_t first,
                            const std::vector<KnownOption>& options) {
  ParsedOptions parsed;
  std::size_t at = first;
  for (; at < tokens.size(); ++at) {
    const TextStr& token = tokens[at];
    if (token == "--") {
      ++at;
      break;
    }
    const KnownOption* known = nullptr;
    bool inline_value = false;
    for (const KnownOption& candidate : options) {
      if (token == candidate.name || (candidate.alias != nullptr && token == candidate.alias)) {
        known = &candidate;
        break;
      }
      const TextStr prefix = TextStr(candidate.name) + "=";
      if (candidate.takes_value && token.compare(0, prefix.size(), prefix) == 0) {
        known = &candidate;
        inline_value = true;
        break;
      }
    }
    if (known == nullptr) {
      break;  // the first positional argument
    }
    ParsedOptions::Given given{known->name, TextStr()};
    if (inline_value) {
      given.value = token.substr(token.find('=') + 1);
    } else if (known->takes_value) {
      if (at + 1 >= tokens.size()) {
        parsed.error = "option '" + token + "' needs a value";
        return parsed;
      }
      given.value = tokens[++at];
    }
    if (known->takes_value && given.value.empty()) {
      parsed.error = "option '" + TextStr(known->name) + "' needs a value that is not empty";
      return parsed;
    }
    parsed.given.push_back(std::move(given));
  }
  parsed.positionals.assign(
      tokens.begin() + static_cast<std::ptrdiff_t>(std::min(at, tokens.size())), tokens.end());
  return parsed;
}

TextStr options_help(const std::vector<KnownOption>& options) {
  std::vector<TextStr> left;
  std::size_t width = 0;
  for (const KnownOption& option : options) {
    TextStr text = option.alias != nullptr ? TextStr(option.alias) + ", " : TextStr("    ");
    text += option.name;
    if (option.takes_value) {
      text += TextStr(" ") + option.value_name;
    }
    width = std::max(width, text.size());
    left.push_back(std::move(text));
  }
  TextStr help;
  for (std::size_t i = 0; i < options.size(); ++i) {
    help += "  " + left[i] + TextStr(width - left[i].size() + 2, ' ') + options[i].help + "\r\n";
  }
  return help;
}

namespace {

// Stores a value into its field; false when the value is refused. A flag's value is empty.
using Store = bool (*)(const TextStr& value, Settings& settings);

enum class TakenBy { kelpin, tansel, both };

struct OptionRow {
  const char* name;
  const char* alias;       // or nullptr
  const char* value_name;  // nullptr for an option without a value
  const char* help;
  TakenBy taken_by;
  Store store;
  const char* needs;  // what a refused value should have been; nullptr when none is refused
};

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

bool set_lf(const TextStr&, Settings& settings) {
  settings.line_ends = LineEnds::lf;
  return true;
}

bool set_jobs(const TextStr& value, Settings& settings) {
  if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != TextStr::npos) {
    return false;
  }
  const auto jobs = static_cast<unsigned>(std::stoul(value));
  if (jobs == 0) {
    return false;
  }
  settings.jobs = jobs;
  return true;
}

bool set_extensions(const TextStr& value, Settings& settings) {
  std::vector<TextStr> extensions;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    const std::size_t end = comma == TextStr::npos ? value.size() : comma;
    if (end == start) {
      return false;
    }
    extensions.push_back(value.substr(start, end - start));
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
    {"--check", nullptr, nullptr,
     "check the databases for the tag (kelpin --check <lang>) and exit", TakenBy::kelpin,
     set_flag<&Settings::check>, nullptr},
    {"--check", nullptr, nullptr, "check the four databases a run would use and exit",
     TakenBy::tansel, set_flag<&Settings::check>, nullptr},
    {"--lf", nullptr, nullptr, "lines end at LF or CR LF, and are written back with LF",
     TakenBy::both, set_lf, nullptr},
    {"--quiet", "-q", nullptr, "print no review warnings (they stay in the report)", TakenBy::both,
     set_flag<&Settings::quiet>, nullptr},
    {"--interactive", nullptr, nullptr,
     "ask about each changed line before saving (standard input must be a terminal)", TakenBy::both,
     set_flag<&Settings::interactive>, nullptr},
    {"--handoff", nullptr, "FILE",
     "put the result into FILE, which exists, without waiting for the disk (tansel's use)",
     TakenBy::kelpin, set_text<&Settings::handoff>, nullptr},
    {"--handoff-record", nullptr, "FILE",
     "with --handoff: put what the steps did to the lines into FILE, which exists", TakenBy::kelpin,
     set_text<&Settings::handoff_record>, nullptr},
    {"--init", nullptr, nullptr, "write the starter databases into database/ and exit",
     TakenBy::tansel, set_flag<&Settings::init>, nullptr},
    {"--batch", nullptr, nullptr,
     "convert every PATH, files and folders (any other option does it too)", TakenBy::tansel,
     set_flag<&Settings::batch>, nullptr},
    {"--jobs", "-j", "N", "files converted at once (default: the number of cores)", TakenBy::tansel,
     set_jobs, "a whole number from 1 to 9999"},
    {"--ext", nullptr, "LIST",
     "extensions of the files taken from folders, comma separated (default: bas)", TakenBy::tansel,
     set_extensions, "extensions separated by commas"},
    {"--in-place", nullptr, nullptr, "write each result over its source, not to -kz",
     TakenBy::tansel, set_flag<&Settings::in_place>, nullptr},
};

bool taken_by(const OptionRow& row, Program program) {
  return row.taken_by == TakenBy::both ||
         (row.taken_by == TakenBy::kelpin) == (program == Program::kelpin);
}

std::vector<const OptionRow*> rows_of(Program program) {
  std::vector<const OptionRow*> rows;
  for (const OptionRow& row : kRows) {
    if (taken_by(row, program)) {
      rows.push_back(&row);
    }
  }
  return rows;
}

std::vector<KnownOption> known_options(const std::vector<const OptionRow*>& rows) {
  std::vector<KnownOption> known;
  for (const OptionRow* row : rows) {
    known.push_back(
        {row->name, row->alias, row->value_name != nullptr, row->value_name, row->help});
  }
  return known;
}

}  // namespace

ParsedSettings parse_settings(const std::vector<TextStr>& tokens, std::size_t first,
                              Program program) {
  const std::vector<const OptionRow*> rows = rows_of(program);
  ParsedOptions parsed = parse_options(tokens, first, known_options(rows));
  ParsedSettings result;
  if (!parsed.error.empty()) {
    result.error = std::move(parsed.error);
    return result;
  }
  Settings& settings = result.settings;
  for (const OptionRow* row : rows) {
    const TextStr* value = parsed.value(row->name);
    if (value != nullptr && !row->store(*value, settings)) {
      result.error =
          "option '" + TextStr(row->name) + "' needs " + row->needs + ", not '" + *value + "'";
      return result;
    }
  }
  settings.paths = std::move(parsed.positionals);
  settings.any_option = parsed.any();
  return result;
}

TextStr settings_help(Program program) {
  return options_help(known_options(rows_of(program)));
}
