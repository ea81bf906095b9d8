#ifndef KELPIN_KELPIN_PASSES_H_
#define KELPIN_KELPIN_PASSES_H_

#include <vector>

#include "toolkit/text.h"

// The rule passes of the editor. Each rewrites every rule-target line of the text under the
// entries of its database (one entry per CR LF line, used exactly as written, tried in file
// order against the ASCII upper-cased line) and writes every line back with CR LF.
enum class RuleKind {
  rem_line,  // "REM " in front of a line that contains any keyword
  deletion,  // the first occurrence of each keyword in turn removed
  replace,   // the first occurrence of each pair's find text (before "@@") replaced by its
             // replacement (between the first and the second "@@"), pair after pair
};

struct RulePass {
  RuleKind kind;
  std::vector<TextStr> entries;  // the database's lines
};

// Runs the passes one after the other over text. The result is exactly that of running each
// pass over the whole text in turn, including where a rewrite brings a CR LF pair into a line,
// which the passes after it then read as two lines. No pass leaves the text as it is.
void run_rule_passes(LineBuffer& text, const std::vector<RulePass>& passes);

// One pass, with its database's loaded contents.
void rem_line_pass(LineBuffer& text, LineBuffer& database);
void delete_pass(LineBuffer& text, LineBuffer& database);
void replace_pass(LineBuffer& text, LineBuffer& database);

#endif  // KELPIN_KELPIN_PASSES_H_
