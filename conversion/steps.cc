#include "conversion/steps.h"

#include "toolkit/path.h"

namespace {

struct Step {
  int number;
  const char* stem;
  const char* title;
  RuleKind kind;
  DatabaseKind database_kind;
};

const Step kSteps[] = {
    {1, "remline", "STEP 1: REM LINE", RuleKind::rem_line, DatabaseKind::rem_line},
    {2, "delete", "STEP 2: DELETE", RuleKind::deletion, DatabaseKind::deletion},
    {3, "replace", "STEP 3: REPLACE", RuleKind::replace, DatabaseKind::replace},
};

// The step's database for the tag: "remline.TAG" and so on.
TextStr step_database(const TextStr& base, const TextStr& lang, const Step& step) {
  return database_path(base, TextStr(step.stem) + "." + lang);
}

}  // namespace

bool load_rule_steps(const TextStr& base, const TextStr& lang, LineEnds mode,
                     const Messages& messages, RuleSteps& steps) {
  for (const Step& step : kSteps) {
    const TextStr db = step_database(base, lang, step);
    std::vector<TextStr> entries;
    switch (load_step_database(db, step.title, mode, messages, entries)) {
      case StepDatabase::absent:
        continue;
      case StepDatabase::unreadable:
        return false;
      case StepDatabase::loaded:
        break;
    }
    steps.figures.push_back(
        {step.number, step.title, db, entries, std::vector<std::size_t>(entries.size(), 0)});
    steps.passes.push_back({step.kind, std::move(entries)});
  }
  if (steps.passes.empty()) {
    const TextStr folder = database_path(base, "");
    messages.diagnostic(folder + ": warning: no-database: none of remline." + lang + ", delete." +
                        lang + " and replace." + lang + " is in " + folder +
                        ", so the output is a copy of " +
                        "the source (is the folder or the tag \"" + lang + "\" mistyped?)");
  }
  return true;
}

std::vector<Finding> check_rule_step_databases(const TextStr& base, const TextStr& lang,
                                               LineEnds mode) {
  std::vector<Finding> findings;
  for (const Step& step : kSteps) {
    const std::vector<Finding> found =
        check_database_file(step_database(base, lang, step), step.number, step.database_kind, mode);
    findings.insert(findings.end(), found.begin(), found.end());
  }
  return findings;
}

std::string_view pass_input(std::string_view source, LineEnds mode, TextStr& storage) {
  if (mode == LineEnds::crlf) {
    return source;
  }
  storage = lines_to_crlf(source, mode);
  return storage;
}
