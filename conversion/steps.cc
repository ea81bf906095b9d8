#include "conversion/steps.h"

#include <utility>

#include "toolkit/batch_io.h"
#include "toolkit/disk.h"
#include "toolkit/environment.h"
#include "toolkit/path.h"

namespace {

// The edit-line database is tansel's, for the tag "rq" alone.
const char kEditLineTag[] = "rq";

// Loads one step's database; adds the step to steps when it runs.
StepDatabase load_step(const TextStr& db, const StepInfo& step, LineEndsAsked asked,
                       const Messages& messages, PreparedSteps& steps) {
  SharedText text;
  LineEnds mode = LineEnds::crlf;
  const StepDatabase found = load_step_database(db, step.title, asked, messages, text, mode);
  if (found != StepDatabase::loaded) {
    return found;
  }
  Database database = parse_database(step.kind, std::move(text), mode);
  steps.figures.push_back(step_figures(step, db, database));
  steps.add(step.kind, std::move(database));
  return found;
}

// "remline.TAG, delete.TAG and replace.TAG".
TextStr rule_database_names(const TextStr& lang) {
  TextStr names;
  for (std::size_t s = 0; s < kRuleStepCount; ++s) {
    names += TextStr(s == 0                    ? ""
                     : s + 1 == kRuleStepCount ? " and "
                                               : ", ") +
             kSteps[s].database + "." + lang;
  }
  return names;
}

}  // namespace

TextStr database_folder(const TextStr& program_folder, const std::optional<TextStr>& named) {
  if (named) {
    return with_separator(*named);
  }
  const TextStr beside = database_path(program_folder, "");
  if (!program_folder.empty() && is_folder(beside)) {
    return beside;
  }
  return database_path("", "");
}

TextStr step_database(const TextStr& folder, const StepInfo& step, const TextStr& lang) {
  return folder + step.database + "." + lang;
}

bool load_rule_steps(const TextStr& folder, const TextStr& lang, LineEndsAsked asked,
                     const Messages& messages, PreparedSteps& steps) {
  for (std::size_t s = 0; s < kRuleStepCount; ++s) {
    const StepInfo& step = kSteps[s];
    if (load_step(step_database(folder, step, lang), step, asked, messages, steps) ==
        StepDatabase::unreadable) {
      return false;
    }
  }
  if (steps.rule_passes.empty()) {
    const TextStr names = rule_database_names(lang);
    messages.diagnostic(folder + ": warning: no-database: none of " + names + " is in " + folder +
                        ", so the output is a copy of the source (is the folder or the tag \"" +
                        lang + "\" mistyped?)");
  }
  return true;
}

bool load_edit_line_step(const TextStr& folder, LineEndsAsked asked, const Messages& messages,
                         PreparedSteps& steps) {
  const TextStr db = step_database(folder, kEditLineStep, kEditLineTag);
  switch (load_step(db, kEditLineStep, asked, messages, steps)) {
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

std::vector<Finding> check_rule_step_databases(const TextStr& folder, const TextStr& lang,
                                               LineEndsAsked asked) {
  std::vector<Finding> findings;
  bool any = false;
  for (std::size_t s = 0; s < kRuleStepCount; ++s) {
    const TextStr db = step_database(folder, kSteps[s], lang);
    any = any || path_exists(db);
    const std::vector<Finding> found = check_database_file(db, kSteps[s], asked);
    findings.insert(findings.end(), found.begin(), found.end());
  }
  if (!any) {
    findings.push_back({true, folder + ": warning: no-database: none of " +
                                  rule_database_names(lang) + " is in " + folder +
                                  ", so there is nothing to check"});
  }
  return findings;
}

std::vector<Finding> check_edit_line_database(const TextStr& folder, LineEndsAsked asked) {
  return check_database_file(step_database(folder, kEditLineStep, kEditLineTag), kEditLineStep,
                             asked);
}
