#ifndef KELPIN_REVIEW_CHECK_H_
#define KELPIN_REVIEW_CHECK_H_

// The rule-database check (--check): the entries that cannot do what they seem meant for.

#include <string_view>
#include <vector>

#include "rules/rule.h"
#include "toolkit/line_ends.h"
#include "toolkit/text.h"

struct Finding {
  bool warning;  // false: a note (the entry may well be meant)
  TextStr text;  // "DBPATH:LINE: warning: KIND: explanation"
};

// Checks one database's contents, read as asked (see line_ends_of); findings in line order.
std::vector<Finding> check_database(const TextStr& path, std::string_view contents, RuleKind kind,
                                    LineEndsAsked asked);

// Checks the database at path, the one of the step: a note when it is absent, a warning when
// it cannot be read.
std::vector<Finding> check_database_file(const TextStr& path, const StepInfo& step,
                                         LineEndsAsked asked);

// Prints each finding on standard error, then the closing count after label; the exit code:
// 1 when there is a warning, 0 otherwise.
int report_findings(const std::vector<Finding>& findings, std::string_view label);

// "N warnings, N notes", for the closing line.
TextStr findings_summary(const std::vector<Finding>& findings);

#endif  // KELPIN_REVIEW_CHECK_H_
