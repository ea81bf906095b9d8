#ifndef KELPIN_RULES_PLAIN_PASSES_H_
#define KELPIN_RULES_PLAIN_PASSES_H_

#include <string_view>
#include <vector>

#include "rules/passes.h"

// The rule passes written as plainly as the rules read: each pass in turn over the whole text,
// every entry of its database tried in turn against the line upper-cased afresh. Slow (lines x
// entries x length); the reference that RulePasses is tested against. A pass with forms reads
// them as the plain forms do (rules/plain_forms.h).
TextStr plain_rule_passes(std::string_view text, const std::vector<RulePass>& passes);

#endif  // KELPIN_RULES_PLAIN_PASSES_H_
