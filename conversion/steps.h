#ifndef KELPIN_CONVERSION_STEPS_H_
#define KELPIN_CONVERSION_STEPS_H_

// Finding and loading the databases of a run's steps, with the messages that go with it.

#include <optional>
#include <string_view>
#include <vector>

#include "conversion/conversion.h"
#include "conversion/driver_steps.h"
#include "review/check.h"
#include "toolkit/line_ends.h"

// The databases' folder, ending with a separator: the one named (--database), else
// "database" in the program's folder when the program was started by its path and that
// folder exists there, else "database" of the current folder.
TextStr database_folder(const TextStr& program_folder, const std::optional<TextStr>& named);

// The database of a step for the tag in the folder: "remline.TAG" and so on.
TextStr step_database(const TextStr& folder, const StepInfo& step, const TextStr& lang);

// Loads steps 1 to 3 for the tag from the databases' folder into steps, printing each found
// step's title. False, after "DB cannot be read", when a database exists but cannot be read.
// When none of the three exists, says so on standard error: the output is then a copy.
bool load_rule_steps(const TextStr& folder, const TextStr& lang, LineEndsAsked asked,
                     const Messages& messages, PreparedSteps& steps);

// What load_source_and_rule_steps got to.
enum class SourceAndSteps {
  no_source,  // the source could not be read
  no_steps,   // the source is loaded; a database could not be read
  ready,      // both loaded, and the steps prepared for the source
};

// load_source, then load_rule_steps and steps.prepare for the source, with their messages in
// that order; where the source is large (and steps.one_thread is not set), its bytes are read
// in a thread of their own while the databases are loaded and prepared.
SourceAndSteps load_source_and_rule_steps(const TextStr& path, const TextStr& folder,
                                          const TextStr& lang, LineEndsAsked asked,
                                          const Messages& messages, FileBytes& text, LineEnds& mode,
                                          PreparedSteps& steps);

// Loads step 4 from the databases' folder into steps, printing its title; when it is absent,
// prints "DB not found" and the step does not run. False, after "DB cannot be read", when it
// exists but cannot be read.
bool load_edit_line_step(const TextStr& folder, LineEndsAsked asked, const Messages& messages,
                         PreparedSteps& steps);

// The findings of --check in the three databases for the tag (an absent one is a note; none
// at all is a warning: a check that checks nothing must not pass).
std::vector<Finding> check_rule_step_databases(const TextStr& folder, const TextStr& lang,
                                               LineEndsAsked asked);

// The findings of --check in step 4's database.
std::vector<Finding> check_edit_line_database(const TextStr& folder, LineEndsAsked asked);

#endif  // KELPIN_CONVERSION_STEPS_H_
