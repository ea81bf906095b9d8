#ifndef KELPIN_RULES_EDIT_LINE_H_
#define KELPIN_RULES_EDIT_LINE_H_

#include <string_view>
#include <vector>

#include "rules/matcher.h"
#include "rules/observer.h"
#include "rules/rule.h"
#include "toolkit/text.h"

// The edit-line pass: rewrites every rule-target line of a text under the entries of its
// database, tried in file order against the upper-cased line. "++" and "--" give "INC "/"DEC "
// + the operand + the rest of the line, "-=" and "+=" give plain assignments, "SENDER AS" cuts
// the line at its first "("; any other entry rewrites nothing. Each match narrows the search
// for the later entries to the line's text before that match, not upper-cased again.
class EditLineRules {
 public:
  // Prepared once, for any number of texts; run may be called from several threads at once.
  explicit EditLineRules(const std::vector<Rule>& rules);
  // The database's lines, parsed as edit-line rules.
  explicit EditLineRules(const std::vector<TextStr>& lines)
      : EditLineRules(parse_rules(RuleKind::edit_line, lines)) {}

  // The text with every line rewritten and written back with CR LF. An observer is told of
  // every entry found, also one that only narrows the search (as pass 0).
  TextStr run(std::string_view text, PassObserver* observer = nullptr) const;

  // The same result, put into sink piece by piece; text must stay valid while the sink is in
  // use.
  void run(std::string_view text, TextSink& sink, PassObserver* observer = nullptr) const;

 private:
  std::vector<EditRewrite> rewrites_;  // by entry
  EntryMatcher matcher_;
};

#endif  // KELPIN_RULES_EDIT_LINE_H_
