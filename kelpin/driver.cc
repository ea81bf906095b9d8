#include "driver.h"

#include "passes.h"
#include "rule_review.h"
#include "toolkit/driver_steps.h"
#include "toolkit/environment.h"
#include "toolkit/path.h"

namespace {

struct Step {
  const char* stem;
  const char* title;
  RuleKind kind;
};

const Step kSteps[] = {
    {"remline", "STEP 1: REM LINE", RuleKind::rem_line},
    {"delete", "STEP 2: DELETE", RuleKind::deletion},
    {"replace", "STEP 3: REPLACE", RuleKind::replace},
};

// Token n, or the empty text when there is none.
TextStr argument(const std::vector<TextStr>& arguments, std::size_t n) {
  return n < arguments.size() ? arguments[n] : TextStr();
}

}  // namespace

int kelpin_main(const std::vector<TextStr>& arguments) {
  console_line("KELPIN 1.0");
  const TextStr base = folder_part(argument(arguments, 0));
  const TextStr path = argument(arguments, 1);
  if (path.empty()) {
    console_line("Usage: kelpin <pathname> <lang>");
    return 1;
  }
  const TextStr lang = argument(arguments, 2);
  if (lang.empty()) {
    console_line("missing <lang> arg");
    return 1;
  }
  const std::optional<TextStr> out = checked_output_path(path);
  if (!out) {
    return 1;
  }
  TextStr text;
  if (!load_file(path, text)) {
    console_line(path + " cannot be read");
    return 1;
  }
  // The passes run together once every database is loaded; the result is that of running
  // them one after the other.
  std::vector<RulePass> passes;
  for (const Step& step : kSteps) {
    std::vector<TextStr> entries;
    switch (load_step_database(database_path(base, TextStr(step.stem) + "." + lang), step.title,
                               entries)) {
      case StepDatabase::absent:
        continue;
      case StepDatabase::unreadable:
        return 1;
      case StepDatabase::loaded:
        passes.push_back({step.kind, std::move(entries)});
    }
  }
  RuleReview review(passes);
  const TextStr converted = RulePasses(passes).run(text, &review);
  print_review(path, review.warnings(), "steps 1-3");
  if (!save_file(converted, *out)) {
    console_line("KELPIN: " + *out + " not saved");
    return 1;
  }
  console_line("KELPIN: " + *out + " saved");
  return 0;
}
