#include "rules/rule.h"

EditRewrite edit_rewrite_of(std::string_view entry) {
  for (const EditOperator& op : kEditOperators) {
    if (entry == op.entry) {
      return op.rewrite;
    }
  }
  return EditRewrite::none;
}

Rule parse_rule(RuleKind kind, std::string_view written) {
  Rule rule;
  rule.written = TextStr(written);
  if (kind != RuleKind::replace) {
    rule.find = rule.written;
    rule.rewrite = kind == RuleKind::edit_line ? edit_rewrite_of(written) : EditRewrite::none;
    return rule;
  }
  const std::size_t first = written.find("@@");
  rule.find = TextStr(written.substr(0, first));
  if (first != std::string_view::npos) {
    rule.has_pair_mark = true;
    const std::string_view rest = written.substr(first + 2);
    const std::size_t second = rest.find("@@");
    rule.replacement = TextStr(rest.substr(0, second));
    rule.extra_field = second != std::string_view::npos;
  }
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

Database parse_database(RuleKind kind, const std::vector<TextStr>& lines) {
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
    database.rules.push_back(parse_rule(kind, lines[i]));
    database.rules.back().line = i + 1;
  }
  return database;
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
