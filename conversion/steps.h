#ifndef KELPIN_CONVERSION_STEPS_H_
#define KELPIN_CONVERSION_STEPS_H_

// Finding and loading the databases of a run's steps, with the messages that go with it.

#include <string_view>
#include <vector>

#include "conversion/conversion.h"
#include "conversion/driver_steps.h"
#include "review/check.h"
#include "toolkit/line_ends.h"

// The database of a step for the tag, under base's database folder: "remline.TAG" and so on.
TextStr step_database(const TextStr& base, const StepInfo& step, const TextStr& lang);

// Loads steps 1 to 3 for the tag from base's database folder into steps, printing each found
// step's title. False, after "DB cannot be read", when a database exists but cannot be read.
// When none of the three exists, says so on standard error: the output is then a copy.
bool load_rule_steps(const TextStr& base, const TextStr& lang, LineEnds mode,
                     const Messages& messages, PreparedSteps& steps);

// Loads step 4 from base's database folder into steps, printing its title; when it is absent,
// prints "DB not found" and the step does not run. False, after "DB cannot be read", when it
// exists but cannot be read.
bool load_edit_line_step(const TextStr& base, LineEnds mode, const Messages& messages,
                         PreparedSteps& steps);

// The findings of --check in the three databases for the tag (an absent one is a note).
std::vector<Finding> check_rule_step_databases(const TextStr& base, const TextStr& lang,
                                               LineEnds mode);

// The findings of --check in step 4's database.
std::vector<Finding> check_edit_line_database(const TextStr& base, LineEnds mode);

#endif  // KELPIN_CONVERSION_STEPS_H_
