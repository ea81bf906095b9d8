#include "rules/rule.h"

#include <utility>

EditRewrite edit_rewrite_of(std::string_view entry) {
  for (const EditOperator& op : kEditOperators) {
    if (entry == op.entry) {
      return op.rewrite;
    }
  }
  return EditRewrite::none;
}

namespace {

// parse_rule into a rule made as it comes, for a line the rule may keep: written is taken,
// not copied.
void parse_taken(RuleKind kind, TextStr&& written, Rule& rule) {
  rule.written = std::move(written);
  const std::string_view line = rule.written;
  if (kind != RuleKind::replace) {
    rule.find = rule.written;
    rule.rewrite = kind == RuleKind::edit_line ? edit_rewrite_of(line) : EditRewrite::none;
    return;
  }
  const std::size_t first = line.find("@@");
  rule.find.assign(line.substr(0, first));
  if (first != std::string_view::npos) {
    rule.has_pair_mark = true;
    const std::string_view rest = line.substr(first + 2);
    const std::size_t second = rest.find("@@");
    rule.replacement.assign(rest.substr(0, second));
    rule.extra_field = second != std::string_view::npos;
  }
}

}  // namespace

Rule parse_rule(RuleKind kind, std::string_view written) {
  Rule rule;
  parse_taken(kind, TextStr(written), rule);
  return rule;
}

std::vector<Rule> parse_rules(RuleKind kind, const std::vector<TextStr>& lines) {
  std::vector<Rule> rules;
  rules.reserve(lines.size());
  for (const TextStr& line : lines) {
    rules.push_back(parse_rule(kind, line));
  }
  return rules;
}

std::optional<FormsLine> read_forms_line(std::string_view line) {
  if (line.substr(0, kFormsMark.size()) != kFormsMark) {
    return std::nullopt;
  }
  FormsLine read;
  std::string_view rest = line.substr(kFormsMark.size());
  while (!rest.empty()) {
    const std::size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
      break;
    }
    rest = rest.substr(begin);
    const std::string_view word = rest.substr(0, rest.find(' '));
    rest = rest.substr(word.size());
    read.empty = false;
    bool known = false;
    for (const FormWord& form : kFormWords) {
      if (word == form.word) {
        read.forms.*form.flag = true;
        known = true;
      }
    }
    if (!known) {
      read.unknown.emplace_back(word);
    }
  }
  return read;
}

TextStr forms_text(const Forms& forms) {
  TextStr text;
  for (const FormWord& form : kFormWords) {
    if (forms.*form.flag) {
      text += (text.empty() ? "" : " ") + TextStr(form.word);
    }
  }
  return text;
}

namespace {

// Both readings of a database: take(line) gives the line as its rule keeps it, a copy or
// the line itself.
template <class Lines, class Take>
Database parse_lines(RuleKind kind, Lines& lines, Take&& take) {
  Database database;
  std::size_t first = 0;
  if (!lines.empty()) {
    if (const std::optional<FormsLine> forms = read_forms_line(lines.front())) {
      database.forms = forms->forms;
      database.first_line = 2;
      first = 1;
    }
  }
  database.rules.reserve(lines.size() - first);
  for (std::size_t i = first; i < lines.size(); ++i) {
    Rule& rule = database.rules.emplace_back();
    parse_taken(kind, take(lines[i]), rule);
    rule.line = i + 1;
  }
  return database;
}

}  // namespace

Database parse_database(RuleKind kind, const std::vector<TextStr>& lines) {
  return parse_lines(kind, lines, [](const TextStr& line) { return TextStr(line); });
}

Database parse_database(RuleKind kind, std::vector<TextStr>&& lines) {
  return parse_lines(kind, lines, [](TextStr& line) { return std::move(line); });
}

const StepInfo& step_of(RuleKind kind) {
  for (const StepInfo& step : kSteps) {
    if (step.kind == kind) {
      return step;
    }
  }
  return kSteps[0];  // every kind has its step
}

namespace {

constexpr bool tables_in_order() {
  for (std::size_t i = 0; i < sizeof kEditOperators / sizeof kEditOperators[0]; ++i) {
    if (static_cast<std::size_t>(kEditOperators[i].rewrite) != i) {
      return false;
    }
  }
  for (std::size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
    if (kSteps[i].number != static_cast<int>(i) + 1) {
      return false;
    }
  }
  return true;
}
static_assert(tables_in_order(), "kEditOperators follows EditRewrite, kSteps the step numbers");

}  // namespace
