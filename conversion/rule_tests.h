#ifndef KELPIN_CONVERSION_RULE_TESTS_H_
#define KELPIN_CONVERSION_RULE_TESTS_H_

// Rule tests (--test): the cases of a folder, each a source NAME.bas, its expected result
// NAME.expected.bas and, when it expects warnings, NAME.warnings (one "LINE: KIND" a line),
// converted in this process under a run's steps with the review on and compared byte for byte.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "conversion/conversion.h"
#include "toolkit/batch_io.h"
#include "toolkit/line_ends.h"
#include "toolkit/text.h"

// The name of the folder of rule tests in a database folder, upper-cased (a batch's walk
// compares folder names upper-cased before it asks whether one is that folder).
inline constexpr char kRuleTestsFolderUpper[] = "TESTS";

// The database folder's folder of rule tests: the folder, "tests" and a separator.
TextStr rule_tests_folder(const TextStr& database_folder);

// A warning a case expects: its source line (from 1) and kind, as printed ("unconverted").
struct ExpectedWarning {
  std::size_t line;
  TextStr kind;
};

// Reads a .warnings file: one "LINE: KIND" a line (LF or CR LF ended, the last line also
// without), blanks allowed around KIND, empty lines passed over; LINE counts from 1 and KIND
// is one of kWarningKinds. False on a line that is not so, with its number (from 1) in
// bad_line and what is wrong in what.
bool parse_expected_warnings(std::string_view text, std::vector<ExpectedWarning>& warnings,
                             std::size_t& bad_line, TextStr& what);

// The .warnings file for the warnings: "LINE: KIND" each, ended as the mode writes lines.
TextStr expected_warnings_text(const std::vector<ReviewWarning>& warnings, LineEnds mode);

// A warning expected and not given (given null), or given and not expected.
struct WarningDifference {
  std::size_t line;
  TextStr kind;
  const ReviewWarning* given;
};

// The warnings that differ, by line, then kind, a missing one before an unexpected one; a
// warning counts as often as it occurs on its line. The result points into given.
std::vector<WarningDifference> warning_differences(std::vector<ExpectedWarning> expected,
                                                   const std::vector<ReviewWarning>& given);

// The names of the cases among a folder's entries, sorted by byte: NAME for each file
// NAME.bas (".bas" in lower case) whose NAME does not end with ".expected".
std::vector<TextStr> rule_test_names(const std::vector<FolderEntry>& entries);

struct RuleTestSettings {
  LineEndsAsked line_ends;  // how the cases' lines are read, as for a run's sources
  bool accept = false;      // write the actual results as the expected ones
};

// Loads the steps of the run; false once it has said why it cannot.
using StepLoader = std::function<bool(PreparedSteps& steps)>;

// Runs the cases of folder (ending with a separator) in name order under the steps that load
// gives, printing "PATH passed" or "PATH failed" with a diff from the expected result to the
// actual one and the warnings that differ, then "N passed, N failed" (with accept, "N passed,
// N accepted", and what was written or removed); ", N not run" is added for cases that could
// not be read, lack their expected result or could not be written. The steps are loaded only
// once the folder is known to hold cases. The exit code: 0 when every case passed (or was
// accepted), 1 otherwise, also when the folder is not there or holds no case.
int run_rule_tests(const TextStr& folder, const RuleTestSettings& settings, const StepLoader& load);

#endif  // KELPIN_CONVERSION_RULE_TESTS_H_
