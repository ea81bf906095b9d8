#include "conversion/steps.h"

#include "toolkit/path.h"

namespace {

// The edit-line database is tansel's, for the tag "rq" alone.
const char kEditLineTag[] = "rq";

// Loads one step's database; adds the step to steps when it runs.
StepDatabase load_step(const TextStr& db, const StepInfo& step, LineEnds mode,
                       const Messages& messages, PreparedSteps& steps) {
  std::vector<TextStr> entries;
  const StepDatabase found = load_step_database(db, step.title, mode, messages, entries);
  if (found != StepDatabase::loaded) {
    return found;
  }
  Database database = parse_database(step.kind, entries);
  std::vector<TextStr> written;
  for (const Rule& rule : database.rules) {
    written.push_back(rule.written);
  }
  steps.figures.push_back({step.number, step.title, db, std::move(written),
                           std::vector<std::size_t>(database.rules.size(), 0),
                           forms_text(database.forms), database.first_line});
  if (step.kind == RuleKind::edit_line) {
    steps.edit_rules = std::move(database.rules);
    steps.edit_forms = database.forms;
    steps.edit_line = true;
  } else {
    steps.rule_passes.push_back(
        RulePass::parsed(step.kind, std::move(database.rules), database.forms));
  }
  return found;
}

}  // namespace

TextStr step_database(const TextStr& base, const StepInfo& step, const TextStr& lang) {
  return database_path(base, TextStr(step.database) + "." + lang);
}

bool load_rule_steps(const TextStr& base, const TextStr& lang, LineEnds mode,
                     const Messages& messages, PreparedSteps& steps) {
  for (std::size_t s = 0; s < kRuleStepCount; ++s) {
    const StepInfo& step = kSteps[s];
    if (load_step(step_database(base, step, lang), step, mode, messages, steps) ==
        StepDatabase::unreadable) {
      return false;
    }
  }
  if (steps.rule_passes.empty()) {
    const TextStr folder = database_path(base, "");
    TextStr names;
    for (std::size_t s = 0; s < kRuleStepCount; ++s) {
      names += TextStr(s == 0                    ? ""
                       : s + 1 == kRuleStepCount ? " and "
                                                 : ", ") +
               kSteps[s].database + "." + lang;
    }
    messages.diagnostic(folder + ": warning: no-database: none of " + names + " is in " + folder +
                        ", so the output is a copy of the source (is the folder or the tag \"" +
                        lang + "\" mistyped?)");
  }
  return true;
}

bool load_edit_line_step(const TextStr& base, LineEnds mode, const Messages& messages,
                         PreparedSteps& steps) {
  const TextStr db = step_database(base, kEditLineStep, kEditLineTag);
  switch (load_step(db, kEditLineStep, mode, messages, steps)) {
    case StepDatabase::absent:
      messages.line(db + " not found");
      return true;
    case StepDatabase::unreadable:
      return false;
    case StepDatabase::loaded:
      break;
  }
  return true;
}

std::vector<Finding> check_rule_step_databases(const TextStr& base, const TextStr& lang,
                                               LineEnds mode) {
  std::vector<Finding> findings;
  for (std::size_t s = 0; s < kRuleStepCount; ++s) {
    const std::vector<Finding> found =
        check_database_file(step_database(base, kSteps[s], lang), kSteps[s], mode);
    findings.insert(findings.end(), found.begin(), found.end());
  }
  return findings;
}

std::vector<Finding> check_edit_line_database(const TextStr& base, LineEnds mode) {
  return check_database_file(step_database(base, kEditLineStep, kEditLineTag), kEditLineStep, mode);
}
