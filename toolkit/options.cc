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

std::vector<KnownOption> conversion_options(const char* check_help,
                                            const std::vector<KnownOption>& own) {
  std::vector<KnownOption> options = {
      {"--help", "-h", false, nullptr, "show this help and exit"},
      {"--version", nullptr, false, nullptr, "show the version and exit"},
      {"--diff", nullptr, false, nullptr,
       "save nothing; print a unified diff from the source to the result"},
      {"--stats", nullptr, false, nullptr, "after the run, list each entry's hits by step"},
      {"--report", nullptr, true, "FILE",
       "write the figures as JSON to FILE (\"-\": standard output)"},
      {"--check", nullptr, false, nullptr, check_help},
      {"--lf", nullptr, false, nullptr, "lines end at LF or CR LF, and are written back with LF"},
      {"--quiet", "-q", false, nullptr, "print no review warnings (they stay in the report)"},
  };
  options.insert(options.end(), own.begin(), own.end());
  return options;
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
