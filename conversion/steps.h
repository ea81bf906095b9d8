#ifndef KELPIN_CONVERSION_STEPS_H_
#define KELPIN_CONVERSION_STEPS_H_

// kelpin's steps as both programs run them in-process: found, loaded and prepared once.

#include <string_view>
#include <vector>

#include "conversion/driver_steps.h"
#include "report/report.h"
#include "review/check.h"
#include "rules/passes.h"
#include "toolkit/line_ends.h"

struct RuleSteps {
  std::vector<RulePass> passes;      // the steps whose databases exist, in step order
  std::vector<StepFigures> figures;  // one for each pass: its title, database and entries
};

// Loads the steps for the tag from base's database folder, printing each found step's title.
// False, after "DB cannot be read", when a database exists but cannot be read. When none of
// the three exists, says so on standard error: the output is then a copy.
bool load_rule_steps(const TextStr& base, const TextStr& lang, LineEnds mode,
                     const Messages& messages, RuleSteps& steps);

// The findings of --check in the three databases for the tag (an absent one is a note).
std::vector<Finding> check_rule_step_databases(const TextStr& base, const TextStr& lang,
                                               LineEnds mode);

// source read as mode reads it, in the form the passes read (each line ended by CR LF), as a
// view when no conversion is needed; storage holds the converted form.
std::string_view pass_input(std::string_view source, LineEnds mode, TextStr& storage);

#endif  // KELPIN_CONVERSION_STEPS_H_
